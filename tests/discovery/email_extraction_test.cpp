/*
 * Pins down which address, if any, clean_and_extract_email takes from a free text. Most tests are
 * tables of input and expected result run through expect_cases, and no state is shared between
 * them. Together the rows fix the order of preference: the first acceptable full address wins,
 * skipped ones give way to the next, and a bare provider address counts only when no full address
 * was found.
 */
#include "discovery/email_extraction.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "discovery/discovery_settings.h"
#include "support/address_cases.h"

namespace pellmoor::discovery {
namespace {

struct Case {
  const char* text;
  // Holds nullopt when the text must yield no address.
  std::optional<std::string> expected;
};

// EXPECT_EQ does not stop at a failure, so the remaining rows still run, and the streamed text
// tells which row failed.
void expect_cases(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(clean_and_extract_email(c.text), c.expected) << "text: " << c.text;
}

constexpr std::nullopt_t NONE = std::nullopt;

TEST(EmailExtractionTest, PlainAndMissingAddresses) {
  expect_cases({
      {"", NONE},
      {"just vibes, no contact", NONE},
      {"email:jane@mail.co", "jane@mail.co"},
      {"a@one.co then b@two.co", "a@one.co"},
      {"Jane.Doe+promo@Mail.Example.CO", "Jane.Doe+promo@Mail.Example.CO"},
      {"a@localhost or a@b.c0m", NONE},
      {"\xFFjane@mail.co\xC3", "jane@mail.co"},  // ill-formed bytes are skipped, not an error
  });
}

// The bracket words match in any letter case but not with a space inside, so "(at )" stays as it
// is and yields nothing.
TEST(EmailExtractionTest, AtAndDotWordsAndSpacesAreUndone) {
  expect_cases({
      {"biz: jane [at] gmail [dot] com", "jane@gmail.com"},
      {"jane(AT)mail(Dot)co", "jane@mail.co"},
      {"jane  [aT]mail [DOT]   co", "jane@mail.co"},
      {"jane @ mail . co", "jane@mail.co"},
      {"jane\u00A0@\u00A0mail\u00A0.\u00A0co", "jane@mail.co"},  // no-break spaces
      {"jane\u2028@\u3000mail.co", "jane@mail.co"},              // line separator, ideographic space
      {"jane (at ) mail.co", NONE},
  });
}

TEST(EmailExtractionTest, StyledLettersBecomePlain) {
  expect_cases({
      {"ｊａｎｅ＠ｍａｉｌ．ｃｏ", "jane@mail.co"},
      {"𝐣𝐚𝐧𝐞@𝐦𝐚𝐢𝐥.𝐜𝐨", "jane@mail.co"},
      {"𝓙𝓪𝓷𝓮﹫𝕞𝕒𝕚𝕝﹒co", "Jane@mail.co"},
      {"ⓙⓐⓝⓔ@mail.co", "jane@mail.co"},
  });
}

// "&amp;#64;" becomes "&#64;" and must stay so, as a second pass would turn it into "@". The
// full-width row needs styled characters made plain after references are decoded.
TEST(EmailExtractionTest, CharacterReferencesAreDecodedOnce) {
  expect_cases({
      {"jane&#64;mail&#46;co", "jane@mail.co"},
      {"jane&#x40;mail&#X2E;co", "jane@mail.co"},
      {"jane&commat;mail&period;co", "jane@mail.co"},
      {"jane&nbsp;@&nbspmail.co", "jane@mail.co"},  // legacy name without ";"
      {"jane&#xFF20;mail.co", "jane@mail.co"},      // a reference to a full-width "@"
      {"jane&amp;#64;mail.co", NONE},
  });
}

TEST(EmailExtractionTest, LeftoverBackslashEscapes) {
  expect_cases({
      {R"(Contact\nmail@site.co)", "mail@site.co"},
      {R"(tab\tjane@site.co)", "jane@site.co"},
      {R"(jane\u0040site.co)", NONE},
      {R"(\"jane@site.co\")", "jane@site.co"},
      {R"(jane@site\/co x@y.co)", "x@y.co"},
  });
}

TEST(EmailExtractionTest, ServiceLinksAreNotAddresses) {
  expect_cases({
      {"https://www.tiktok.com/@jane.doe", NONE},
      {"follow tiktok.com/@jane", NONE},
      {"HTTP://WWW.TikTok.com/@brand and brand@shop.co", "brand@shop.co"},
      {"fans@tiktok.com", NONE},
  });
}

// Ending in an ignored name is enough, even without a dot before it, so notexample.com is skipped.
// In example.com.au the name is not at the end, so that address is kept.
TEST(EmailExtractionTest, IgnoredDomainsSubdomainsAndLookAlikesAreSkipped) {
  expect_cases({
      {"press@TikTok.COM, jane@mail.co", "jane@mail.co"},
      {"a@eu.bytedance.com a@byteoversea.com a@o1.ingest.sentry.io a@w3.org a@schema.org a@example.com",
       NONE},
      {"a@notexample.com a@mytiktok.com b@example.co", "b@example.co"},
      {"b@example.com.au", "b@example.com.au"},
  });
}

// Image and asset names are skipped like ignored domains; an extension that
// is also a top-level domain is an address.
TEST(EmailExtractionTest, FileNamesAreSkipped) {
  expect_cases({
      {"<img src=logo@2x.png> <img src=\"icon@3x.WEBP\"> hero@2x.jpg, write to jane@mail.co", "jane@mail.co"},
      {"bundle@1.0.3.min.js style@2.css font@x.woff2 jane@studio.co", "jane@studio.co"},
      {"logo@2x.png or jane@gmail", NONE},
      {"files@archive.zip shop@jane.app", "files@archive.zip"},
      {"jane@png.studio", "jane@png.studio"},
  });
}

// The provider name must end there: "!" may follow it, but a full stop, hyphen, digit or letter
// rules it out.
TEST(EmailExtractionTest, ProviderOnlyAddressesAreAFallback) {
  expect_cases({
      {"dm or jane@gmail", "jane@gmail"},
      {"Jane@GMAIL", "Jane@GMAIL"},
      {"jane @ ProtonMail!", "jane@ProtonMail"},
      {"jane@gmail.", NONE},
      {"jane@gmail-x", NONE},
      {"jane@gmail1", NONE},
      {"jane@gmailx", NONE},
      {"jane@hotmail or a@b.co", "a@b.co"},
      {"press@tiktok.com or jane@gmail", NONE},  // a full address was found, even if ignored
      {"jane@mail", NONE},
  });
}

// An address past the longest that mail servers accept is skipped for the
// next one, and, like an ignored one, still keeps a bare provider address out.
TEST(EmailExtractionTest, AddressesThatBeginWithErrorOrRunTooLong) {
  for (const auto& [value, is_address] : test_support::address_cases()) {
    // The second address shows that the search goes on after a rejected value.
    EXPECT_EQ(clean_and_extract_email(value + " then@mail.co"), is_address ? value : "then@mail.co") << value;
  }
  const std::string too_long = test_support::error_address_of_length(platform::MAX_ADDRESS_LENGTH + 1);
  EXPECT_EQ(clean_and_extract_email(too_long + " or jane@gmail"), NONE);
}

// Closing the gap after a full stop joins "Thanks" to the domain. "2024" and "I" cannot be a last
// label, so there the match ends at "co".
TEST(EmailExtractionTest, WhatFollowsAnAddress) {
  expect_cases({
      {"Email: jane@mail.co.", "jane@mail.co"},
      {"jane@mail.co. Thanks", "jane@mail.co.Thanks"},
      {"jane@mail.co. 2024 deals", "jane@mail.co"},
      {"jane@mail.co. I reply", "jane@mail.co"},
      {"jane@mail.co-op", NONE},
  });
}

// A leading symbol rejects the whole run instead of being trimmed, whereas "é" merely ends the run
// before "jane".
TEST(EmailExtractionTest, LocalPartsMustStartWithALetterOrDigit) {
  expect_cases({
      {".jane@mail.co", NONE},
      {"_jane@mail.co", NONE},
      {"%jane@mail.co", NONE},
      {"+jane@mail.co", NONE},
      {"-jane@mail.co", NONE},
      {"é-jane@mail.co", NONE},
      {"éjane@mail.co", "jane@mail.co"},
  });
}

TEST(EmailExtractionTest, ServiceDomainComesFromTheProfileUrl) {
  static_assert(registered_domain_of_url("https://www.example.org/@") == "example.org");
  static_assert(registered_domain_of_url("https://www.example.co.uk/@") == "example.co.uk");
  static_assert(registered_domain_of_url("http://example.org/x") == "example.org");
  // The service's own domain must stay first in the list.
  EXPECT_EQ(IGNORED_DOMAINS.front(), "tiktok.com");
}

}  // namespace
}  // namespace pellmoor::discovery
