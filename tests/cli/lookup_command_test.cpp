// pellmoor-cli lookup against the local site, run in this process with its
// settings pointed there.

#include "cli/lookup_command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "discovery/profile_pages.h"
#include "support/test_site.h"

namespace pellmoor::cli {
namespace {

using namespace std::chrono_literals;
using namespace discovery::test_pages;
using test_support::SiteResponse;
using test_support::TestSite;

// A link page's content type that would retitle the terminal and turn its text red.
TEST(LookupCommandTest, ALinkPagesEscapesNeverReachTheTerminal) {
  TestSite site;
  SiteResponse profile;
  profile.body = page(
      "", embedded_data(scope(user_detail(user(
              "mira", R"("no mail here")", R"("bioLink":{"link":")" + site.url("/links/mira") + R"("})")))));
  site.on("/@mira", profile);
  SiteResponse image;
  image.content_type = "image/png\x1b]2;TITLE\x07\x1b[31mRED";
  image.body = "\x89PNG";
  site.on("/links/mira", image);

  LookupCommandSettings settings;
  settings.profile_lookup.profile_url_prefix = site.url("/@");
  settings.profile_lookup.http = {.ca_bundle = site.ca_bundle(), .guard_exempt_port = site.port()};
  settings.profile_lookup.retry_wait = 20ms;
  settings.bio_link.request.public_addresses_only = true;
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(run_lookup_command({"--follow-bio-link", site.url("/@mira")}, settings, out, err), 0);
  EXPECT_EQ(out.str(), "-\n");
  EXPECT_EQ(err.str(),
            "    checking link in bio: 127.0.0.1/links/mira\n"
            "    link in bio not read: not a web page (image/png]2;TITLE[31mRED)\n");
}

}  // namespace
}  // namespace pellmoor::cli
