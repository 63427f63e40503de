/*
 * Starts HarlowgateApp windows against a local test site and checks what their update check writes
 * to the activity log and which requests it makes. Tests about timing replace the window's timer
 * with ManualTimers and move the clock by hand; the others use a zero delay and the real event
 * loop. A timer only starts the check and the answer comes over a real connection, so log changes
 * are awaited with a timeout. The site and the timers are declared before the window that uses
 * them, so they outlive it.
 */
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <chrono>

#include "scraper/activity_log_box.h"
#include "scraper/harlowgate_app.h"
#include "support/test_site.h"
#include "window_fixtures.h"

using namespace std::chrono_literals;
using pellmoor::platform::OperatingSystem;
using pellmoor::scraper::ActivityLogBox;
using pellmoor::scraper::HarlowgateApp;
using pellmoor::scraper::HarlowgateOptions;
using pellmoor::test_support::ManualTimers;
using pellmoor::test_support::SiteRequest;
using pellmoor::test_support::SiteResponse;
using pellmoor::test_support::TestSite;

namespace {

constexpr const char* MANIFEST_PATH = "/app-downloads/version.json";

// The URLs of every link range in the log.
QStringList link_targets(const QTextDocument* document) {
  QStringList targets;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      if (format.isAnchor()) targets.append(format.anchorHref());
    }
  }
  return targets;
}

}  // namespace

class UpdateCheckWindowTest : public QObject {
  Q_OBJECT

 private:
  // A window whose update check reads the test site's manifest as a Windows build of `version`.
  static HarlowgateOptions options(const TestSite& site, const std::string& version,
                                   std::chrono::milliseconds delay) {
    HarlowgateOptions result;
    result.app_version = version;
    result.update_check_delay = delay;
    result.update_check.manifest_url = site.url(MANIFEST_PATH);
    result.update_check.downloads_base_url = site.url("/app-downloads/");
    // Fixed, so that the Windows link of the manifest is chosen on whatever system the test runs.
    result.update_check.operating_system = OperatingSystem::windows;
    result.update_check.http.ca_bundle = site.ca_bundle();
    // Keeps a test from opening a browser. A test about opening links puts its own function here.
    result.open_url = [](const QString&) {};
    return result;
  }

  // A manifest of release 1.0.7 with its Windows link.
  static SiteResponse newer_release(const TestSite& site) {
    SiteResponse manifest;
    manifest.content_type = "application/json";
    // No raw string literals in this file: moc cannot read them.
    manifest.body = "{\"version\": \"1.0.7\", \"downloads\": {\"windows\": \"" +
                    site.url("/app-downloads/Morrowline-Windows.zip") + "\"}}";
    return manifest;
  }

  static void serve_newer_release(TestSite& site) { site.on(MANIFEST_PATH, newer_release(site)); }

  static ActivityLogBox* log_box(HarlowgateApp& window) {
    return window.findChild<ActivityLogBox*>(QStringLiteral("log_box"));
  }

 private slots:
  void release_build_shows_the_notice_after_the_delay() {
    TestSite site;
    serve_newer_release(site);
    ManualTimers timers;
    HarlowgateOptions settings = options(site, "1.0.6", 400ms);
    settings.update_check_timer = timers.single_shot();
    HarlowgateApp window(settings);
    const QString link = QString::fromStdString(site.url("/app-downloads/Morrowline-Windows.zip"));
    const QString notice = "\n[Update available] Pellmoor 1.0.7 is available: " + link + "\n";

    // The check starts when its timer fires, and not before.
    timers.advance_to(399ms);
    QCOMPARE(timers.pending(), std::size_t{1});
    QVERIFY(site.requests().empty());
    timers.advance_to(400ms);
    // The manual clock covers the delay alone, so the request itself is awaited in real time.
    QTRY_VERIFY_WITH_TIMEOUT(log_box(window)->toPlainText().endsWith(notice), 10000);
    QCOMPARE(link_targets(log_box(window)->document()), QStringList{link});

    // Once per start: no later check is due.
    QCOMPARE(timers.pending(), std::size_t{0});
    QCOMPARE(site.requests().size(), std::size_t{1});
  }

  // A check that gets no usable answer says why in the log, once.
  void a_failed_check_says_why() {
    TestSite site;
    SiteResponse broken;
    broken.status = 503;
    site.on(MANIFEST_PATH, broken);
    ManualTimers timers;
    HarlowgateOptions settings = options(site, "1.0.6", 400ms);
    settings.update_check_timer = timers.single_shot();
    HarlowgateApp window(settings);
    // Taken before the timer fires, so the comparison below allows exactly one added line.
    const QString before = log_box(window)->toPlainText();

    timers.advance_to(400ms);
    QTRY_VERIFY_WITH_TIMEOUT(log_box(window)->toPlainText() != before, 10000);
    QCOMPARE(log_box(window)->toPlainText(),
             before + "[Update check unavailable] TransportError: HTTP status 503\n");
    QVERIFY(link_targets(log_box(window)->document()).isEmpty());
  }

  void the_update_link_opens_with_the_keyboard() {
    TestSite site;
    serve_newer_release(site);
    HarlowgateOptions settings = options(site, "1.0.6", 0ms);
    QStringList opened;
    settings.open_url = [&opened](const QString& url) { opened << url; };
    HarlowgateApp window(settings);
    const QString link = QString::fromStdString(site.url("/app-downloads/Morrowline-Windows.zip"));
    QTRY_VERIFY_WITH_TIMEOUT(log_box(window)->toPlainText().contains(link), 10000);
    ActivityLogBox* box = log_box(window);
    QTextCursor cursor(box->document());
    // Three characters into the link, so the cursor is inside it and not at its edge, where it
    // could belong to the text before.
    cursor.setPosition(static_cast<int>(box->toPlainText().indexOf(link)) + 3);
    box->setTextCursor(cursor);
    const QString before = box->toPlainText();
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(opened, QStringList{link});
    // Return must open the link without also adding a line break to the log.
    QCOMPARE(box->toPlainText(), before);
  }

  // Closing the window ends a check in progress at once: its thread is the window's.
  void a_window_closed_during_the_check_ends_it_at_once() {
    TestSite site;
    SiteResponse stalled;
    stalled.content_type = "application/json";
    stalled.body = "{}";
    // Much longer than the two seconds allowed below, so a window that waited for the answer would
    // fail the test.
    stalled.delay = 10s;  // the site cuts it short when it stops
    site.on(MANIFEST_PATH, stalled);
    std::chrono::steady_clock::time_point closed;
    {
      HarlowgateApp window(options(site, "1.0.6", 0ms));
      // The request has reached the site, so the check is truly in progress when the window
      // closes.
      QTRY_VERIFY_WITH_TIMEOUT(!site.requests().empty(), 10000);
      // Read just before the window is destroyed at the end of this block, so the time below
      // covers its destructor.
      closed = std::chrono::steady_clock::now();
    }
    QVERIFY(std::chrono::steady_clock::now() - closed < 2s);
  }

  void development_build_makes_no_request() {
    TestSite site;
    serve_newer_release(site);
    ManualTimers timers;
    // A newer release is being served, so only the version text "development" can be what keeps
    // the check from being scheduled.
    HarlowgateOptions settings = options(site, "development", 10ms);
    settings.update_check_timer = timers.single_shot();
    HarlowgateApp window(settings);
    const QString text_before = log_box(window)->toPlainText();

    // No check is scheduled, so none can start however long the window stays.
    QCOMPARE(timers.pending(), std::size_t{0});
    QVERIFY(site.requests().empty());
    QCOMPARE(log_box(window)->toPlainText(), text_before);
  }
};

QTEST_MAIN(UpdateCheckWindowTest)
#include "update_check_test.moc"
