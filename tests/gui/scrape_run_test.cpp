/*
 * Drives whole HarlowgateApp windows through runs by clicking their buttons, then compares
 * widgets, log text and the saved list with exact expectations. Most tests build the window with
 * make_window, whose lookup makes no web request and first passes a gate, so a test can hold a run
 * at a chosen row, look at the window and let the run go on. The callbacks given to the window
 * read choice_, on_lookup_ and bio_link_ when they are called, so a test may set these after the
 * window exists. A run goes on beside the event loop, so its later states are awaited with the
 * QTRY macros.
 */
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "creator_list/run_lock.h"
#include "discovery/discovery_settings.h"
#include "discovery/profile_pages.h"
#include "scraper/activity_log_box.h"
#include "scraper/harlowgate_app.h"
#include "scraper/results_model.h"
#include "scraper/results_panel.h"
#include "support/lookup_gate.h"
#include "support/stored_outcome.h"
#include "support/test_site.h"
#include "window_fixtures.h"

using pellmoor::scraper::HarlowgateApp;
using pellmoor::scraper::HarlowgateOptions;
using pellmoor::test_support::child;
using pellmoor::test_support::log_text;

class ScrapeRunTest : public QObject {
  Q_OBJECT

 private:
  // One test object serves all the slots, so they share this folder, and each fixture file in it
  // has a name of its own.
  QTemporaryDir folder_;
  // Read by the file chooser callback at the moment of an import, in place of a dialog that would
  // wait for a user.
  QString choice_;
  // Holds lookups back. Its arrival count runs on over several runs within one test, until init
  // resets it.
  pellmoor::test_support::LookupGate gate_;
  // Called within a lookup once the gate has let it through. Tests set it only while no run is
  // active, because the run reads it.
  std::function<void()> on_lookup_;
  std::string bio_link_;  // what the lookup gives as the link in bio of a profile without an address

  // The window and a test that takes a RunLock itself must name the same folder, or the two would
  // not meet on one lock.
  std::filesystem::path lock_folder() const {
    return folder_.filePath(QStringLiteral("locks")).toStdString();
  }

  QString write_file(const QString& name, const QByteArray& content) {
    return pellmoor::test_support::write_fixture(folder_, name, content);
  }

  // The options are taken by value, so a test can start two windows from one set. The fields set
  // below override the caller's; others, such as settings_file, are kept.
  std::unique_ptr<HarlowgateApp> make_window(HarlowgateOptions options = {}) {
    // Far longer than a test runs, so no update check adds lines to a log that is compared
    // exactly.
    options.update_check_delay = std::chrono::hours(24);
    options.choose_csv_file = [this](QWidget*) { return choice_; };
    options.scrape.row_pause = std::chrono::milliseconds(1);
    options.run_lock_folder = lock_folder();
    options.scrape.lookup = [this](std::string_view link, pellmoor::platform::HttpSession&) {
      // The gate comes first, so a change made by on_lookup_ cannot happen before the test lets
      // the lookup through.
      gate_.pass();
      if (on_lookup_) on_lookup_();
      const std::string name(link.substr(link.rfind('@') + 1));
      return pellmoor::discovery::ProfileReading{
          pellmoor::test_support::outcome_stored_as(name.starts_with("mail") ? name + "@mail.co"
                                                    : name == "locked"       ? std::string("Need Log In")
                                                                             : "-"),
          bio_link_,
          {}};
    };
    return std::make_unique<HarlowgateApp>(std::move(options));
  }

  // Start enabled, Stop enabled, status text.
  static std::tuple<bool, bool, QString> controls(HarlowgateApp& window) {
    // One tuple lets a single comparison cover both buttons and the status, so a half-changed
    // window cannot match.
    return {child<QPushButton>(window, "start_btn")->isEnabled(),
            child<QPushButton>(window, "stop_btn")->isEnabled(),
            child<QLabel>(window, "status_label")->text()};
  }

  void choose(HarlowgateApp& window, const QString& path) {
    // Must be set before the import, which asks the callback for the path.
    choice_ = path;
    window.import_creators_csv();
  }

 private slots:
  void init() {
    // Runs before each slot. A failed comparison leaves its slot early, and on_lookup_ may then
    // still refer to local variables of that slot, so it has to be cleared here and not at the end
    // of a test.
    gate_.reset();
    on_lookup_ = nullptr;
    bio_link_.clear();
  }
  void refused_starts_change_nothing() {
    const auto window = make_window();
    // Declared after the window and so destroyed before it, also when a failed check returns
    // early.
    const auto release = gate_.opener();
    // Each refusal adds its one line and leaves the window Ready.
    const auto press_start = [&](const QString& start, const QString& end) {
      child<QLineEdit>(*window, "start_row_entry")->setText(start);
      child<QLineEdit>(*window, "end_row_entry")->setText(end);
      // The log keeps the lines of earlier refusals, so only the text added after this point is
      // returned for comparison.
      const QString before = log_text(*window);
      QTest::mouseClick(child<QPushButton>(*window, "start_btn"), Qt::LeftButton);
      const bool ready = controls(*window) == std::make_tuple(true, false, QStringLiteral("READY"));
      // A window in the wrong state adds a marker to the text, so the one comparison at the call
      // fails for a wrong line and for a wrong state alike.
      return log_text(*window).mid(before.size()) + (ready && !window->is_running() ? "" : "(not ready)");
    };
    QCOMPARE(press_start("2", ""), "[!] Choose a valid CSV file first.\n");

    // This list has no rows, yet the bad numbers below are reported first: the row numbers are
    // checked before the rows.
    choose(*window, write_file("header_only.csv", "Username\n"));
    QCOMPARE(press_start("letters", ""), "[!] Start Row must be a number (e.g. 2).\n");
    QCOMPARE(press_start("2", "x"), "[!] End Row must be a number or left blank for all.\n");
    // A blank Start Row still counts as a row after 1, so an End Row of 1 lies before it.
    QCOMPARE(press_start("", "1"), "[!] End Row must be greater than or equal to Start Row.\n");
    QCOMPARE(press_start("2", ""), "[!] The selected CSV has no creator rows.\n");

    choose(*window, write_file("gone.csv", "Username\nmira\n"));
    // The import succeeded, so this shows that Start looks at the file again and does not rely on
    // the earlier load.
    QVERIFY(QFile::remove(folder_.filePath("gone.csv")));
    QCOMPARE(press_start("2", ""), "[!] Choose a valid CSV file first.\n");

    // Another window or the command line is running on this file.
    const QString busy = write_file("busy.csv", "Username\nmira\n");
    choose(*window, busy);
    {
      // Takes the lock as another run would, with the same path and lock folder as the window. It
      // is held to the end of this block only.
      const auto other_run = pellmoor::creator_list::RunLock::try_acquire(busy.toStdString(), lock_folder());
      QVERIFY(other_run);
      QCOMPARE(press_start("2", ""), "[!] Another run is already working on this CSV.\n");
    }
    // None of the refusals got as far as a lookup.
    QCOMPARE(gate_.arrived(), 0);
  }

  void buttons_and_status_follow_a_run_through_stop() {
    const auto window = make_window();
    const auto release = gate_.opener();
    choose(*window, write_file("creators.csv", "Username\na\nb\nc\n"));
    // Lets no lookup through, so the run stays in its first row while the buttons are checked.
    gate_.allow(0);
    QTest::mouseClick(child<QPushButton>(*window, "start_btn"), Qt::LeftButton);
    // Compared without waiting: the click itself switches the buttons and the status, before the
    // run reports anything.
    QCOMPARE(controls(*window), std::make_tuple(false, true, QStringLiteral("SCRAPING")));
    QVERIFY(window->is_running());
    // The lookup must have begun before Stop is pressed. Otherwise the run might end with no row
    // finished, and the texts below would differ.
    QTRY_COMPARE(gate_.arrived(), 1);

    QTest::mouseClick(child<QPushButton>(*window, "stop_btn"), Qt::LeftButton);
    QCOMPARE(controls(*window), std::make_tuple(false, false, QStringLiteral("STOPPING")));
    // The run is still active: it finishes its row first.
    QVERIFY(window->is_running());
    QTRY_VERIFY(log_text(*window).endsWith("[*] Stopping scraper... Finishing current row.\n"));

    gate_.open();
    QTRY_COMPARE(controls(*window), std::make_tuple(true, false, QStringLiteral("READY")));
    QVERIFY(!window->is_running());
    // Rows b and c were never looked up, although the open gate would have let them through.
    QCOMPARE(gate_.arrived(), 1);
    // The header is row 1, so a, b and c are rows 2, 3 and 4. Finishing row 2 leaves rows 3 and 4,
    // hence 2 rows left.
    QVERIFY(
        log_text(*window).endsWith(" -> Result saved: -\n[*] Scraping stopped.\n"
                                   "[*] Stopped before row 3: 2 rows of the range are left. Press Start to "
                                   "carry on.\n\n"
                                   "[\u2714] Finished processing the selected CSV rows!\n"));

    // A second Start resumes: the first row is final now.
    QTest::mouseClick(child<QPushButton>(*window, "start_btn"), Qt::LeftButton);
    // The click has already set SCRAPING, so this cannot match the READY left by the first run.
    QTRY_COMPARE(controls(*window), std::make_tuple(true, false, QStringLiteral("READY")));
    // One lookup from the first run plus rows 3 and 4. Row 2 adds none, since its stored "-"
    // counts as a result.
    QCOMPARE(gate_.arrived(), 3);
    QVERIFY(log_text(*window).contains("Row 2: Already processed (-), skipping.\n"));
  }

  // Keyboard focus follows the run's buttons: from Start to Stop, and back to
  // Start when the run has ended, never on to an unrelated control.
  void focus_moves_between_start_and_stop() {
    const auto window = make_window();
    const auto release = gate_.opener();
    window->show();
    // Qt reports a focus widget only while one of the application's windows is active.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    choose(*window, write_file("focus.csv", "Username\na\nb\n"));
    auto* start = child<QPushButton>(*window, "start_btn");
    auto* stop = child<QPushButton>(*window, "stop_btn");
    // With the lookup held, the run cannot end and disable Stop before the focus has been
    // compared.
    gate_.allow(0);
    start->setFocus();
    QTest::keyClick(start, Qt::Key_Space);
    QVERIFY(window->is_running());
    QCOMPARE(QApplication::focusWidget(), stop);
    QTest::keyClick(stop, Qt::Key_Space);
    // Both buttons are disabled now, and Qt passes the focus of a widget that gets disabled to the
    // next one in the tab order unless the window prevents it.
    QVERIFY(QApplication::focusWidget() != child<QPushButton>(*window, "bookmarklet_btn"));
    gate_.open();
    QTRY_VERIFY(start->isEnabled());
    QCOMPARE(QApplication::focusWidget(), start);

    // A run that ends by itself while Stop has the focus hands it back too.
    start->setFocus();
    // The gate is open by now, so this run skips the finished row a, looks up b and ends without
    // Stop.
    QTest::keyClick(start, Qt::Key_Space);
    QCOMPARE(QApplication::focusWidget(), stop);
    QTRY_VERIFY(start->isEnabled());
    QCOMPARE(QApplication::focusWidget(), start);
  }

  // A change made elsewhere during a run stops it unsaved; the window then
  // shows the file as that change left it.
  void the_list_is_shown_anew_after_a_change_stops_the_run() {
    const auto window = make_window();
    const auto release = gate_.opener();
    // Both names begin with mail, so the first lookup gives an address that the run has to save.
    const QString csv = write_file("changed.csv", "Username\nmail1\nmail2\n");
    choose(*window, csv);
    // The file is closed when the lambda returns, so the added rows are on disk before the run
    // tries to save the row. Each lookup would append again.
    on_lookup_ = [&csv] {
      QFile file(csv);
      if (file.open(QIODevice::Append)) file.write("mail3\nmail4\nmail5\n");
    };
    QTest::mouseClick(child<QPushButton>(*window, "start_btn"), Qt::LeftButton);
    QTRY_COMPARE(child<QLabel>(*window, "status_label")->text(), "READY");
    QVERIFY(log_text(*window).contains("[!] The CSV was changed by another program during the run."));
    QVERIFY(child<QLabel>(*window, "file_detail_label")->text().startsWith("5 creator rows loaded"));
    // Two rows plus the three appended once. A second lookup would have made it eight.
    QCOMPARE(window->results().model().rowCount(), 5);
  }

  void link_in_bio_option_is_remembered_and_reaches_the_run() {
    pellmoor::test_support::TestSite site;
    // The lambda is called on the spot, so the site gets a finished response. The address has a
    // subject after it, which must not end up in the saved result.
    site.on("/links", [] {
      pellmoor::test_support::SiteResponse page;
      page.body = R"(<a href="mailto:mira@studio.co?subject=Hi">Email me</a>)";
      return page;
    }());
    bio_link_ = site.url("/links");
    HarlowgateOptions options;
    // Both windows use this file, which is how the choice outlives the first one.
    options.settings_file = folder_.filePath("preferences.ini");
    // Lets the run's own requests accept the certificate of the test site.
    options.scrape.http.ca_bundle = site.ca_bundle();
    options.scrape.bio_link.request.public_addresses_only = false;
    {
      const auto window = make_window(options);
      const auto release = gate_.opener();
      auto* check = child<QCheckBox>(*window, "bio_link_check");
      QCOMPARE(check->text(), "Also check the link in bio");
      QVERIFY(!check->isChecked());
      check->setChecked(true);

      const QString csv = write_file("linked.csv", "Username\nmira\n");
      choose(*window, csv);
      // Keeps the run active long enough to see that the option cannot be changed during it.
      gate_.allow(0);
      QTest::mouseClick(child<QPushButton>(*window, "start_btn"), Qt::LeftButton);
      QVERIFY(!check->isEnabled());
      gate_.open();
      QTRY_VERIFY(check->isEnabled());
      QVERIFY(
          log_text(*window).contains("    checking link in bio: 127.0.0.1/links\n"
                                     " -> Result saved: mira@studio.co\n"));
      QFile saved(csv);
      QVERIFY(saved.open(QIODevice::ReadOnly));
      // The whole file is compared byte for byte: a byte order mark first, CRLF line ends, and the
      // added columns in this order, although the list was written with a single column and LF.
      QCOMPARE(saved.readAll(),
               QByteArray("\xEF\xBB\xBFUsername,Profile_URL,Email Scraping,Bio Link,Email Source\r\n"
                          "mira,") +
                   QByteArray::fromStdString(std::string(pellmoor::discovery::PROFILE_URL_PREFIX)) +
                   "mira,mira@studio.co," + QByteArray::fromStdString(bio_link_) + ",bio link\r\n");
    }
    // The next launch starts with the box as it was left.
    const auto window = make_window(options);
    QVERIFY(child<QCheckBox>(*window, "bio_link_check")->isChecked());
  }

  void progress_line_follows_the_run() {
    const auto window = make_window();
    const auto release = gate_.opener();
    // A child of a hidden window counts as not visible, so without this the checks for hidden
    // widgets would prove nothing.
    window->show();
    auto* bar = child<QProgressBar>(*window, "progress_bar");
    auto* line = child<QLabel>(*window, "progress_label");
    QVERIFY(!bar->isVisible());
    QVERIFY(!line->isVisible());

    choose(*window,
           write_file("progress.csv", "Username,Email\nmail1\ndone,x@mail.co\nlocked\nmail2\nplain\n"));
    // Holds the run before its first result, so the line of zeros can be compared exactly.
    gate_.allow(0);
    QTest::mouseClick(child<QPushButton>(*window, "start_btn"), Qt::LeftButton);
    QTRY_VERIFY(line->isVisible());
    QVERIFY(bar->isVisible());
    QCOMPARE(line->text(),
             "0 of 5 rows done \u00B7 row 2 next \u00B7 0 emails \u00B7 0 need log in \u00B7 0 errors");
    QCOMPARE(bar->value(), 0);

    // Row 3 is skipped: the estimate waits for the second lookup, row 4.
    gate_.open();
    QTRY_COMPARE(child<QLabel>(*window, "status_label")->text(), "READY");
    // Five rows are done, but the address already stored in row 3 is not counted: the two emails
    // are mail1 and mail2. The time taken varies, so only the start of the line is compared.
    QVERIFY(line->text().startsWith(
        "5 of 5 rows done \u00B7 2 emails \u00B7 1 need log in \u00B7 0 errors \u00B7 done in "));
    QCOMPARE(bar->value(), bar->maximum());

    // Another list loaded: the last run's figures are not its own.
    choose(*window, write_file("next.csv", "Username\nmira\n"));
    QVERIFY(!bar->isVisible());
    QVERIFY(!line->isVisible());
  }

  // Built without make_window, since the window's real lookup has to fetch and read the pages
  // here.
  void progress_of_a_run_against_the_local_site() {
    using pellmoor::discovery::test_pages::page;
    using pellmoor::discovery::test_pages::profile_page;
    pellmoor::test_support::TestSite site;
    const auto html = [](std::string body, int status) {
      pellmoor::test_support::SiteResponse response;
      response.status = status;
      response.body = std::move(body);
      return response;
    };
    site.on("/@mira", html(profile_page(R"("mira (at) studio (dot) io")", "mira"), 200));
    site.on("/@kim", html(profile_page(R"("no address here")", "kim"), 200));
    site.on("/@lee", html(page("", "<a data-e2e='share-list-blocked-login-button'>"), 200));
    site.on("/@gone", html("gone", 404));
    site.on("/@shell", html(pellmoor::discovery::test_pages::empty_shell_page(), 200));
    HarlowgateOptions options;
    options.update_check_delay = std::chrono::hours(24);
    options.choose_csv_file = [this](QWidget*) { return choice_; };
    options.scrape.row_pause = std::chrono::milliseconds(1);
    options.scrape.http.ca_bundle = site.ca_bundle();
    // Sends profile requests to the test site. The links in the list below begin with the same
    // prefix.
    options.scrape.profile_lookup.profile_url_prefix = site.url("/@");
    // A short wait keeps a retried page from slowing the test.
    options.scrape.profile_lookup.retry_wait = std::chrono::milliseconds(10);
    options.run_lock_folder = lock_folder();
    // The site is declared earlier and so outlives the window that sends requests to it.
    HarlowgateApp window(std::move(options));
    window.show();

    QByteArray content = "Link\n";
    for (const char* name : {"mira", "kim", "lee", "gone", "shell"})
      content += QByteArray::fromStdString(site.url("/@") + name) + "\n";
    choose(window, write_file("site.csv", content));
    QTest::mouseClick(child<QPushButton>(window, "start_btn"), Qt::LeftButton);
    QTRY_COMPARE(child<QLabel>(window, "status_label")->text(), "READY");
    auto* line = child<QLabel>(window, "progress_label");
    // mira gives the email, lee the login wall, gone and shell the two errors. kim has no address
    // and appears only among the finished rows.
    QVERIFY2(line->text().startsWith(
                 "5 of 5 rows done \u00B7 1 email \u00B7 1 need log in \u00B7 2 errors \u00B7 done in "),
             qPrintable(line->text()));
    // A page that never showed the creator says so beside its error.
    const auto& model = window.results().model();
    // Model rows count from 0, so index 4 is the fifth page, the empty shell.
    QCOMPARE(model.index(4, pellmoor::scraper::ResultsModel::result_column).data().toString(),
             "Error Fetching");
    QCOMPARE(model.index(4, pellmoor::scraper::ResultsModel::details_column).data().toString(),
             "the page did not show the profile");
    QVERIFY(line->isVisible());
    QCOMPARE(child<QProgressBar>(window, "progress_bar")->value(),
             child<QProgressBar>(window, "progress_bar")->maximum());
    QVERIFY(log_text(window).contains(" -> Result saved: mira@studio.io\n"));
  }

  void estimate_appears_after_two_lookups_and_skips_skipped_rows() {
    const auto window = make_window();
    const auto release = gate_.opener();
    auto* line = child<QLabel>(*window, "progress_label");
    choose(*window, write_file("estimate.csv", "Username,Email\nmail1\ndone,x@mail.co\nmail2\nmail3\n"));
    // Lets one lookup through: row 2 finishes, row 3 is skipped because it has an address, and row
    // 4 waits at the gate.
    gate_.allow(1);
    QTest::mouseClick(child<QPushButton>(*window, "start_btn"), Qt::LeftButton);
    // One lookup done and one row skipped: no estimate yet.
    QTRY_COMPARE(line->text(),
                 "2 of 4 rows done \u00B7 row 4 next \u00B7 1 email \u00B7 0 need log in \u00B7 0 errors");
    // The number is a total and not an addition: row 4 may pass now, and row 5 is held.
    gate_.allow(2);
    // The text after the last separator is the estimate, whose figure depends on timing, so only
    // its place and its ending are checked.
    QTRY_VERIFY2(line->text().startsWith("3 of 4 rows done \u00B7 row 5 next \u00B7 2 emails \u00B7 0 need "
                                         "log in \u00B7 0 errors \u00B7 "),
                 qPrintable(line->text()));
    QVERIFY(line->text().endsWith(" left"));
    gate_.open();
    QTRY_COMPARE(child<QLabel>(*window, "status_label")->text(), "READY");
    QVERIFY(line->text().contains(" \u00B7 done in "));
  }

  void final_line_after_a_stopped_and_a_failed_run() {
    const auto window = make_window();
    const auto release = gate_.opener();
    auto* line = child<QLabel>(*window, "progress_label");
    choose(*window, write_file("stop.csv", "Username\na\nb\nc\n"));
    gate_.allow(0);
    QTest::mouseClick(child<QPushButton>(*window, "start_btn"), Qt::LeftButton);
    // Stopping before the lookup has begun could leave no row done instead of one.
    QTRY_COMPARE(gate_.arrived(), 1);
    QTest::mouseClick(child<QPushButton>(*window, "stop_btn"), Qt::LeftButton);
    gate_.open();
    QTRY_COMPARE(child<QLabel>(*window, "status_label")->text(), "READY");
    QVERIFY2(line->text().startsWith(
                 "1 of 3 rows done \u00B7 0 emails \u00B7 0 need log in \u00B7 0 errors \u00B7 stopped "
                 "after "),
             qPrintable(line->text()));

    // The list's folder vanishes during the lookup, so its save fails.
    QTemporaryDir doomed;
    // Not in the shared folder, since the whole folder is removed during the run.
    const QString path = doomed.filePath("fail.csv");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("Username\nmail1\n") > 0);
    // Closing flushes the content to disk before the import reads it.
    file.close();
    choose(*window, path);
    // Runs once the lookup has passed the gate, so the list loads normally and the address of
    // mail1 then has nowhere to be saved.
    on_lookup_ = [&doomed] { doomed.remove(); };
    QTest::mouseClick(child<QPushButton>(*window, "start_btn"), Qt::LeftButton);
    QTRY_COMPARE(child<QLabel>(*window, "status_label")->text(), "READY");
    // The row was looked up but not saved, so it counts neither as done nor as an email.
    QVERIFY2(line->text().startsWith(
                 "0 of 1 row done \u00B7 0 emails \u00B7 0 need log in \u00B7 0 errors \u00B7 failed after "),
             qPrintable(line->text()));
    QVERIFY(log_text(*window).contains("[Error during CSV scraping] IoError"));
  }
};

// Supplies main with a QApplication. The class is declared in a source file, so the output of moc
// has to be included below it.
QTEST_MAIN(ScrapeRunTest)
#include "scrape_run_test.moc"
