// pellmoor-cli lookup in process, against the local test site and with a short
// retry wait; the usage errors run the program itself (tests/CMakeLists.txt).

#include "cli/lookup_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "discovery/profile_pages.h"
#include "support/test_site.h"

namespace pellmoor::cli {
namespace {

using discovery::test_pages::embedded_data;
using discovery::test_pages::page;
using discovery::test_pages::profile_page;
using discovery::test_pages::scope;
using discovery::test_pages::user;
using discovery::test_pages::user_detail;
using test_support::SiteResponse;
using test_support::TestSite;

// The exit status and the texts written to the two streams of the command: `out` for the result,
// `notes` for progress and remarks, which a script reading the result should not get mixed in.
struct Printed {
  int status;
  std::string out;
  std::string notes;
};

SiteResponse html(std::string body) {
  SiteResponse response;
  response.body = std::move(body);
  return response;
}

class LookupCommandTest : public ::testing::Test {
 protected:
  // The test site's own address becomes the profile prefix, so links to "/@name" on it are treated
  // as profile links. The settings are filled in here and not in the tests, which change only what
  // they are about.
  LookupCommandTest() {
    settings_.profile_lookup.http = {.ca_bundle = site_.ca_bundle(), .guard_exempt_port = site_.port()};
    settings_.profile_lookup.profile_url_prefix = site_.url("/@");
    settings_.profile_lookup.retry_wait = std::chrono::milliseconds(10);
  }

  // Each call gets fresh streams, but the settings and the site are shared, so several lookups in
  // one test see the same pages.
  Printed lookup(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream notes;
    const int status = run_lookup_command(args, settings_, out, notes);
    return {status, out.str(), notes.str()};
  }

  TestSite site_;
  LookupCommandSettings settings_;
};

// A link the client refuses to fetch: two attempts without a connection, then the one result.
TEST_F(LookupCommandTest, AnUnfetchableLinkPrintsErrorFetching) {
  const Printed text = lookup({"ftp://127.0.0.1/@jane"});
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.out, "Error Fetching\n");
  EXPECT_EQ(text.notes, "");

  // The JSON form also carries the reason, which the plain form leaves out. Following the link in
  // bio changes nothing here, since no profile was read that could name one.
  const Printed json = lookup({"--follow-bio-link", "--json", "ftp://127.0.0.1/@jane"});
  EXPECT_EQ(json.status, 0);
  // The reason is the HTTP library's own message.
  EXPECT_THAT(
      json.out,
      ::testing::StartsWith(
          R"({"result":"Error Fetching","email_source":"","bio_link":"","reason":"Protocol \"ftp\" not)"));
  EXPECT_EQ(json.notes, "");
  // The link was refused before any connection, so even the retry left no request at the site.
  EXPECT_TRUE(site_.requests().empty());
}

TEST_F(LookupCommandTest, PrintsTheResultARunWouldStore) {
  const std::string link_page = site_.url("/links");
  site_.on("/@mira", html(profile_page(R"("mira (at) studio (dot) io")", "mira")));
  // The raw string is closed and reopened around `link_page`, because the site's address is known
  // only at run time.
  const std::string kim = user("kim", R"("hi")", R"("bioLink":{"link":")" + link_page + R"("})");
  site_.on("/@kim", html(page("", embedded_data(scope(user_detail(kim))))));
  // The address stands only in the mailto link, and its "?subject=Hi" must not become part of the
  // result.
  site_.on("/links", html(R"(<a href="mailto:kim@shop.co?subject=Hi">Email me</a>)"));
  // The note names the link by host and path alone, without scheme or port. It is expected only
  // where the link is really followed.
  const std::string checking = "    checking link in bio: 127.0.0.1/links\n";
  const struct {
    std::vector<std::string> args;
    std::string line;  // standard output without its line feed
    std::string notes;
  } cases[] = {
      {{site_.url("/@mira")}, "mira@studio.io", ""},
      {{"--json", site_.url("/@mira")},
       R"({"result":"mira@studio.io","email_source":"bio","bio_link":"","reason":""})",
       ""},
      // Without the option the link in bio is named but not read.
      {{"--json", site_.url("/@kim")},
       R"({"result":"-","email_source":"","bio_link":")" + link_page +
           R"(","reason":"no address in the bio"})",
       ""},
      {{"--follow-bio-link", site_.url("/@kim")}, "kim@shop.co", checking},
      {{"--json", "--follow-bio-link", site_.url("/@kim")},
       R"({"result":"kim@shop.co","email_source":"bio link","bio_link":")" + link_page + R"(","reason":""})",
       checking},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(::testing::PrintToString(item.args));
    const Printed printed = lookup(item.args);
    EXPECT_EQ(printed.status, 0);
    EXPECT_EQ(printed.out, item.line + "\n");
    EXPECT_EQ(printed.notes, item.notes);
  }
}

// The verdict a run would store, after the result; nothing to check without an address.
TEST_F(LookupCommandTest, CheckDomainPrintsTheDomainsVerdictAfterTheResult) {
  std::vector<std::string> asked;
  // Stands in for the real domain lookup, so the verdict is fixed and no name server is asked. It
  // records each domain in a local of the test, so it may be called only while the test body runs.
  settings_.domain_check.lookup = [&](std::string_view domain) {
    asked.emplace_back(domain);
    return discovery::DomainCheck{discovery::DomainVerdict::no_mail_server, ""};
  };
  site_.on("/@mira", html(profile_page(R"("mira (at) studio (dot) io")", "mira")));
  site_.on("/@kim", html(profile_page(R"("just vibes")", "kim")));
  // In plain text the verdict is a second line, absent when there is no address. In JSON the
  // "email_domain" key is present whenever the option is given, with an empty value for kim.
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"--check-domain", site_.url("/@mira")}, "mira@studio.io\nno mail server\n"},
      {{"--json", "--check-domain", site_.url("/@mira")},
       R"({"result":"mira@studio.io","email_source":"bio","bio_link":"","reason":"","email_domain":"no mail server"})"
       "\n"},
      {{"--check-domain", site_.url("/@kim")}, "-\n"},
      {{"--check-domain", "--json", site_.url("/@kim")},
       R"({"result":"-","email_source":"","bio_link":"","reason":"no address in the bio","email_domain":""})"
       "\n"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(::testing::PrintToString(item.args));
    const Printed printed = lookup(item.args);
    EXPECT_EQ(printed.status, 0);
    EXPECT_EQ(printed.out, item.out);
    EXPECT_EQ(printed.notes, "");
  }
  // Two lookups of mira ask twice, so no verdict is carried from one command to the next; kim's
  // two lookups ask nothing.
  EXPECT_THAT(asked, ::testing::ElementsAre("studio.io", "studio.io"));
}

// A link page's content type that would retitle the terminal and turn its text red.
TEST_F(LookupCommandTest, ALinkPagesEscapesNeverReachTheTerminal) {
  site_.on("/@mira", html(page("", embedded_data(scope(user_detail(user(
                                       "mira", R"("no mail here")",
                                       R"("bioLink":{"link":")" + site_.url("/links/mira") + R"("})")))))));
  SiteResponse image;
  // Holds the control bytes ESC and BEL. Only these are removed for the note, so
  // "\x1b]2;TITLE\x07\x1b[31mRED" becomes "]2;TITLE[31mRED": the harmless remainder stays
  // readable.
  image.content_type = "image/png\x1b]2;TITLE\x07\x1b[31mRED";
  image.body = "\x89PNG";
  site_.on("/links/mira", image);
  settings_.bio_link.request.public_addresses_only = true;

  const Printed printed = lookup({"--follow-bio-link", site_.url("/@mira")});
  // A link in bio that cannot be used does not fail the command: the result is "-" as for any
  // profile without an address, and the cause goes to the notes.
  EXPECT_EQ(printed.status, 0);
  EXPECT_EQ(printed.out, "-\n");
  EXPECT_EQ(printed.notes,
            "    checking link in bio: 127.0.0.1/links/mira\n"
            "    link in bio not read: not a web page (image/png]2;TITLE[31mRED)\n");
}

}  // namespace
}  // namespace pellmoor::cli
