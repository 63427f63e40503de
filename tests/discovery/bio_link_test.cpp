#include "discovery/bio_link.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "discovery/link_page.h"
#include "discovery/profile_lookup.h"
#include "profile_pages.h"
#include "protected_email.h"
#include "support/test_site.h"

namespace pellmoor::discovery {
namespace {

using detail::bio_link_preview;
using detail::BioLinkPage;
using detail::find_bio_link_in_text;
using detail::find_link_page_address;
using detail::kept_bio_link;
using detail::read_bio_link_page;
using detail::read_profile_page;

using namespace std::chrono_literals;
using test_support::SiteResponse;
using test_support::TestSite;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Maybe = std::optional<std::string>;

TEST(BioLinkTest, KeptLinks) {
  const struct {
    std::string text;
    Maybe kept;
  } cases[] = {
      {" linktr.ee/jane \n", "https://linktr.ee/jane"},
      {"https://beacons.ai/jane", "https://beacons.ai/jane"},
      {"HTTP://Jane.Studio/contact?x=1", "HTTP://Jane.Studio/contact?x=1"},
      {"jane.studio", "https://jane.studio"},
      {"nottiktok.com/jane", "https://nottiktok.com/jane"},
      {"https://tiktok.com.jane.studio/", "https://tiktok.com.jane.studio/"},
      // The service's wrapper gives way to its target, which must be kept in turn.
      {"https://www.tiktok.com/link/"
       "v2?aid=1988&lang=en&scene=bio_url&target=https%3A%2F%2Fjane.studio%2Fa%3Fb%3D1",
       "https://jane.studio/a?b=1"},
      {"tiktok.com/link/?target=linktr.ee%2Fjane", "https://linktr.ee/jane"},
      {"https://www.tiktok.com/link/v2?scene=bio_url&amp;target=https%3A%2F%2Fjane.studio",
       "https://jane.studio"},
      {"https://www.tiktok.com/link/v2?target=https%3A%2F%2Fwww.tiktok.com%2F%40jane", std::nullopt},
      {"https://www.tiktok.com/link/v2?target=https%3A%2F%2Fwww.tiktok.com%2Flink%2Fv2%3Ftarget%3Dx.co",
       std::nullopt},
      {"https://www.tiktok.com/link/v2?scene=bio_url", std::nullopt},
      {"https://www.tiktok.com/@jane?target=https%3A%2F%2Fjane.studio", std::nullopt},
      {"https://www.tiktok.com/link/v2?target=ftp%3A%2F%2Fjane.studio", std::nullopt},
      // The service's own pages, and anything that is no http or https link.
      {"https://www.tiktok.com/@jane", std::nullopt},
      {"tiktok.com/@jane", std::nullopt},
      {"https://M.TikTok.com./x", std::nullopt},
      {"ftp://jane.studio/file", std::nullopt},
      {"mailto:jane@studio.co", std::nullopt},
      {"https://user:secret@jane.studio/", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"https://", std::nullopt},
      {"   ", std::nullopt},
      {"https://jane.studio/" + std::string(MAX_BIO_LINK_LENGTH - 19, 'a'), std::nullopt},
  };
  for (const auto& item : cases) EXPECT_EQ(kept_bio_link(item.text), item.kept) << item.text;
  const std::string longest = "https://jane.studio/" + std::string(MAX_BIO_LINK_LENGTH - 20, 'a');
  EXPECT_EQ(kept_bio_link(longest), longest);
}

TEST(BioLinkTest, FirstKeptLinkOfABioText) {
  const struct {
    std::string bio;
    Maybe link;
  } cases[] = {
      {"Business \xF0\x9F\x92\x8C linktr.ee/jane\xF0\x9F\x91\x87", "https://linktr.ee/jane"},
      {"shop at Stan.Store/jane.", "https://Stan.Store/jane"},
      {"(www.beacons.ai/jane_x)!", "https://www.beacons.ai/jane_x"},
      {"site https://jane.studio/contact, links: linktr.ee/jane", "https://jane.studio/contact"},
      {"backup https://www.tiktok.com/@jane2 and hoo.be/jane", "https://hoo.be/jane"},
      {"site: https://www.tiktok.com/link/v2?scene=bio_url&target=https%3A%2F%2Fjane.studio",
       "https://jane.studio"},
      {"http://jane.studio", "http://jane.studio"},
      // A known host needs a path; an unknown one needs a scheme.
      {"linktr.ee and linktr.ee/", std::nullopt},
      {"notlinktr.ee/jane", std::nullopt},
      {"jane.studio/contact", std::nullopt},
      {"mail jane@linktr.ee/x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& item : cases) EXPECT_EQ(find_bio_link_in_text(item.bio), item.link) << item.bio;
}

TEST(BioLinkTest, LinkPageAddresses) {
  const struct {
    std::string page;
    Maybe address;
  } cases[] = {
      // mailto: targets first, in page order, wherever they stand.
      {R"({"links":[{"title":"Email","url":"mailto:Mira%40studio.co"}]})", "Mira@studio.co"},
      {R"(<p>old: old@mail.co</p><a href="mailto:mira@studio.co?subject=Collab%20request">)",
       "mira@studio.co"},
      {R"(<a href='MAILTO:mira@studio.co'>)", "mira@studio.co"},
      {R"(<a href="mailto:mira&#64;studio.co">)", "mira@studio.co"},
      {R"(<div data-x="{&quot;u&quot;:&quot;mailto:mira@studio.co&quot;}">)", "mira@studio.co"},
      {R"({\"url\":\"mailto:mira@studio.co\"})", "mira@studio.co"},
      {R"(<a href="mailto:team@example.com">x</a><a href="mailto:mira@studio.co">)", "mira@studio.co"},
      {"mailto:a@b.co,c@d.co mailto:mira@studio.co", "mira@studio.co"},
      {"mailto:" + std::string(250, 'a') + "@x.co mailto:mira@studio.co", "mira@studio.co"},
      // Else the page's text, cleaned as a bio is, without the hints where a line may break.
      {"<p>Bookings: mira [at] studio [dot] com</p><a href=\"mailto:\">", "mira@studio.com"},
      {"<p>mira.cre&shy;ator@studio.co</p>", "mira.creator@studio.co"},
      {"<p>mira.cre\u00ADator@stu&#xAD;dio.co</p>", "mira.creator@studio.co"},
      {"<p>mira<WBR />.creator&#8203;@studio.co</p>", "mira.creator@studio.co"},
      // An address that ends a sentence keeps the next sentence's word out of it;
      // a full stop and a space inside an address still go.
      {"<p>Email hello@mira.studio. We reply within a day.</p>", "hello@mira.studio"},
      {"<p>Write to hello@mira.studio.\n  Thanks!</p>", "hello@mira.studio"},
      // Cut there, what is no acceptable address is none.
      {"<p>Write to hello@mirasw3.org.\rThanks!</p>", std::nullopt},
      {"<p>Write to hello@mira.0rg. Thanks!</p>", std::nullopt},
      {"<p>Bookings: mira@studio. com</p>", "mira@studio.com"},
      {"<p>Bookings: mira@mail.studio. com</p>", "mira@mail.studio.com"},
      {"<p>mira@studio.Co</p>", "mira@studio.Co"},
      {"<html><body>No contact here</body></html>", std::nullopt},
  };
  for (const auto& item : cases) EXPECT_EQ(find_link_page_address(item.page), item.address) << item.page;
}

TEST(BioLinkTest, PreviewShowsHostAndShortPath) {
  EXPECT_EQ(bio_link_preview("https://linktr.ee/jane"), "linktr.ee/jane");
  EXPECT_EQ(bio_link_preview("https://jane.studio/"), "jane.studio");
  EXPECT_EQ(bio_link_preview("https://jane.studio/a/very/long/path/to/the/contact/page?x=1"),
            "jane.studio/a/very/long/path/to/the\u2026");
}

// Every byte but letters and digits as "%XX", as a link wrapper writes its target.
std::string percent_encoded(std::string_view text) {
  std::string encoded;
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      encoded += c;
    } else {
      constexpr std::string_view HEX = "0123456789ABCDEF";
      const auto byte = static_cast<unsigned char>(c);
      encoded += {'%', HEX[byte >> 4U], HEX[byte & 0xFU]};
    }
  }
  return encoded;
}

SiteResponse html(std::string body, std::string type = "text/html; charset=utf-8") {
  SiteResponse response;
  response.content_type = std::move(type);
  response.body = std::move(body);
  return response;
}

// Link pages on the local site, fetched with the guard on; only the site's
// own port is let through, as a public host would be.
class BioLinkPageTest : public ::testing::Test {
 protected:
  BioLinkPageTest() {
    settings_.request.connect_timeout = 2s;
    settings_.request.read_timeout = 300ms;
    settings_.request.public_addresses_only = true;
  }

  BioLinkPage read(const std::string& link) { return read_bio_link_page(link, session_, settings_); }

  TestSite site_;
  BioLinkSettings settings_;
  platform::HttpSession session_{{.ca_bundle = site_.ca_bundle(), .guard_exempt_port = site_.port()}};
};

TEST_F(BioLinkPageTest, PagesAsLinkServicesServeThem) {
  const std::string filler = test_pages::filler();
  site_.on("/list", html(R"(<script id="__NEXT_DATA__" type="application/json">{"props":{"links":[)"
                         R"({"type":"EMAIL_ADDRESS","url":"mailto:mira%40studio.co"}]}}</script>)" +
                         filler));
  site_.on("/shop",
           html(filler + R"(<a class="btn" href="mailto:shop@mira.store?subject=Order&amp;body=Hi">)"));
  site_.on("/site", html("<h1>Mira</h1><p>Write to mira [at] studio [dot] com</p>" + filler));
  site_.on("/empty", html(filler));
  // An "address" that no mail server takes, and that would swell its CSV field past what loads.
  const std::string huge = "contact: " + std::string(200'000, 'a') + "@x.com";
  site_.on("/huge", html(huge));
  site_.on("/huge-then", html(huge + " or mira@studio.co"));
  const struct {
    const char* path;
    Maybe address;
  } cases[] = {
      {"/list", "mira@studio.co"}, {"/shop", "shop@mira.store"}, {"/site", "mira@studio.com"},
      {"/empty", std::nullopt},    {"/huge", std::nullopt},      {"/huge-then", "mira@studio.co"},
  };
  for (const auto& item : cases) {
    const BioLinkPage page = read(site_.url(item.path));
    EXPECT_EQ(page.address, item.address) << item.path;
    EXPECT_EQ(page.failure, "") << item.path;
  }
}

// Link pages modelled on the kinds creators publish, each read from the
// profile's link as a run does, with where its address comes from and how
// many pages it took: never more than two.
TEST_F(BioLinkPageTest, LinkPagesAsCreatorsPublishThem) {
  using test_pages::protect;
  const std::string filler = test_pages::filler();
  site_.on("/list", html(R"(<img src="/static/avatar@2x.png" alt="Mira"><script id="__NEXT_DATA__" )"
                         R"(type="application/json">{"props":{"pageProps":{"socialLinks":[)"
                         R"({"type":"INSTAGRAM","url":"https://instagram.com/mira"},)"
                         R"({"type":"EMAIL_ADDRESS","url":"mailto:mira%40studio.co"}]}}}</script>)" +
                         filler));
  site_.on("/store", html(R"(<img srcset="/img/banner@2x.jpg 2x, /img/banner@3x.jpg 3x">)"
                          R"(<h2>Questions?</h2><p>shop@mira.store</p>)" +
                          filler));
  site_.on("/site",
           html(R"(<p>Email: <span class="__cf_email__" data-cfemail=")" +
                protect("hello@mira.studio", 0x3c) + R"(">[email&#160;protected]</span></p>)" + filler));
  site_.on("/home", html(R"(<nav><a href="/">Home</a><a href="/shop">Shop</a>)"
                         R"(<a href="/work-with-me">Let's work</a></nav><img src="hero@2x.jpg">)" +
                         filler));
  site_.on("/work-with-me", html(R"(<a href="/cdn-cgi/l/email-protection#)" +
                                 protect("collabs@mira.studio", 0x11) + R"(">Email us</a>)" + filler));
  site_.on("/deep", html(R"(<a href="/deep-contact">Contact</a>)" + filler));
  site_.on("/deep-contact", html(R"(<a href="/deep-about">About</a>)" + filler));
  site_.on("/deep-about", html("mira@studio.co"));
  site_.on("/form", html(R"(<a href="/contact">Contact</a>)" + filler));
  site_.on("/contact", html(R"(<form method="post"><input type="email" name="email">)"
                            R"(<textarea name="message"></textarea><button>Send</button></form>)" +
                            filler));
  site_.on("/form-here", html(R"(<form><input name="your-email"></form><img src="logo@2x.png">)" + filler));
  site_.on(
      "/images",
      html(R"(<img src="/a/logo@2x.png"><img src="/a/icon@3x.webp"><link href="/a/hero@2x.jpg">)" + filler));
  site_.on("/broken-hop", html(R"(<a href="/gone">Contact</a>)" + filler));
  site_.on("/long-address", html(R"(<p class="email">mira.<wbr>creator@<wbr>studio.co</p>)" + filler));

  const std::string form_note = "    link in bio has a contact form, no address";
  const struct {
    std::string link;
    Maybe address;
    std::string source;
    std::size_t requests;
    std::string last_note;
    std::string reason = {};
  } cases[] = {
      {site_.url("/list"), "mira@studio.co", "bio link", 1, "    checking link in bio: 127.0.0.1/list"},
      {site_.url("/store"), "shop@mira.store", "bio link", 1, "    checking link in bio: 127.0.0.1/store"},
      {site_.url("/site"), "hello@mira.studio", "bio link", 1, "    checking link in bio: 127.0.0.1/site"},
      {"https://www.tiktok.com/link/v2?aid=1988&lang=en&scene=bio_url&target=" +
           percent_encoded(site_.url("/site")),
       "hello@mira.studio", "bio link", 1, "    checking link in bio: 127.0.0.1/site"},
      {site_.url("/home"), "collabs@mira.studio", "contact page", 2,
       "    checking contact page: 127.0.0.1/work-with-me"},
      {site_.url("/deep"), std::nullopt, "", 2, "    checking contact page: 127.0.0.1/deep-contact"},
      {site_.url("/form"), std::nullopt, "", 2, form_note, "contact form only"},
      {site_.url("/form-here"), std::nullopt, "", 1, form_note, "contact form only"},
      {site_.url("/images"), std::nullopt, "", 1, "    checking link in bio: 127.0.0.1/images"},
      {site_.url("/long-address"), "mira.creator@studio.co", "bio link", 1,
       "    checking link in bio: 127.0.0.1/long-address"},
      {site_.url("/broken-hop"), std::nullopt, "", 2,
       "    contact page not read: the page answered with status 404"},
  };
  for (const auto& item : cases) {
    std::vector<std::string> notes;
    const std::size_t before = site_.requests().size();
    const Maybe link = kept_bio_link(item.link);
    ASSERT_TRUE(link) << item.link;
    const CreatorResult found =
        follow_bio_link(outcome_of(OutcomeKind::no_address), *link, session_, settings_,
                        [&notes](std::string line) { notes.push_back(std::move(line)); });
    EXPECT_EQ(found.outcome.address, item.address.value_or("")) << item.link;
    EXPECT_EQ(found.outcome.kind, item.address ? OutcomeKind::address : OutcomeKind::no_address) << item.link;
    EXPECT_EQ(found.email_source, item.source) << item.link;
    EXPECT_EQ(found.outcome.reason, item.reason) << item.link;
    EXPECT_EQ(site_.requests().size() - before, item.requests) << item.link;
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back(), item.last_note) << item.link;
  }
}

TEST_F(BioLinkPageTest, RedirectsAreFollowedFiveTimesAtMost) {
  for (int hop = 1; hop <= 6; ++hop) {
    site_.on("/hop" + std::to_string(hop),
             SiteResponse::redirect(site_.url("/hop" + std::to_string(hop + 1))));
  }
  site_.on("/hop7", html(R"(<a href="mailto:mira@studio.co">)"));
  EXPECT_EQ(read(site_.url("/hop2")).address, "mira@studio.co");
  const BioLinkPage too_long = read(site_.url("/hop1"));
  EXPECT_FALSE(too_long.address);
  EXPECT_THAT(too_long.failure, HasSubstr("redirect"));
}

TEST_F(BioLinkPageTest, TheUsersOwnNetworkIsNeverReached) {
  TestSite other;  // a loopback server that only the guard keeps out
  other.on("/secret", html(R"(<a href="mailto:admin@router.lan">)"));
  site_.on("/to-loopback", SiteResponse::redirect(other.url("/secret")));
  const struct {
    std::string link;
    std::string why;
  } cases[] = {
      {site_.url("/to-loopback"), "Refused to connect to a loopback address (127.0.0.1)"},
      {other.url("/secret"), "Refused to connect to a loopback address (127.0.0.1)"},
      {"https://127.0.0.2:" + std::to_string(site_.port()) + "/", "loopback address (127.0.0.2)"},
      {"https://[::1]:" + std::to_string(site_.port()) + "/", "loopback address (::1)"},
      {"https://[::ffff:127.0.0.1]:" + std::to_string(site_.port()) + "/", "loopback address"},
      {"http://0.0.0.0:" + std::to_string(site_.port()) + "/", "unspecified address (0.0.0.0)"},
  };
  for (const auto& item : cases) {
    const BioLinkPage page = read(item.link);
    EXPECT_FALSE(page.address) << item.link;
    EXPECT_THAT(page.failure, HasSubstr(item.why)) << item.link;
  }
  EXPECT_TRUE(other.requests().empty());

  // Lifted, the same links are read.
  settings_.request.public_addresses_only = false;
  EXPECT_EQ(read(site_.url("/to-loopback")).address, "admin@router.lan");
}

TEST_F(BioLinkPageTest, LargeStalledAndForeignBodies) {
  const std::size_t cap = std::size_t{2} << 20U;
  ASSERT_EQ(settings_.request.max_body_bytes, cap);
  site_.on("/big-early", html(std::string(cap - 100, ' ') + "mailto:mira@studio.co" + std::string(cap, ' ')));
  site_.on("/big-late", html(std::string(cap + 100, ' ') + "mailto:mira@studio.co"));
  SiteResponse stalled = html(std::string(200, ' ') + "mailto:mira@studio.co");
  stalled.chunk_size = 100;
  stalled.chunk_pause = 10s;
  site_.on("/stalled", stalled);
  site_.on("/image", html("\x89PNG\r\n mailto:mira@studio.co", "image/png"));
  site_.on("/gone", [] {
    SiteResponse response = html("mailto:mira@studio.co");
    response.status = 410;
    return response;
  }());

  // Past the cap the page is read as far as it came. Compressing megabytes
  // takes the site a while on a busy machine.
  settings_.request.read_timeout = 10s;
  EXPECT_EQ(read(site_.url("/big-early")).address, "mira@studio.co");
  const BioLinkPage late = read(site_.url("/big-late"));
  EXPECT_FALSE(late.address);
  EXPECT_EQ(late.failure, "");

  settings_.request.read_timeout = 300ms;
  const auto started = std::chrono::steady_clock::now();
  const BioLinkPage stalled_page = read(site_.url("/stalled"));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_FALSE(stalled_page.address);
  EXPECT_THAT(stalled_page.failure, HasSubstr("timed out"));

  EXPECT_EQ(read(site_.url("/image")).failure, "not a web page (image/png)");
  EXPECT_EQ(read(site_.url("/gone")).failure, "the page answered with status 410");
}

TEST_F(BioLinkPageTest, FollowingTakesOnlyProfilesWithoutAnAddress) {
  site_.on("/links", html(R"(<a href="mailto:mira@studio.co">)"));
  std::vector<std::string> notes;
  const auto note = [&notes](std::string line) { notes.push_back(std::move(line)); };
  const std::string link = site_.url("/links");
  const Outcome none = outcome_of(OutcomeKind::no_address);
  const Outcome log_in = outcome_of(OutcomeKind::need_log_in);
  const Outcome error = outcome_of(OutcomeKind::error_fetching);
  const struct {
    Outcome outcome;
    std::string link;
    CreatorResult expected;
    std::size_t notes;
  } cases[] = {
      {none, link, {address_outcome("mira@studio.co"), "bio link", link}, 1},
      {address_outcome("own@mail.co"), link, {address_outcome("own@mail.co"), "bio", link}, 0},
      {log_in, "", {log_in, "", ""}, 0},
      {error, "", {error, "", ""}, 0},
      {none, "", {none, "", ""}, 0},
      {none, site_.url("/missing"), {none, "", site_.url("/missing")}, 2},
  };
  for (const auto& item : cases) {
    notes.clear();
    const CreatorResult found = follow_bio_link(item.outcome, item.link, session_, settings_, note);
    EXPECT_EQ(found.outcome, item.expected.outcome) << item.link;
    EXPECT_EQ(found.email_source, item.expected.email_source);
    EXPECT_EQ(found.bio_link, item.expected.bio_link);
    EXPECT_EQ(notes.size(), item.notes) << item.link;
    if (!notes.empty()) {
      EXPECT_THAT(notes.front(), StartsWith("    checking link in bio: 127.0.0.1/"));
    }
  }
  EXPECT_EQ(notes.back(), "    link in bio not read: the page answered with status 404");
}

// The link comes from the profile record's "bioLink", else from its bio text.
TEST(ProfileReadingTest, LinkInBioOfTheProfileRecord) {
  using test_pages::embedded_data;
  using test_pages::page;
  using test_pages::scope;
  using test_pages::user;
  using test_pages::user_detail;
  const std::string bio_without_address = "no address in the bio";
  const auto reading = [](std::string_view bio, std::string_view more = "") {
    return read_profile_page(page("", embedded_data(scope(user_detail(user("jane", bio, more))))), "jane");
  };
  EXPECT_EQ(reading(R"("hi")", R"("bioLink":{"link":"linktr.ee/jane","risk":0})"),
            (ProfileReading{outcome_of(OutcomeKind::no_address, bio_without_address),
                            "https://linktr.ee/jane", ""}));
  EXPECT_EQ(reading(R"("mail jane@mail.co")", R"("bioLink":{"link":"https://jane.studio"})"),
            (ProfileReading{address_outcome("jane@mail.co"), "https://jane.studio", ""}));
  EXPECT_EQ(reading(R"("links: beacons.ai/jane")"),
            (ProfileReading{outcome_of(OutcomeKind::no_address, bio_without_address),
                            "https://beacons.ai/jane", ""}));
  EXPECT_EQ(reading(R"("links: beacons.ai/jane")", R"("bioLink":{"link":"https://www.tiktok.com/@jane"})"),
            (ProfileReading{outcome_of(OutcomeKind::no_address, bio_without_address),
                            "https://beacons.ai/jane", ""}));
  EXPECT_EQ(reading(R"("hi")", R"("bioLink":"linktr.ee/jane")"),
            (ProfileReading{outcome_of(OutcomeKind::no_address, bio_without_address), "", ""}));
  EXPECT_EQ(reading(R"("linktr.ee/jane")", R"("privateAccount":true)"),
            (ProfileReading{outcome_of(OutcomeKind::need_log_in, "private account"), "", ""}));
}

}  // namespace
}  // namespace pellmoor::discovery
