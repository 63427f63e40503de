/*
 * Runs the update check against a local HTTPS site and compares the outcome as text. The fixture
 * serves a manifest, points the settings at the site and turns the resulting report into one line,
 * with an empty list standing for a check that ended silently. Foreground tests call
 * fetch_latest_release() directly, while the last two tests start check_for_updates() and look at
 * the queue its thread reports to. An answer has to be registered before the check that needs it,
 * since the site gives 404 for unknown paths.
 */
#include "updates/update_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_queue.h"
#include "platform/overloaded.h"
#include "support/test_site.h"

namespace pellmoor::updates {
namespace {

using namespace std::chrono_literals;
using platform::OperatingSystem;
using Reports = platform::MessageQueue<UpdateReport>;
using test_support::SiteResponse;
using test_support::TestSite;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// The site looks handlers up by exact path, so the tests register answers under the same text that
// settings() puts into the manifest address.
constexpr const char* MANIFEST_PATH = "/storage/v1/object/public/app-downloads/version.json";
constexpr const char* FOLDER = "/storage/v1/object/public/app-downloads/";

// These expected texts leave out the "log: " that describe() puts in front; the tests add it when
// they compare.
const std::string MISSING =
    "[Update check unavailable] ValidationError: "
    "The update manifest is missing version or download information.";
const std::string NOT_AN_OBJECT =
    "[Update check unavailable] ValidationError: The update manifest must be a JSON object.";
const std::string INVALID_WINDOWS_LINK =
    "[Update check unavailable] ValidationError: The update manifest has an invalid windows download URL.";
const std::string INVALID_MACOS_LINK =
    "[Update check unavailable] ValidationError: The update manifest has an invalid macos download URL.";

// A report as one line: "log: text" or "update_available: version link".
std::string describe(const UpdateReport& report) {
  // The two prefixes keep a log line and a notice apart even if their texts were alike. std::visit
  // needs a case for each kind of report, so a new kind fails to compile here until it is handled.
  return std::visit(platform::Overloaded{[](const platform::LogLine& line) { return "log: " + line.text; },
                                         [](const UpdateNotice& notice) {
                                           return "update_available: " + notice.version + " " +
                                                  notice.download_url;
                                         }},
                    report);
}

// Stops as soon as the queue is empty, so a background check must be joined first or its report
// could be missed.
std::vector<std::string> drain(Reports& queue) {
  std::vector<std::string> messages;
  while (auto report = queue.try_take()) messages.push_back(describe(*report));
  return messages;
}

// Lets a background check hand its report to `queue`.
std::function<void(UpdateReport)> into(Reports& queue) {
  // Holds the queue by reference, so the queue must outlive the thread. The tests declare it
  // before their std::jthread, which is therefore joined first when the scope ends.
  return [&queue](UpdateReport report) { queue.put(std::move(report)); };
}

// The status stays at 200 and there is no delay; a test that needs another status or a stalled
// answer changes the result before registering it.
SiteResponse json(std::string body) {
  SiteResponse response;
  response.content_type = "application/json";
  response.body = std::move(body);
  return response;
}

// GoogleTest builds a new fixture for each test, so every test has its own site and its request
// counts start at zero.
class UpdateCheckTest : public ::testing::Test {
 protected:
  std::string windows_link() const { return site.url(std::string(FOLDER) + "Morrowline-Windows.zip"); }
  std::string macos_link() const { return site.url(std::string(FOLDER) + "Morrowline-Mac.zip"); }

  // A sound manifest of `version` with both systems' links.
  std::string manifest(const std::string& version) const {
    // The JSON is joined from plain text without escaping, so a version holding a quote or a
    // backslash would break the manifest instead of testing the version.
    return R"({"version": ")" + version + R"(", "downloads": {"windows": ")" + windows_link() +
           R"(", "macos": ")" + macos_link() + R"("}, "notes": "Faster lookups"})";
  }

  UpdateCheckSettings settings(OperatingSystem system = OperatingSystem::windows,
                               std::string app_version = "1.0.6") const {
    UpdateCheckSettings result;
    result.manifest_url = site.url(MANIFEST_PATH);
    result.downloads_base_url = site.url(FOLDER);
    result.app_version = std::move(app_version);
    result.operating_system = system;
    // The site's certificate comes from the test CA, so without this bundle the check would end in
    // a TransportError before reading any manifest.
    result.http.ca_bundle = site.ca_bundle();
    return result;
  }

  // Serves `body` as the manifest and runs one check in the foreground.
  std::vector<std::string> check(const std::string& body, const UpdateCheckSettings& check_settings) {
    // Each call replaces the answer registered before, which lets a loop serve one body after
    // another. A test that sets up its own status, redirect or delay must use the other overload,
    // or this line would overwrite it.
    site.on(MANIFEST_PATH, json(body));
    return check(check_settings);
  }

  std::vector<std::string> check(const UpdateCheckSettings& check_settings) {
    const std::optional<UpdateReport> report = fetch_latest_release(check_settings);
    // No report becomes an empty list, so IsEmpty() means that the check had nothing to say, not
    // even a failure.
    if (!report) return {};
    return {describe(*report)};
  }

  TestSite site;
};

TEST_F(UpdateCheckTest, ShowsOnlyAStrictlyNewerReleaseVersion) {
  // The notice shows the manifest's text as it is, "v" included.
  for (const std::string version : {"1.0.7", "v1.0.7", "1.0.10", "1.1"}) {
    EXPECT_THAT(check(manifest(version), settings()),
                ElementsAre("update_available: " + version + " " + windows_link()));
  }
  // Not newer, or not a release version: nothing at all, not even a failure line.
  for (const std::string version : {"1.0.6", "1.0.6.0", "1.0.5", "1.0.7-beta", "1.0.7 ", "V1.0.7", ""}) {
    // The empty version is still a text, so the manifest has the right shape and is passed over
    // silently instead of giving the MISSING line.
    EXPECT_THAT(check(manifest(version), settings()), IsEmpty()) << '"' << version << '"';
  }

  // A build stamp that is no release version never shows a notice, but the manifest is still verified.
  EXPECT_THAT(check(manifest("9.0"), settings(OperatingSystem::windows, "1.0.6-rc")), IsEmpty());
  EXPECT_THAT(check("[]", settings(OperatingSystem::windows, "1.0.6-rc")),
              ElementsAre("log: " + NOT_AN_OBJECT));
}

TEST_F(UpdateCheckTest, ReportsAManifestOfTheWrongShape) {
  const std::string links = R"({"windows": ")" + windows_link() + R"("})";
  // Each object here has a single flaw. Either the version is a number, absent or spelt with a
  // capital while the link is sound, or downloads is absent, null or an array while the version is
  // sound. A line other than the expected one therefore points to one rule.
  const struct {
    std::string body;
    std::string line;
  } cases[] = {
      {"[]", NOT_AN_OBJECT},
      {R"("1.0.7")", NOT_AN_OBJECT},
      {"null", NOT_AN_OBJECT},
      {R"({"version": 1.07, "downloads": )" + links + "}", MISSING},
      {R"({"version": "1.0.7"})", MISSING},
      {R"({"version": "1.0.7", "downloads": null})", MISSING},
      {R"({"version": "1.0.7", "downloads": [")" + windows_link() + R"("]})", MISSING},
      {R"({"downloads": )" + links + "}", MISSING},
      {R"({"Version": "1.0.7", "downloads": )" + links + "}", MISSING},
  };
  for (const auto& [body, line] : cases)
    EXPECT_THAT(check(body, settings()), ElementsAre("log: " + line)) << body;
}

TEST_F(UpdateCheckTest, ReportsABodyThatIsNotJsonWithTheParsersMessage) {
  for (const std::string body :
       {"<html>Service unavailable</html>", R"({"version": "1.0.7",})", "", "{} {}"}) {
    const auto messages = check(body, settings());
    // ASSERT leaves the test when the count is wrong, which keeps messages[0] from reading an
    // empty vector.
    ASSERT_EQ(messages.size(), 1U) << body;
    EXPECT_THAT(messages[0], StartsWith("log: [Update check unavailable] DecodingError: "));
    EXPECT_THAT(messages[0], ::testing::HasSubstr("parse error")) << body;
  }

  // An unclosed string as long as the body: the parser quotes it, the log line stays short.
  auto messages = check("\"" + std::string(100'000, 'a'), settings());
  ASSERT_EQ(messages.size(), 1U);
  // The limit counts bytes and includes the "log: " prefix, against a body of more than 100,000
  // bytes. The ellipsis expected next shows that the text was cut.
  EXPECT_LT(messages[0].size(), 500U);
  EXPECT_THAT(messages[0], ::testing::EndsWith("\u2026"));

  // What the parser quotes of a body reaches the log without its control characters.
  messages = check(
      "\"\xC2\x9B"
      "31mRED\x1b]2;x",
      settings());
  // The body's literal is split after \x9B because a hex escape takes in all hex digits that
  // follow, so the "31" would have become part of it. Finding "31mRED" in the line proves that the
  // body was quoted, so the missing control character was really removed and not just left out
  // with the whole quote.
  ASSERT_EQ(messages.size(), 1U);
  EXPECT_THAT(messages[0], ::testing::HasSubstr("31mRED"));
  EXPECT_THAT(messages[0], ::testing::Not(::testing::HasSubstr("\xC2\x9B")));

  // A number beyond the range of a double cannot be read either, wherever it stands.
  messages = check(R"({"version": "1.0.7", "size": 1)" + std::string(100'000, '0') + "}", settings());
  // The number is a 1 followed by 100,000 zeros, while a double ends near 1.8e308. The JSON is
  // well formed, so the message speaks of an overflow, yet the failure is still a DecodingError.
  ASSERT_EQ(messages.size(), 1U);
  EXPECT_THAT(messages[0], StartsWith("log: [Update check unavailable] DecodingError: "));
  EXPECT_THAT(messages[0], ::testing::HasSubstr("number overflow"));
  EXPECT_LT(messages[0].size(), 500U);
}

TEST_F(UpdateCheckTest, AcceptsOnlyTheExactLinkForThisSystem) {
  const std::string folder = site.url(FOLDER);
  const std::string wrong_links[] = {
      "http" + windows_link().substr(5),  // scheme
      folder + "morrowline-windows.zip",  // letter case
      site.url("/STORAGE/v1/object/public/app-downloads/Morrowline-Windows.zip"),
      windows_link() + "?download=1",  // a query
      windows_link() + "#latest",
      folder + "Morrowline-Mac.zip",            // another system's archive
      folder + "Morrowline-Windows-1.0.7.zip",  // another name
      " " + windows_link(),
  };
  for (const std::string& link : wrong_links) {
    // The version is newer than the build's 1.0.6, so the link is the one thing that can keep a
    // notice from appearing.
    const std::string body = R"({"version": "1.0.7", "downloads": {"windows": ")" + link + R"("}})";
    EXPECT_THAT(check(body, settings()), ElementsAre("log: " + INVALID_WINDOWS_LINK)) << link;
  }

  // A missing or non-text link is wrong too, and the link is verified before the versions.
  for (const std::string& downloads : {std::string("{}"), std::string(R"({"windows": null})"),
                                       R"({"Windows": ")" + windows_link() + R"("})"}) {
    // This version equals the build's. If the versions were compared first, the check would end
    // silently and the wrong link would go unreported.
    const std::string body = R"({"version": "1.0.6", "downloads": )" + downloads + "}";
    EXPECT_THAT(check(body, settings()), ElementsAre("log: " + INVALID_WINDOWS_LINK)) << downloads;
  }
}

TEST_F(UpdateCheckTest, EachSystemReadsOnlyItsOwnLink) {
  // The macos link here is deliberately wrong. The same body must give a notice on Windows and a
  // failure on macOS, which shows that a bad link for one system does not spoil the update for
  // another.
  const std::string only_windows = R"({"version": "1.0.7", "downloads": {"windows": ")" + windows_link() +
                                   R"(", "macos": "https://example.invalid/x.zip"}})";
  const std::string only_macos = R"({"version": "1.0.7", "downloads": {"macos": ")" + macos_link() + R"("}})";

  EXPECT_THAT(check(only_windows, settings(OperatingSystem::windows)),
              ElementsAre("update_available: 1.0.7 " + windows_link()));
  EXPECT_THAT(check(only_windows, settings(OperatingSystem::macos)),
              ElementsAre("log: " + INVALID_MACOS_LINK));
  EXPECT_THAT(check(only_macos, settings(OperatingSystem::macos)),
              ElementsAre("update_available: 1.0.7 " + macos_link()));

  // Other systems have no archive: a sound manifest ends silently, a broken one is still reported.
  EXPECT_THAT(check(only_macos, settings(OperatingSystem::other)), IsEmpty());
  // An empty downloads object still has the right shape, and with no link to look for there is
  // nothing to report. Leaving downloads out altogether, as below, is a fault on any system.
  EXPECT_THAT(check(R"({"version": "1.0.7", "downloads": {}})", settings(OperatingSystem::other)), IsEmpty());
  EXPECT_THAT(check("[]", settings(OperatingSystem::other)), ElementsAre("log: " + NOT_AN_OBJECT));
  EXPECT_THAT(check(R"({"version": "1.0.7"})", settings(OperatingSystem::other)),
              ElementsAre("log: " + MISSING));
}

TEST_F(UpdateCheckTest, ReportsTransportFailures) {
  for (const int status : {404, 403, 500, 503}) {
    SiteResponse failure = json(manifest("1.0.7"));  // a sound body does not save a failed status
    failure.status = status;
    site.on(MANIFEST_PATH, failure);
    EXPECT_THAT(
        check(settings()),
        ElementsAre("log: [Update check unavailable] TransportError: HTTP status " + std::to_string(status)));
  }

  UpdateCheckSettings closed = settings();
  {
    // The address has to be taken while this site exists. Its destructor stops the server at the
    // end of the block, so the check then meets a port where this site no longer listens.
    const TestSite gone;
    closed.manifest_url = gone.url(MANIFEST_PATH);
  }
  auto messages = check(closed);
  ASSERT_EQ(messages.size(), 1U);
  EXPECT_THAT(messages[0], StartsWith("log: [Update check unavailable] TransportError: "));

  UpdateCheckSettings untrusted = settings();
  untrusted.http.ca_bundle.clear();  // the system's store does not hold the test CA
  messages = check(untrusted);
  ASSERT_EQ(messages.size(), 1U);
  EXPECT_THAT(messages[0], StartsWith("log: [Update check unavailable] TransportError: "));

  // One byte over the limit must fail as a TransportError. Spaces alone are not JSON either, so a
  // DecodingError here would mean that the oversized body had reached the parser.
  site.on(MANIFEST_PATH, json(std::string(MAX_MANIFEST_BYTES + 1, ' ')));
  EXPECT_THAT(check(settings()), ElementsAre("log: [Update check unavailable] TransportError: The response "
                                             "body exceeds " +
                                             std::to_string(MAX_MANIFEST_BYTES) + " bytes"));
}

TEST_F(UpdateCheckTest, FollowsRedirectsWithOneRequestOfDefaultHeaders) {
  site.on(MANIFEST_PATH, SiteResponse::redirect(site.url("/moved/version.json"), 301));
  site.on("/moved/version.json", json(manifest("1.0.7")));

  // The redirect moves the manifest only: the download link is still accepted under the original
  // downloads folder.
  EXPECT_THAT(check(settings()), ElementsAre("update_available: 1.0.7 " + windows_link()));
  const auto requests = site.requests();
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(requests[1].path, "/moved/version.json");
  EXPECT_EQ(requests[0].header("User-Agent"), platform::DEFAULT_USER_AGENT);
  // header() returns an optional, so this demands that the header is absent, not merely empty.
  EXPECT_FALSE(requests[0].header("Cookie"));
}

// The manifest names the download links, so it is read over https alone: a
// plain http address, given or redirected to, is refused for its scheme.
TEST_F(UpdateCheckTest, StaysOnHttpsThroughRedirects) {
  const std::string plain = "http://127.0.0.1:" + std::to_string(site.port()) + "/plain/version.json";
  site.on(MANIFEST_PATH, SiteResponse::redirect(plain, 301));
  UpdateCheckSettings given_plain = settings();
  given_plain.manifest_url = plain;
  // The first item starts at the https address and is redirected to the plain one; the second is
  // given the plain address from the start.
  for (const UpdateCheckSettings& item : {settings(), given_plain}) {
    const auto messages = check(item);
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_THAT(messages[0], StartsWith("log: [Update check unavailable] TransportError: "));
    // The quoted scheme is what proves the reason. The plain address uses the port of the TLS
    // server, where a plain request would also fail, so the TransportError prefix alone could not
    // tell a refusal from a failed attempt.
    EXPECT_THAT(messages[0], HasSubstr("\"http\""));
  }
  // The single request is the first item's https fetch, which was answered with the redirect.
  EXPECT_EQ(site.requests().size(), 1U);
}

TEST_F(UpdateCheckTest, BoundsTheNestingOfTheManifest) {
  // nested(3) gives "[[[]]]", so the argument is the number of levels it adds.
  const auto nested = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  // The manifest object is the first level.
  const std::string deepest = R"({"version": "1.0.7", "extra": )" + nested(MAX_MANIFEST_DEPTH - 1) +
                              R"(, "downloads": {"windows": ")" + windows_link() + R"("}})";
  // The surrounding object counts as one level, so MAX_MANIFEST_DEPTH - 1 arrays above reach the
  // limit exactly and MAX_MANIFEST_DEPTH arrays here pass it by one.
  const std::string too_deep = R"({"version": "1.0.7", "extra": )" + nested(MAX_MANIFEST_DEPTH) +
                               R"(, "downloads": {"windows": ")" + windows_link() + R"("}})";

  EXPECT_THAT(check(deepest, settings()), ElementsAre("update_available: 1.0.7 " + windows_link()));
  const std::string too_deep_line =
      "log: [Update check unavailable] ValidationError: The update manifest is nested more than " +
      std::to_string(MAX_MANIFEST_DEPTH) + " levels deep.";
  EXPECT_THAT(check(too_deep, settings()), ElementsAre(too_deep_line));
  // This body is exactly as long as the size limit allows and none of its brackets is closed.
  // Expecting the nesting line means that the depth limit must take effect before the missing
  // brackets are reported as a parse error.
  EXPECT_THAT(check(std::string(MAX_MANIFEST_BYTES, '['), settings()), ElementsAre(too_deep_line));
}

TEST_F(UpdateCheckTest, BackgroundCheckStartsOnlyForReleaseBuilds) {
  site.on(MANIFEST_PATH, json(manifest("1.0.7")));
  Reports queue;

  // A thread that is not joinable means that no check was started, so the site and the queue can
  // be looked at right away without waiting.
  EXPECT_FALSE(check_for_updates(into(queue), settings(OperatingSystem::windows, "development")).joinable());
  EXPECT_THAT(site.requests(), IsEmpty());
  EXPECT_FALSE(queue.try_take());

  // The local name hides the fixture's check() for the rest of this test.
  std::jthread check = check_for_updates(into(queue), settings(OperatingSystem::windows, "1.0.6"));
  ASSERT_TRUE(check.joinable());
  // The join guarantees that the report is on the queue before drain() looks.
  check.join();
  EXPECT_THAT(drain(queue), ElementsAre("update_available: 1.0.7 " + windows_link()));
  EXPECT_EQ(site.requests().size(), 1U);
}

// The window that started a check may close before the answer comes: letting
// the thread go ends the check at once, with nothing put on the queue.
TEST_F(UpdateCheckTest, BackgroundCheckEndsAtOnceWhenItsOwnerLetsItGo) {
  SiteResponse stalled = json(manifest("1.0.7"));
  stalled.delay = 10s;  // the site cuts it short when it stops
  site.on(MANIFEST_PATH, stalled);
  Reports queue;
  std::jthread check = check_for_updates(into(queue), settings(OperatingSystem::windows, "1.0.6"));
  // The site records a request before it begins the delay, so once one appears the check is known
  // to be waiting for its answer. The loop gives up after about 10 seconds of sleeping, and the
  // assertion below then fails.
  for (auto waited = 0ms; site.requests().empty() && waited < 10s; waited += 10ms)
    std::this_thread::sleep_for(10ms);
  ASSERT_EQ(site.requests().size(), 1U);

  const auto start = std::chrono::steady_clock::now();
  // Assigning an empty std::jthread requests a stop on the running one and joins it, so the
  // measured time is how long the check takes to give up. The 2 second bound lies well below the
  // 10 second delay, so waiting for the full answer would fail.
  check = {};
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  // The thread has already been joined, so an empty queue is final and no late report can follow.
  EXPECT_FALSE(queue.try_take());
}

}  // namespace
}  // namespace pellmoor::updates
