/*
 * Runs profile lookups over HTTPS against a test site on this machine and checks both the outcome
 * and the requests that led to it. A single attempt follows the link, and fetches the profile page
 * as well unless the link already ended there. The full lookup makes a second attempt after a wait
 * when the first fails or throws, and turns errors into outcomes. The last test reads pages
 * directly, without the site, for the reasons given when a page holds no address.
 */
#include "discovery/profile_lookup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "profile_pages.h"
#include "support/test_site.h"

namespace pellmoor::discovery {
namespace {

using namespace std::chrono_literals;
using test_support::SiteRequest;
using test_support::SiteResponse;
using test_support::TestSite;
using ::testing::ElementsAre;

// The status defaults to 200, so a test names one only when the failure is the point.
SiteResponse html(std::string body, int status = 200) {
  SiteResponse response;
  response.status = status;
  response.body = std::move(body);
  return response;
}

// The profile page of `username` with `address` in the bio.
SiteResponse profile(const std::string& address, const std::string& username = "jane") {
  // The address goes into a JSON string unescaped, so it must not hold quotes or backslashes.
  return html(test_pages::profile_page("\"mail " + address + "\"", username));
}

// Paths come without query or fragment: a request for /@ann?lang=en is listed as /@ann. The host
// is not shown either.
std::vector<std::string> paths(const std::vector<SiteRequest>& requests) {
  std::vector<std::string> result;
  for (const SiteRequest& request : requests) result.push_back(request.path);
  return result;
}

// Lookups against the test site, with short waits.
LookupSettings settings_for(const TestSite& site) {
  LookupSettings settings;
  // A username is appended to this prefix, which therefore ends in "@".
  settings.profile_url_prefix = site.url("/@");
  settings.retry_wait = 50ms;
  // The read time-out is far below the 3 s by which some tests delay a response, so those fail by
  // time-out without a long wait.
  settings.request = {.connect_timeout = 2s, .read_timeout = 500ms};
  // The client has to trust the site's own certificate, or every HTTPS fetch would fail.
  settings.http.ca_bundle = site.ca_bundle();
  return settings;
}

// GoogleTest builds a new fixture for each test, so routes, recorded requests and cookies do not
// carry over from one to the next.
class ProfileLookupTest : public ::testing::Test {
 protected:
  // One attempt, with no retry: errors thrown on the way reach the test.
  Outcome attempt(const std::string& path) {
    return _fetch_single_attempt(site.url(path), session, settings);
  }
  // The whole lookup, with its retry. Settings are passed at each call, so a test can change the
  // waiting beforehand.
  Outcome lookup(const std::string& path) {
    return extract_email_from_tiktok(site.url(path), &session, settings);
  }

  // Order matters here, since members are built as declared: the settings need the site's address
  // and certificate, and the session needs the settings.
  TestSite site;
  LookupSettings settings = settings_for(site);
  platform::HttpSession session{settings.http};
};

TEST_F(ProfileLookupTest, AFinalUrlOnTheProfileIsFetchedOnce) {
  // The canonical URL, and with a query, trailing slashes, both, or a
  // fragment: the path served, then where the link redirects.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/@jane", "/@jane"},   {"/@ann", "/@ann?lang=en"},
      {"/@bob/", "/@bob/"},   {"/@cy//", "/@cy//?is_from_webapp=1&sender_device=pc"},
      {"/@dee", "/@dee#bio"},
  };
  for (const auto& [path, final_url] : cases) {
    // For "/@bob/" the slash is at 5, so 5 - 2 = 3 characters are taken. For "/@jane" there is no
    // slash; npos - 2 is still huge, and substr stops at the end of the text.
    const std::string username = path.substr(2, path.find('/', 1) - 2);
    site.on("/link", SiteResponse::redirect(site.url(final_url)));
    site.on(path, profile(username + "@mail.co", username));
    // The site records requests for the whole test, so each case looks only at those added after
    // this point.
    const std::size_t before = site.requests().size();
    EXPECT_EQ(attempt("/link"), address_outcome(username + "@mail.co"));
    const std::vector<std::string> fetched = paths(site.requests());
    EXPECT_THAT(std::vector(fetched.begin() + static_cast<std::ptrdiff_t>(before), fetched.end()),
                ElementsAre("/link", path));
  }
}

TEST_F(ProfileLookupTest, AnyOtherFinalUrlLeadsToTheProfilePage) {
  // The video page carries an address of its own, so the result shows which of the two pages was
  // read.
  site.on("/link", SiteResponse::redirect(site.url("/@jane/video/7301?lang=en")));
  site.on("/@jane/video/7301", profile("video@mail.co"));
  site.on("/@jane", profile("jane@mail.co"));
  EXPECT_EQ(attempt("/link"), address_outcome("jane@mail.co"));

  // Another host of the same site: the profile URL is on the prefix's host.
  const std::string port_and_path = site.url("/@jane").substr(std::string_view("https://127.0.0.1").size());
  // What is left after cutting the host is the port and path, here joined to localhost. The final
  // URL then already names the profile, but on another host, so the page is fetched again from the
  // prefix's host. That is why /@jane comes twice after /elsewhere.
  site.on("/elsewhere", SiteResponse::redirect("https://localhost" + port_and_path));
  EXPECT_EQ(attempt("/elsewhere"), address_outcome("jane@mail.co"));

  EXPECT_THAT(paths(site.requests()),
              ElementsAre("/link", "/@jane/video/7301", "/@jane", "/elsewhere", "/@jane", "/@jane"));
}

TEST_F(ProfileLookupTest, SendsThePhoneBrowserHeadersWithEveryFetch) {
  site.on("/link", SiteResponse::redirect(site.url("/@jane/video/1")));
  site.on("/@jane/video/1", html("video"));
  site.on("/@jane", profile("jane@mail.co"));
  // The outcome does not matter here. The link, the video page and the profile page give the three
  // requests checked below.
  attempt("/link");
  const auto requests = site.requests();
  ASSERT_EQ(requests.size(), 3U);
  for (const SiteRequest& request : requests) {
    EXPECT_EQ(
        request.header("User-Agent"),
        "Mozilla/5.0 (iPhone; CPU iPhone OS 17_4_1 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
        "Version/17.4.1 Mobile/15E148 Safari/604.1");
    EXPECT_EQ(request.header("Accept"), "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    EXPECT_EQ(request.header("Accept-Language"), "en-US,en;q=0.9");
    // A header set by both the session and the request could be sent twice, which a look at its
    // value alone would not show.
    for (const char* name : {"User-Agent", "Accept", "Accept-Language"})
      EXPECT_EQ(request.header_count(name), 1U);
  }
}

TEST_F(ProfileLookupTest, RefusedStatusesAndUrlsWithoutAUsernameReturnErrorFetching) {
  // The first fetch is refused, so no profile page is asked for. In the next case the link works
  // and the profile page is the one refused, and its status is the one reported.
  site.on("/gone", html("not here", 404));
  EXPECT_EQ(attempt("/gone"), outcome_of(OutcomeKind::error_fetching, "HTTP 404"));

  site.on("/link", SiteResponse::redirect(site.url("/@jane/video/1")));
  site.on("/@jane/video/1", profile("video@mail.co"));
  site.on("/@jane", html("busy", 503));
  EXPECT_EQ(attempt("/link"), outcome_of(OutcomeKind::error_fetching, "HTTP 503"));

  // "@" without a handle character after it, and no "@" at all.
  site.on("/@/home", profile("home@mail.co"));
  EXPECT_EQ(attempt("/@/home"),
            outcome_of(OutcomeKind::error_fetching, "no username in the final URL (/@/home)"));
  site.on("/login", profile("login@mail.co"));
  // "%40jane" stands in the query, where no username is looked for, and the reason names the path
  // without that query.
  EXPECT_EQ(attempt("/login?next=%40jane"),
            outcome_of(OutcomeKind::error_fetching, "no username in the final URL (/login)"));
  EXPECT_THAT(paths(site.requests()),
              ElementsAre("/gone", "/link", "/@jane/video/1", "/@jane", "/@/home", "/login"));
}

TEST_F(ProfileLookupTest, TransportFailuresAndBadPageDataAreErrors) {
  // A handler instead of a fixed response, answering later than the 500 ms read time-out.
  site.on("/@jane", [](const SiteRequest&) {
    SiteResponse response = profile("jane@mail.co");
    response.delay = 3s;  // past the read time-out; the site cuts it short when it stops
    return response;
  });
  EXPECT_THROW(attempt("/@jane"), platform::TransportError);
  // A scheme the client does not fetch fails in the same way as a broken connection, so callers
  // have one kind of error to handle.
  EXPECT_THROW(_fetch_single_attempt("ftp://127.0.0.1/@jane", session, settings), platform::TransportError);

  // "[]" is valid JSON but no object, and that throws. Data that is not JSON at all gives an
  // outcome with a reason instead, as the table of page reasons shows.
  site.on("/@ann", html(test_pages::page("", test_pages::embedded_data("[]"))));
  EXPECT_THROW(attempt("/@ann"), platform::PageDataError);
}

TEST_F(ProfileLookupTest, CookiesReachTheProfileFetchAndTheRetry) {
  site.on("/link", [this](const SiteRequest&) {
    SiteResponse response = SiteResponse::redirect(site.url("/@jane/video/1"));
    // Set on the redirect itself, so the cookie must be kept even though that response is never
    // the final one.
    response.headers.emplace_back("Set-Cookie", "ttwid=abc; Path=/; Secure");
    return response;
  });
  site.on("/@jane/video/1", html("video"));
  site.on("/@jane", html("busy", 503));
  // The 503 forces the second attempt, which starts again from the link and not from the profile
  // page: twice three fetches.
  EXPECT_EQ(lookup("/link"), outcome_of(OutcomeKind::error_fetching, "HTTP 503"));

  const auto requests = site.requests();
  ASSERT_THAT(paths(requests),
              ElementsAre("/link", "/@jane/video/1", "/@jane", "/link", "/@jane/video/1", "/@jane"));
  // Nothing has set a cookie before the first request. The other five, on both sides of the retry,
  // carry it because they share one session.
  EXPECT_EQ(requests[0].header("Cookie"), std::nullopt);
  for (std::size_t i = 1; i < requests.size(); ++i) EXPECT_EQ(requests[i].header("Cookie"), "ttwid=abc") << i;
}

TEST_F(ProfileLookupTest, TwoFailedAttemptsWaitOnceThenGiveErrorFetching) {
  settings.retry_wait = 200ms;
  // The site answers on its own thread while the lookup waits for it, so one list keeps the order.
  std::mutex mutex;
  std::vector<std::string> events;
  const auto note = [&](std::string event) {
    const std::lock_guard lock(mutex);
    events.push_back(std::move(event));
  };
  // Replaces the real wait, so the test notes the 200 ms without spending them.
  settings.wait = [&](std::chrono::milliseconds wait) {
    note("wait " + std::to_string(wait.count()) + " ms");
  };
  site.on("/@jane", [&](const SiteRequest&) {
    note("request");
    return html("not here", 404);
  });
  EXPECT_EQ(lookup("/@jane"), outcome_of(OutcomeKind::error_fetching, "HTTP 404"));
  // The site's thread may still exist, so reading the list takes the lock as well.
  const std::lock_guard lock(mutex);
  // One wait, between the attempts; after the second failure the lookup returns at once.
  EXPECT_THAT(events, ElementsAre("request", "wait 200 ms", "request"));
}

TEST_F(ProfileLookupTest, AFailedOrThrowingAttemptIsRetried) {
  SiteResponse late = profile("late@mail.co");
  late.delay = 3s;
  // Two of these fail by their outcome and two by an exception; the lookup treats both alike and
  // tries again.
  const std::vector<std::pair<std::string, SiteResponse>> first_responses = {
      {"refused status", html("busy", 500)},
      {"firewall page", html(test_pages::page("", "SlardarWAF"))},
      {"bad page data", html(test_pages::page("", test_pages::embedded_data("[]")))},
      {"read time-out", late},
  };
  for (std::size_t i = 0; i < first_responses.size(); ++i) {
    const auto& [name, first_response] = first_responses[i];
    // A name of its own gives each case its own path and so its own handler and call count.
    const std::string username = "user" + std::to_string(i);
    // The count sits behind a shared pointer because the lambda is not mutable, and so that copies
    // of the handler would go on counting together.
    site.on("/@" + username,
            [first = first_response, later = profile("jane@mail.co", username),
             calls = std::make_shared<int>(0)](const SiteRequest&) { return ++*calls == 1 ? first : later; });
    EXPECT_EQ(lookup("/@" + username), address_outcome("jane@mail.co")) << name;
  }
  // Exactly two requests for each case: the failed one and the one that succeeded.
  EXPECT_EQ(site.requests().size(), 2 * first_responses.size());
}

TEST_F(ProfileLookupTest, ADefiniteResultEndsTheLookupWithoutWaiting) {
  int waits = 0;
  settings.wait = [&waits](std::chrono::milliseconds) { ++waits; };
  site.on("/@jane", profile("jane@mail.co"));
  // Built without passing "ann", and the expected reason is a missing record, not a bio without an
  // address. It is a definite result all the same.
  site.on("/@ann", html(test_pages::profile_page("\"no address\"")));
  site.on("/@bob", html(test_pages::page("", R"(<b data-e2e="share-list-blocked-login-button">)")));
  EXPECT_EQ(lookup("/@jane"), address_outcome("jane@mail.co"));
  EXPECT_EQ(lookup("/@ann"), outcome_of(OutcomeKind::no_address, "no profile record"));
  EXPECT_EQ(lookup("/@bob"), outcome_of(OutcomeKind::need_log_in, "log-in marker"));
  // An address, no address and a required log-in are all final. Trying again would only add
  // requests.
  EXPECT_EQ(waits, 0);
  EXPECT_THAT(paths(site.requests()), ElementsAre("/@jane", "/@ann", "/@bob"));
}

TEST_F(ProfileLookupTest, WithoutASessionTheLookupOpensItsOwn) {
  site.on("/@jane", profile("jane@mail.co"));
  // A null session is allowed: the lookup then uses one of its own, made from the same settings.
  EXPECT_EQ(extract_email_from_tiktok(site.url("/@jane"), nullptr, settings),
            address_outcome("jane@mail.co"));
  // A link the client cannot fetch at all still gets a result.
  EXPECT_EQ(extract_email_from_tiktok("ftp://127.0.0.1/@jane", nullptr, settings).kind,
            OutcomeKind::error_fetching);
  // An empty link ends as an outcome too, so a caller working through a list need not catch
  // anything for it.
  EXPECT_EQ(extract_email_from_tiktok("", nullptr, settings).kind, OutcomeKind::error_fetching);
}

// Why a lookup failed, and when its failures look like the service limiting
// requests: only when both attempts were turned away.
TEST_F(ProfileLookupTest, FailedLookupsSayWhyAndRefusalsNeedBothAttempts) {
  // The log-in redirect leads here. The page answers with 200, so the refusal has to be seen from
  // the final URL and not from the status.
  site.on("/login", html("log in first"));
  const SiteResponse too_many = html("slow down", 429);
  const SiteResponse forbidden = html("no", 403);
  const SiteResponse challenge = html(test_pages::page("", R"(<input name="_wafchallengeid">)"));
  const SiteResponse to_login = SiteResponse::redirect(site.url("/login?redirect_url=x"));
  const SiteResponse server_error = html("oops", 500);
  // The reason always comes from the second attempt. The refusal does too, but it stays empty
  // unless both attempts were refused: 429 then a challenge gives the challenge twice over, while
  // 500 then 429 gives the reason "HTTP 429" and no refusal. Status 500 and a page that is too
  // short are failures, not refusals.
  const struct {
    const char* name;
    SiteResponse first;
    SiteResponse second;
    std::string reason;
    std::string refusal;
  } cases[] = {
      {"429 twice", too_many, too_many, "HTTP 429", "HTTP 429"},
      {"403 twice", forbidden, forbidden, "HTTP 403", "HTTP 403"},
      {"challenge twice", challenge, challenge, "firewall challenge page", "firewall challenge page"},
      {"log-in redirect twice", to_login, to_login, "no username in the final URL (/login)",
       "redirect to /login"},
      {"429, then another refusal", too_many, challenge, "firewall challenge page",
       "firewall challenge page"},
      {"429, then a server error", too_many, server_error, "HTTP 500", ""},
      {"server error, then 429", server_error, too_many, "HTTP 429", ""},
      {"server errors", server_error, server_error, "HTTP 500", ""},
      {"short pages", html("tiny"), html("tiny"), "page too short", ""},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& item = cases[i];
    const std::string path = "/@user" + std::to_string(i);
    // Answers the first request with one response and all later ones with the other, so each
    // attempt can be set apart.
    site.on(path, [first = item.first, second = item.second, calls = std::make_shared<int>(0)](
                      const SiteRequest&) { return ++*calls == 1 ? first : second; });
    const ProfileReading reading = look_up_profile(site.url(path), &session, settings);
    EXPECT_EQ(reading.outcome, outcome_of(OutcomeKind::error_fetching, item.reason)) << item.name;
    EXPECT_EQ(reading.refusal, item.refusal) << item.name;
  }

  // A port that nobody listens on.
  std::string closed;
  {
    // The site stops at the end of this block and gives up its port, but the URL is kept. A
    // connection to it is then refused at once, with no time-out to wait for.
    const TestSite gone;
    closed = gone.url("/@jane");
  }
  EXPECT_EQ(look_up_profile(closed, &session, settings).outcome.reason, "connection refused");
}

// Why a page gave no address; and "-" only for a page that showed the
// creator, so that a page in place of the profile is looked up again.
TEST(ProfileReasonTest, PagesSayWhyTheyHoldNoAddress) {
  using namespace test_pages;
  // Shared by the cases where the profile never appeared and no numeric status code can be added
  // to the reason.
  const Outcome not_shown = outcome_of(OutcomeKind::error_fetching, "the page did not show the profile");
  // The kind depends on whether the page showed a creator. A record without a bio still gives
  // no_address, and so does another account's bio, but a status code with no record is an error.
  // Words of a security check inside a bio do not make the page one. The code joins the reason
  // only as a number: 10221 does, "10221" in quotes does not.
  const struct {
    const char* name;
    std::string page;
    Outcome expected;
    // Defaults to empty, so only the security check names a refusal. An address found on that page
    // clears it.
    std::string refusal = {};
  } cases[] = {
      {"log-in marker", page("", R"(<a data-e2e="share-list-blocked-login-button">)"),
       outcome_of(OutcomeKind::need_log_in, "log-in marker")},
      {"status 209002",
       page("", embedded_data(scope(user_detail(user("jane", R"("a@b.co")"), R"("statusCode":209002)")))),
       outcome_of(OutcomeKind::need_log_in, "status code 209002")},
      {"private",
       page("", embedded_data(scope(user_detail(user("jane", R"("a@b.co")", R"("privateAccount":true)"))))),
       outcome_of(OutcomeKind::need_log_in, "private account")},
      {"bio without an address", page("", embedded_data(scope(user_detail(user("jane", R"("hi")"))))),
       outcome_of(OutcomeKind::no_address, "no address in the bio")},
      {"empty bio", profile_page(R"("")"), outcome_of(OutcomeKind::no_address, "no address in the bio")},
      {"record without a bio", page("", embedded_data(scope(user_detail(R"({"uniqueId":"jane"})")))),
       outcome_of(OutcomeKind::no_address, "no address in the bio")},
      {"a bio that names the security check",
       page("",
            embedded_data(scope(user_detail(user(
                "jane", R"("<title>Security Check</title> id=captcha_container, solve the captcha!")"))))),
       outcome_of(OutcomeKind::no_address, "no address in the bio")},
      {"another account's bio only",
       page("", embedded_data(scope(user_detail(user("other", R"("hi")"), R"("statusCode":10221)")))),
       outcome_of(OutcomeKind::no_address, "no profile record (status code 10221)")},
      {"meta description only", page(R"(<meta name="description" content="Jane's videos">)", ""),
       outcome_of(OutcomeKind::no_address, "no profile data on the page")},
      {"embedded data not JSON", page("", embedded_data("{")),
       outcome_of(OutcomeKind::error_fetching, "embedded data not valid JSON")},

      {"security check", security_check_page(),
       outcome_of(OutcomeKind::error_fetching, "the service showed a security check"), "security check"},
      {"security check title alone", page("<title>Security Check</title>", ""), not_shown},
      {"empty shell", empty_shell_page(), not_shown},
      {"home page document", home_page_document(), not_shown},
      {"status code without a record",
       page("", embedded_data(scope(R"("webapp.user-detail":{"statusCode":10221,"statusMsg":""})"))),
       outcome_of(OutcomeKind::error_fetching, "the page did not show the profile (status code 10221)")},
      {"status code as text",
       page("", embedded_data(scope(R"("webapp.user-detail":{"statusCode":"10221"})"))), not_shown},
      // Repeated member names take the reading in memory, which must say the same.
      {"repeated member names",
       page("", embedded_data(R"({"a":1,"a":2,)" +
                              scope(user_detail(user("x", "1"), R"("statusCode":7)")).substr(1))),
       outcome_of(OutcomeKind::error_fetching, "the page did not show the profile (status code 7)")},
      {"address on a page in place of the profile", security_check_page() + "<p>help@mail.co</p>",
       address_outcome("help@mail.co")},
  };
  for (const auto& item : cases) {
    // Reads the page as a text for "jane", with no site or session, so no retry can hide what a
    // single page gives.
    const ProfileReading reading = detail::read_profile_page(item.page, "jane");
    EXPECT_EQ(reading.outcome, item.expected) << item.name;
    EXPECT_EQ(reading.refusal, item.refusal) << item.name;
  }
}

}  // namespace
}  // namespace pellmoor::discovery
