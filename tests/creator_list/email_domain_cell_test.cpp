/*
 * Pins the text form of a domain verdict. Writing a cell and reading it back must give the same
 * state and suggested domain, with white space around the text forgiven, and a separate predicate
 * sorts the states into bouncing and not bouncing.
 */
#include "creator_list/email_domain_cell.h"

#include <gtest/gtest.h>

namespace pellmoor::creator_list {
namespace {

TEST(EmailDomainCellTest, EveryCellReadsBackAsWritten) {
  const std::pair<EmailDomainCell, std::string> cases[] = {
      {{DomainState::receives_mail, ""}, "receives mail"},
      {{DomainState::refuses_mail, ""}, "refuses mail"},
      {{DomainState::no_such_domain, "gmail.com"}, "no such domain \u00B7 gmail.com?"},
      {{DomainState::no_mail_server, ""}, "no mail server"},
      {{DomainState::not_checked, "hotmail.com"}, "not checked \u00B7 hotmail.com?"},
      // A typo of a domain that exists is still worth a hint.
      {{DomainState::receives_mail, "gmail.com"}, "receives mail \u00B7 gmail.com?"},
  };
  for (const auto& [cell, text] : cases) {
    EXPECT_EQ(email_domain_cell_text(cell), text);
    EXPECT_EQ(read_email_domain_cell(text), cell) << text;
    EXPECT_EQ(read_email_domain_cell(" \t" + text + " \r\n"), cell) << "padded " << text;
  }
}

// A cell that a user typed or another program wrote is no verdict.
TEST(EmailDomainCellTest, AnyOtherTextHasNoValue) {
  // Inside the trimmed cell the match is exact: a capital letter, a doubled space, a missing
  // separator or question mark, an empty or broken suggestion and text after the question mark
  // each leave the cell without a value.
  for (const std::string_view text :
       {"", "   ", "Receives mail", "receives  mail", "ok", "no such domain gmail.com?",
        "no such domain \u00B7 gmail.com", "no such domain \u00B7 ?", "no such domain \u00B7 gmail com?",
        "no such domain \u00B7 gmail.com? (checked twice)", "not checked yet"}) {
    EXPECT_FALSE(read_email_domain_cell(text).has_value()) << text;
  }
}

TEST(EmailDomainCellTest, OnlyAnswersThatMakeMailBounceAreUndeliverable) {
  EXPECT_FALSE(is_undeliverable(DomainState::receives_mail));
  // A missing answer proves no bounce, so addresses on unchecked domains stay in a
  // deliverable-only export.
  EXPECT_FALSE(is_undeliverable(DomainState::not_checked));
  EXPECT_TRUE(is_undeliverable(DomainState::refuses_mail));
  EXPECT_TRUE(is_undeliverable(DomainState::no_such_domain));
  EXPECT_TRUE(is_undeliverable(DomainState::no_mail_server));
}

}  // namespace
}  // namespace pellmoor::creator_list
