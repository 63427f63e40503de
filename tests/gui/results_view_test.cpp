/*
 * Checks the results table at two levels: the model and its filter alone, fed from a parsed list,
 * and the whole window, driven by clicks, keys and messages put on its queue. Window tests write a
 * creator CSV into a temporary folder and build the window through one helper, which replaces
 * dialogs, browser and profile lookup with callbacks into the test object. The tests then compare
 * table cells, chip texts, log lines and exported bytes. The folder, the export answer, the opened
 * links and the lookup gate are members shared by all tests, so a test sets the ones it relies on
 * before it acts.
 */
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "creator_list/creator_csv.h"
#include "creator_list/progress.h"
#include "discovery/discovery_settings.h"
#include "scraper/harlowgate_app.h"
#include "scraper/results_model.h"
#include "scraper/results_panel.h"
#include "scraper/widgets.h"
#include "support/lookup_gate.h"
#include "window_fixtures.h"

using pellmoor::scraper::Chip;
using pellmoor::scraper::HarlowgateApp;
using pellmoor::scraper::HarlowgateOptions;
using pellmoor::scraper::ResultsFilter;
using pellmoor::scraper::ResultsModel;
using pellmoor::test_support::child;
using pellmoor::test_support::log_text;

namespace {

// Rows 2 to 7: an address, "-", "Need Log In", an error, nothing yet, a second address.
constexpr char LIST[] =
    "Username,Email Scraping\n"
    "mira,mira@studio.co\n"
    "kim,-\n"
    "lee,Need Log In\n"
    "ann,Error Fetching\n"
    "bob,\n"
    "Zoe, zoe@mail.co \n";

// Goes through a real file, so the model tests get the same parsing as a loaded list. The file
// name is fixed: a second call in the same folder writes to the same path, and just the returned
// table tells the two lists apart.
pellmoor::creator_list::CreatorTable table_of(const QTemporaryDir& folder, const QByteArray& content) {
  return pellmoor::creator_list::load_creator_csv(
      pellmoor::test_support::write_fixture(folder, QStringLiteral("list.csv"), content).toStdString(),
      pellmoor::discovery::PROFILE_URL_PREFIX);
}

// Reads through the abstract interface, so it serves both the model and the filter on top of it.
// Given the filter, it lists the rows that pass, in their sorted order, which lets one comparison
// check content, filtering and order together.
QStringList column(const QAbstractItemModel& model, int column_number) {
  QStringList values;
  for (int row = 0; row < model.rowCount(); ++row)
    values << model.index(row, column_number).data().toString();
  return values;
}

}  // namespace

class ResultsViewTest : public QObject {
  Q_OBJECT

 private:
  // Created once with the test object and removed with it, so fixtures of different tests sit side
  // by side here. A name used twice, such as other.csv, is written anew by each test that needs
  // it.
  QTemporaryDir folder_;
  QString export_choice_;
  // Links the window asked to open, in order; nothing reaches a real browser.
  QStringList opened_;
  pellmoor::test_support::LookupGate gate_;

  // Builds a window that has already loaded the given CSV. Options from the caller survive only
  // where this function doesn't set them itself: list_reload_delay gets through, while an own
  // open_url or row_pause would be overwritten.
  std::unique_ptr<HarlowgateApp> make_window(const QString& csv, HarlowgateOptions options = {}) {
    // A day is far longer than a test runs, so no update check falls due in the middle of one.
    options.update_check_delay = std::chrono::hours(24);
    options.settings_file = folder_.filePath(QStringLiteral("preferences.ini"));
    options.run_lock_folder = folder_.filePath(QStringLiteral("locks")).toStdString();
    options.open_url = [this](const QString& url) { opened_ << url; };
    options.choose_export_file = [this](QWidget*) { return export_choice_; };
    // Captures the path by value, because the callback is kept in the options and can be called
    // after this function's reference parameter has gone.
    options.choose_csv_file = [csv](QWidget*) { return csv; };
    options.scrape.row_pause = std::chrono::milliseconds(1);
    options.scrape.lookup = [this](std::string_view link, pellmoor::platform::HttpSession&) {
      // Passed before the answer is made, so a test can hold a row in work and look at the window
      // meanwhile.
      gate_.pass();
      return pellmoor::discovery::ProfileReading{
          pellmoor::discovery::address_outcome(std::string(link.substr(link.rfind('@') + 1)) + "@found.co"),
          {},
          {}};
    };
    auto window = std::make_unique<HarlowgateApp>(std::move(options));
    // Takes the Browse route: the window asks choose_csv_file, gets the path captured above and
    // loads it.
    window->import_creators_csv();
    return window;
  }

 private slots:
  void counts_filters_search_and_sorting() {
    ResultsModel model;
    model.set_table(table_of(folder_, LIST), "list.csv");
    // The chips don't split the list into separate parts. Ann's error counts under errors and
    // under to do, since a run tries it again, while kim's "-" counts under no chip but all. That
    // 2 + 1 + 1 + 2 also makes 6 is chance.
    QCOMPARE(model.chip_count(Chip::all), 6U);
    QCOMPARE(model.chip_count(Chip::emails), 2U);
    QCOMPARE(model.chip_count(Chip::need_log_in), 1U);
    QCOMPARE(model.chip_count(Chip::errors), 1U);
    QCOMPARE(model.chip_count(Chip::to_do), 2U);
    QCOMPARE(model.chip_count(Chip::no_link), 0U);
    QCOMPARE(column(model, ResultsModel::row_number_column), QStringList({"2", "3", "4", "5", "6", "7"}));
    QCOMPARE(model.index(5, ResultsModel::result_column).data().toString(), "zoe@mail.co");

    ResultsFilter filter;
    filter.setSourceModel(&model);
    const struct {
      Chip chip;
      QString search;
      QStringList usernames;
    } cases[] = {
        {Chip::all, "", {"mira", "kim", "lee", "ann", "bob", "Zoe"}},
        {Chip::emails, "", {"mira", "Zoe"}},
        {Chip::need_log_in, "", {"lee"}},
        {Chip::errors, "", {"ann"}},
        {Chip::to_do, "", {"ann", "bob"}},
        {Chip::all, "MAIL.CO", {"Zoe"}},           // the address
        {Chip::all, "i", {"mira", "kim", "Zoe"}},  // usernames and addresses, not other results
        {Chip::emails, "kim", {}},
    };
    // One filter object serves all cases, so chip and search are both set each time; otherwise the
    // previous case's value would still narrow the rows.
    for (const auto& item : cases) {
      filter.set_chip(item.chip);
      filter.set_search(item.search);
      QCOMPARE(column(filter, ResultsModel::username_column), item.usernames);
    }

    filter.set_chip(Chip::all);
    filter.set_search("");
    // Names sort without regard to case: by character code "Zoe" would come first, since 'Z' is
    // 0x5A and 'a' is 0x61.
    filter.sort(ResultsModel::username_column, Qt::AscendingOrder);
    QCOMPARE(column(filter, ResultsModel::username_column),
             QStringList({"ann", "bob", "kim", "lee", "mira", "Zoe"}));
    filter.sort(ResultsModel::row_number_column, Qt::DescendingOrder);
    QCOMPARE(column(filter, ResultsModel::row_number_column).first(), "7");

    // An update in place moves the row between chips and its counts.
    filter.set_chip(Chip::to_do);
    // The index counts from 0 and the file's rows from 2, so 4 is row 6, bob. His address takes
    // him out of to do (2 to 1) and into e-mails (2 to 3), and the filter drops him without being
    // set again.
    model.update_result(4, "bob@found.co", "");
    QCOMPARE(column(filter, ResultsModel::username_column), QStringList({"ann"}));
    QCOMPARE(model.chip_count(Chip::emails), 3U);
    QCOMPARE(model.chip_count(Chip::to_do), 1U);
  }

  // A row without a link is no run's to do: it is counted as status counts it
  // and shown as "No link". Results sort by kind, then by text.
  void rows_without_a_link_and_sorting_by_result() {
    ResultsModel model;
    // Row 5 has an address but no link, so it counts both as an e-mail and as without a link. The
    // rows to do are 2, still empty, and 4, an error; row 3 is empty too but has no link to look
    // up.
    model.set_table(table_of(folder_,
                             "Link,Email Scraping\n"
                             "https://x.test/@b,\n"
                             ",\n"
                             "https://x.test/@a,Error Fetching\n"
                             ", x@y.co\n"
                             "https://x.test/@c,-\n"
                             "https://x.test/@d,Need Log In\n"
                             "https://x.test/@e,b@mail.co\n"
                             "https://x.test/@f,A@mail.co\n"),
                    "links.csv");
    // The expected counts for to do and no link come from the function that counts progress, run
    // on the model's own table, so the chips are held to the same rule.
    const pellmoor::creator_list::RowProgress status =
        pellmoor::creator_list::count_row_progress(model.table());
    const struct {
      Chip chip;
      std::size_t count;
    } counts[] = {{Chip::all, 8},    {Chip::emails, 3},           {Chip::need_log_in, 1},
                  {Chip::errors, 1}, {Chip::to_do, status.to_do}, {Chip::no_link, status.without_link}};
    for (const auto& [chip, count] : counts) QCOMPARE(model.chip_count(chip), count);
    // Fixed numbers as well, so that the chips and the progress count cannot agree on a wrong
    // value unnoticed.
    QCOMPARE(status.to_do, 2U);
    QCOMPARE(status.without_link, 2U);
    QCOMPARE(pellmoor::scraper::pending_text(model.standing(0)), "To do");
    QCOMPARE(pellmoor::scraper::pending_text(model.standing(1)), "No link");

    ResultsFilter filter;
    filter.setSourceModel(&model);
    filter.set_chip(Chip::no_link);
    QCOMPARE(column(filter, ResultsModel::row_number_column), QStringList({"3", "5"}));
    filter.set_chip(Chip::all);
    filter.sort(ResultsModel::result_column, Qt::AscendingOrder);
    // Addresses, "-", "Need Log In", errors, to do, no link.
    QCOMPARE(column(filter, ResultsModel::row_number_column),
             QStringList({"9", "8", "5", "6", "7", "4", "2", "3"}));
  }

  void the_table_follows_a_run_in_place() {
    const QString csv = pellmoor::test_support::write_fixture(folder_, "run.csv", LIST);
    const auto window = make_window(csv);
    // Declared after the window and so destroyed before it, also when a failed check returns from
    // the middle of the test.
    const auto release = gate_.opener();
    ResultsModel& model = window->results().model();
    QCOMPARE(model.rowCount(), 6);
    // The gate is set before the click, because a lookup may begin as soon as the run does and
    // would otherwise slip through before the highlight is checked.
    gate_.reset();
    gate_.allow(0);
    QTest::mouseClick(child<QPushButton>(*window, "start_btn"), Qt::LeftButton);
    // Row 5 (an error) is the first looked up: highlighted while it is in work.
    QTRY_VERIFY(model.index(3, 0).data(ResultsModel::ACTIVE_ROLE).toBool());
    // Lets the held lookup answer. The Start button becoming enabled again is the sign that the
    // run is over and the results can be compared.
    gate_.open();
    QTRY_VERIFY(child<QPushButton>(*window, "start_btn")->isEnabled());
    QCOMPARE(
        column(model, ResultsModel::result_column),
        QStringList({"mira@studio.co", "-", "Need Log In", "ann@found.co", "bob@found.co", "zoe@mail.co"}));
    // Index 4 is bob, the last row looked up; the highlight must not stay behind once the run has
    // ended.
    QVERIFY(!model.index(4, 0).data(ResultsModel::ACTIVE_ROLE).toBool());

    // Another file chosen during a run: the run's rows no longer land in the table.
    const QString other = pellmoor::test_support::write_fixture(folder_, "other.csv", "Username\numa\n");
    window->load_selected_csv(other);
    // Row 2 exists in both files, so the row number alone would put this address beside uma. The
    // path in the update is what marks it as belonging to the earlier file.
    window->ui_queue().put(pellmoor::runs::RowUpdate{csv.toStdString(), 2, true, "x@y.co", "", "", ""});
    window->_process_ui_queue();
    QCOMPARE(column(model, ResultsModel::result_column), QStringList({""}));
  }

  // Why a row ended as it did: the result's tooltip, and the Details column
  // that the header's menu shows; kept while the same file is shown again.
  void reasons_show_as_tooltip_and_details() {
    const QString csv = pellmoor::test_support::write_fixture(folder_, "why.csv", LIST);
    const auto window = make_window(csv);
    ResultsModel& model = window->results().model();
    auto* table = child<QTableView>(*window, "results_table");
    QVERIFY(table->isColumnHidden(ResultsModel::details_column));
    // Updates carry the file's row number: row 3 is kim, at index 1. Lee at index 2 got no reason,
    // and the Details cell there has to stay empty.
    window->ui_queue().put(
        pellmoor::runs::RowUpdate{csv.toStdString(), 3, true, "Error Fetching", "", "HTTP 429", ""});
    window->_process_ui_queue();
    QCOMPARE(model.index(1, ResultsModel::result_column).data(Qt::ToolTipRole).toString(), "HTTP 429");
    QCOMPARE(model.index(1, ResultsModel::details_column).data().toString(), "HTTP 429");
    QCOMPARE(model.index(2, ResultsModel::details_column).data().toString(), "");
    QCOMPARE(model.headerData(ResultsModel::details_column, Qt::Horizontal).toString(), "Details");

    window->results().set_details_shown(true);
    // The reason came by the queue and was not in the fixture, so reading the file again could not
    // bring it back; it has to be carried over the reload.
    window->load_selected_csv(csv);
    QVERIFY(!table->isColumnHidden(ResultsModel::details_column));
    QCOMPARE(model.index(1, ResultsModel::details_column).data().toString(), "HTTP 429");
    // The same content under another name: the path alone decides that the old reasons go.
    const QString other = pellmoor::test_support::write_fixture(folder_, "other.csv", LIST);
    window->load_selected_csv(other);
    QCOMPARE(model.index(1, ResultsModel::details_column).data().toString(), "");
  }

  void addresses_go_out_by_clipboard_and_export() {
    // The added row repeats mira's address in other letter case. Copy and export both treat it as
    // a duplicate and keep the first spelling, hence 2 e-mails and not 3.
    const QString csv =
        pellmoor::test_support::write_fixture(folder_, "out.csv", QByteArray(LIST) + "dup,MIRA@studio.co\n");
    const auto window = make_window(csv);
    QTest::mouseClick(child<QPushButton>(*window, "copy_emails_btn"), Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), "mira@studio.co\nzoe@mail.co\n");
    QVERIFY(log_text(*window).endsWith("[*] Copied 2 e-mails to the clipboard.\n"));
    // Only the rows shown.
    child<QLineEdit>(*window, "results_search")->setText("zoe");
    QTest::mouseClick(child<QPushButton>(*window, "copy_emails_btn"), Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), "zoe@mail.co\n");
    QVERIFY(log_text(*window).endsWith("[*] Copied 1 e-mail to the clipboard.\n"));

    // The search still says "zoe", yet both addresses are expected in the file: Export takes the
    // whole list, where Copy takes the rows shown.
    export_choice_ = folder_.filePath("emails.csv");
    QTest::mouseClick(child<QPushButton>(*window, "export_emails_btn"), Qt::LeftButton);
    QFile exported(export_choice_);
    QVERIFY(exported.open(QIODevice::ReadOnly));
    // Compared byte for byte: a UTF-8 byte order mark, CRLF line ends, trimmed addresses, and
    // links built from the prefix and the username, as this list has no link column.
    QCOMPARE(exported.readAll(), QByteArray("\xEF\xBB\xBFUsername,Email,Profile Link\r\n") +
                                     "mira,mira@studio.co," + pellmoor::discovery::PROFILE_URL_PREFIX.data() +
                                     "mira\r\nZoe,zoe@mail.co," +
                                     pellmoor::discovery::PROFILE_URL_PREFIX.data() + "Zoe\r\n");
    QVERIFY(log_text(*window).endsWith("[*] Exported 2 e-mails to " + export_choice_ + ".\n"));

    // Never onto the creator CSV itself; a cancelled dialog does nothing.
    const QByteArray before = [&] {
      // The file lives only inside this lambda, so it is closed again before the export is tried
      // on the same path.
      QFile file(csv);
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    export_choice_ = csv;
    QTest::mouseClick(child<QPushButton>(*window, "export_emails_btn"), Qt::LeftButton);
    QVERIFY(log_text(*window).contains("[!] Could not export the e-mails: "));
    QFile unchanged(csv);
    QVERIFY(unchanged.open(QIODevice::ReadOnly));
    QCOMPARE(unchanged.readAll(), before);
    // Taken after the refusal was logged, so any line added by the cancelled export would show as
    // a difference.
    const QString log_before = log_text(*window);
    export_choice_.clear();
    QTest::mouseClick(child<QPushButton>(*window, "export_emails_btn"), Qt::LeftButton);
    QCOMPARE(log_text(*window), log_before);
  }

  // While the window is idle, another program's saves reach the table, its
  // chips, the count under the path and the shown count within a second,
  // whether it replaces the file or writes into it; Copy and Export then act
  // on those same rows.
  void the_table_follows_changes_made_elsewhere() {
    const QString csv =
        pellmoor::test_support::write_fixture(folder_, "elsewhere.csv", "Username,Email\nmira,m@a.co\n");
    const auto window = make_window(csv);
    // Gathers the four places that must agree into one list, so a single comparison waits for them
    // all. The file detail is cut at the first double space, leaving just the row count.
    const auto shown = [&] {
      return QStringList{
          child<QPushButton>(*window, "chip_1")->text(), child<QPushButton>(*window, "chip_4")->text(),
          child<QLabel>(*window, "results_shown")->text(),
          child<QLabel>(*window, "file_detail_label")->text().section(QStringLiteral("  "), 0, 0)};
    };
    QCOMPARE(shown(), QStringList({"E-mails  1", "To do  0", "1 shown", "1 creator row loaded"}));
    const struct {
      bool in_place;
      QByteArray content;
      QStringList expected;
    } saves[] = {
        {false,
         "Username,Email\nmira,m@a.co\nkim,k@a.co\nlee,\n",
         {"E-mails  2", "To do  1", "3 shown", "3 creator rows loaded"}},
        // The watch survives a replace: the next one is seen too.
        {false,
         "Username,Email\nmira,m@a.co\nkim,k@a.co\nlee,l@a.co\nann,\n",
         {"E-mails  3", "To do  1", "4 shown", "4 creator rows loaded"}},
        {true,
         "Username,Email\nmira,m@a.co\nkim,k@a.co\nlee,l@a.co\nann,a@a.co\n",
         {"E-mails  4", "To do  0", "4 shown", "4 creator rows loaded"}},
    };
    // The saves build on each other: each expected list differs from the one before, so a stale
    // display cannot pass for an updated one.
    for (const auto& save : saves) {
      if (save.in_place) {
        // The file object ends with this block, which flushes and closes it before the wait below
        // starts.
        QFile file(csv);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(save.content) > 0);
      } else {
        // Writes a temporary file and renames it over the CSV on commit, so the path then leads to
        // a different file than the one watched before.
        QSaveFile file(csv);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(save.content) > 0 && file.commit());
      }
      QTRY_COMPARE_WITH_TIMEOUT(shown(), save.expected, 1000);
    }
    QTest::mouseClick(child<QPushButton>(*window, "copy_emails_btn"), Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), "m@a.co\nk@a.co\nl@a.co\na@a.co\n");
    export_choice_ = folder_.filePath("elsewhere_emails.csv");
    QTest::mouseClick(child<QPushButton>(*window, "export_emails_btn"), Qt::LeftButton);
    QVERIFY(log_text(*window).endsWith("[*] Copied 4 e-mails to the clipboard.\n[*] Exported 4 e-mails to " +
                                       export_choice_ + ".\n"));
  }

  // Start shows the file as the run will read it, before any watch has told:
  // the chips of a list that the command line finished meanwhile.
  void start_shows_the_file_the_run_reads() {
    const QString csv =
        pellmoor::test_support::write_fixture(folder_, "finished.csv", "Username,Email\nmira,\nkim,\n");
    HarlowgateOptions options;
    // Puts the reload after an outside change an hour off, so the new counts can only come from
    // the click on Start.
    options.list_reload_delay = std::chrono::hours(1);
    const auto window = make_window(csv, std::move(options));
    QCOMPARE(child<QPushButton>(*window, "chip_4")->text(), "To do  2");
    QFile file(csv);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
            file.write("Username,Email\nmira,m@a.co\nkim,-\nlee,Need Log In\n") > 0);
    // Closing flushes the buffered text; without it Start might read an empty or partial file.
    file.close();
    QTest::mouseClick(child<QPushButton>(*window, "start_btn"), Qt::LeftButton);
    // Compared at once, with no waiting: the file has to be read again and the chips refreshed
    // within the click itself.
    QCOMPARE(child<QPushButton>(*window, "chip_1")->text(), "E-mails  1");
    QCOMPARE(child<QPushButton>(*window, "chip_4")->text(), "To do  0");
    QVERIFY(child<QLabel>(*window, "file_detail_label")->text().startsWith("3 creator rows loaded"));
    // All three rows already have a final result, so the run only skips them and ends without a
    // lookup.
    QTRY_VERIFY(child<QPushButton>(*window, "start_btn")->isEnabled());
    QVERIFY(log_text(*window).contains("Row 4: Already processed (Need Log In), skipping.\n"));
  }

  // A refused action's line shows above the table on the Results page, as it
  // does in the log; on the log's page, the log is where it shows.
  void refusals_show_on_the_results_page() {
    const QString csv = pellmoor::test_support::write_fixture(folder_, "refused.csv", LIST);
    // The length is given because the content holds zero bytes; taken as a plain C string it would
    // end after five bytes.
    const QString spreadsheet = pellmoor::test_support::write_fixture(
        folder_, "creators.xlsx", QByteArray("PK\x03\x04\x14\x00\x06\x00", 8));
    const auto window = make_window(csv);
    // isVisible() is true only when the parents are shown too, so without this the notice checks
    // could not tell a hidden strip from a hidden window.
    window->show();
    auto* notice = child<QWidget>(*window, "results_notice");
    auto* notice_text = child<QLabel>(*window, "results_notice_text");
    // Trimmed first, as the log ends with line breaks and the last section would otherwise be
    // empty.
    const auto last_line = [&] { return log_text(*window).trimmed().section('\n', -1); };
    QTest::mouseClick(child<QPushButton>(*window, "results_tab"), Qt::LeftButton);
    QVERIFY(!notice->isVisible());

    window->load_selected_csv(spreadsheet);
    QVERIFY(notice->isVisible());
    QVERIFY(last_line().startsWith("[!] Could not open this CSV: "));
    QCOMPARE(notice_text->text(), last_line());
    QTest::mouseClick(child<QPushButton>(*window, "results_notice_dismiss"), Qt::LeftButton);
    QVERIFY(!notice->isVisible());

    export_choice_ = csv;
    QTest::mouseClick(child<QPushButton>(*window, "export_emails_btn"), Qt::LeftButton);
    QVERIFY(notice->isVisible());
    QVERIFY(last_line().startsWith("[!] Could not export the e-mails: "));
    QCOMPARE(notice_text->text(), last_line());
    // The next action that succeeds takes it away.
    window->load_selected_csv(csv);
    QVERIFY(!notice->isVisible());

    // With the log in front, a refusal neither switches the page nor leaves a notice waiting:
    // going back to Results afterwards shows none.
    QTest::mouseClick(child<QPushButton>(*window, "log_tab"), Qt::LeftButton);
    window->load_selected_csv(spreadsheet);
    QVERIFY(child<QWidget>(*window, "log_box")->isVisible());
    QVERIFY(last_line().startsWith("[!] Could not open this CSV: "));
    QTest::mouseClick(child<QPushButton>(*window, "results_tab"), Qt::LeftButton);
    QVERIFY(!notice->isVisible());
  }

  // At the default size and beside the Source column, the Result column holds
  // its longest address whole while the link keeps room for its two ends; a
  // wider window gives the rest to the link, and a longer result saved later
  // widens the column.
  void columns_fit_their_values_at_the_default_size() {
    const QString csv = pellmoor::test_support::write_fixture(
        folder_, "sources.csv",
        "Username,Email Scraping,Bio Link,Email Source\n"
        "glowwithmira,mira.glow@example.net,,bio\n"
        "petsofpaloma,Paloma@PetsOfPaloma.com,https://links.test/paloma,contact page\n"
        "kim,-,,\n"
        "lee,,,\n" +
            QByteArray("filler,,,\n").repeated(8));
    const auto window = make_window(csv);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(window->size(), QSize(1100, 620));
    QTest::mouseClick(child<QPushButton>(*window, "results_tab"), Qt::LeftButton);
    auto* table = child<QTableView>(*window, "results_table");
    const auto width = [&](int column) { return table->columnWidth(column); };
    // The width an address needs in the Result column: its text in the font used here plus 26
    // pixels. A column at least this wide shows the address without eliding it.
    const auto pill = [](const QString& address) {
      return QFontMetrics(pellmoor::scraper::ui_font(11, true)).horizontalAdvance(address) + 26;
    };
    // Hidden columns count as 0. When the sum equals the viewport's width, the columns fill the
    // table with neither a gap nor anything to scroll sideways.
    const auto all_columns = [&] {
      int sum = 0;
      for (int column = 0; column < table->model()->columnCount(); ++column)
        sum += table->isColumnHidden(column) ? 0 : width(column);
      return sum;
    };
    QVERIFY(!table->isColumnHidden(ResultsModel::source_column));
    QVERIFY(width(ResultsModel::result_column) >= pill("Paloma@PetsOfPaloma.com"));
    QVERIFY(width(ResultsModel::link_column) >= 40);
    QCOMPARE(all_columns(), table->viewport()->width());
    QCOMPARE(table->textElideMode(), Qt::ElideMiddle);

    const int result_before = width(ResultsModel::result_column);
    const int link_before = width(ResultsModel::link_column);
    window->resize(1400, 620);
    // Waits, since the new size reaches the table through events. All 300 extra pixels are for
    // columns other than Result, whose width must not change.
    QTRY_VERIFY(width(ResultsModel::link_column) > link_before);
    QCOMPARE(width(ResultsModel::result_column), result_before);

    // Index 3 is lee, who had no result. The checks follow at once, so the column has to widen in
    // answer to the model's change, not at the next resize.
    window->results().model().update_result(3, "collaborations.lee@studio-of-lee.example", "bio");
    QVERIFY(width(ResultsModel::result_column) >= pill("collaborations.lee@studio-of-lee.example"));
    QCOMPARE(all_columns(), table->viewport()->width());
    // The Details column, shown from the header's menu, takes its room from the others.
    window->results().set_details_shown(true);
    QCOMPARE(all_columns(), table->viewport()->width());
    QVERIFY(width(ResultsModel::link_column) >= 40);
  }

  void rows_open_in_the_browser_and_keys_drive_the_run() {
    const QString csv = pellmoor::test_support::write_fixture(folder_, "keys.csv", LIST);
    const auto window = make_window(csv);
    window->show();
    // Keyboard focus needs an active window; being merely exposed is not enough for the key
    // presses below.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTest::mouseClick(child<QPushButton>(*window, "results_tab"), Qt::LeftButton);
    auto* table = child<QTableView>(*window, "results_table");
    QVERIFY(table->isVisible());
    opened_.clear();
    const QModelIndex second = table->model()->index(1, ResultsModel::username_column);
    // visualRect() gives viewport coordinates, so the clicks go to the viewport and not to the
    // table around it.
    const QPoint at = table->visualRect(second).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
    table->setCurrentIndex(table->model()->index(5, 0));
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Return);
    const QString prefix = QString::fromUtf8(pellmoor::discovery::PROFILE_URL_PREFIX.data());
    // One entry for kim after a click and a double-click shows that the two together open the link
    // just once; Return on the last row adds Zoe.
    QCOMPARE(opened_, QStringList({prefix + "kim", prefix + "Zoe"}));

    // Ctrl+Return starts, Escape stops.
    gate_.allow(0);
    const auto release = gate_.opener();
    // Sent to the window, not to a button, so it is the shortcut that is tested. The closed gate
    // keeps the run going long enough for is_running() to be checked.
    QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(window->is_running());
    QTest::keyClick(window.get(), Qt::Key_Escape);
    // Stop is disabled as soon as it is asked for, but the run ends only once the gate opens and
    // the held lookup can return.
    QVERIFY(!child<QPushButton>(*window, "stop_btn")->isEnabled());
    gate_.open();
    QTRY_VERIFY(child<QPushButton>(*window, "start_btn")->isEnabled());
    QVERIFY(!window->is_running());
  }

  void a_file_argument_is_loaded_as_browse_loads_it() {
    const QString csv = pellmoor::test_support::write_fixture(folder_, "argument.csv", LIST);
    HarlowgateApp window;
    // An empty argument list must leave the window without a file; the same call with a path then
    // loads it.
    window.open_command_line_file({});
    QVERIFY(!window.csv_file_path());
    window.open_command_line_file({csv});
    QCOMPARE(QString::fromStdString(window.csv_file_path()->string()), csv);
    QCOMPARE(window.results().model().rowCount(), 6);
    QVERIFY(log_text(window).contains("[*] Loaded 6 creator rows from argument.csv."));
  }

  void every_button_is_named_and_reachable_with_tab() {
    const auto window = make_window(pellmoor::test_support::write_fixture(folder_, "tab.csv", LIST));
    for (const QPushButton* button : window->findChildren<QPushButton*>()) {
      const QString name = button->accessibleName().isEmpty() ? button->text() : button->accessibleName();
      // The name must begin with a letter, so a button showing just a symbol needs an accessible
      // name of its own. The emptiness test stands first because front() may not be called on an
      // empty string.
      QVERIFY2(!name.isEmpty() && name.front().isLetter(), qPrintable(button->objectName() + ": " + name));
      QVERIFY2(button->focusPolicy() & Qt::TabFocus, qPrintable(button->objectName()));
    }
    QCOMPARE(child<QPushButton>(*window, "bookmarklet_btn")->accessibleName(), "Bookmarklet setup");
    // Tab has to move on from the log and from the table; if either kept the key for itself,
    // keyboard users could not get past it.
    QVERIFY(child<QWidget>(*window, "log_box")->property("tabChangesFocus").toBool());
    QVERIFY(!child<QTableView>(*window, "results_table")->tabKeyNavigation());
  }
};

// Creates the application and a single test object, then runs the slots in the order they are
// declared; that is why members keep their values from one test to the next.
QTEST_MAIN(ResultsViewTest)
#include "results_view_test.moc"
