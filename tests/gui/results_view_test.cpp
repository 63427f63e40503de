#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "creator_list/creator_csv.h"
#include "discovery/discovery_settings.h"
#include "scraper/harlowgate_app.h"
#include "scraper/results_model.h"
#include "scraper/results_panel.h"
#include "support/lookup_gate.h"
#include "window_fixtures.h"

using pellmoor::creator_list::ResultKind;
using pellmoor::scraper::HarlowgateApp;
using pellmoor::scraper::HarlowgateOptions;
using pellmoor::scraper::ResultsFilter;
using pellmoor::scraper::ResultsModel;
using pellmoor::test_support::child;
using pellmoor::test_support::log_text;
using Chip = ResultsFilter::Chip;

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

pellmoor::creator_list::CreatorTable table_of(const QTemporaryDir& folder, const QByteArray& content) {
  return pellmoor::creator_list::load_creator_csv(
      pellmoor::test_support::write_fixture(folder, QStringLiteral("list.csv"), content).toStdString(),
      pellmoor::discovery::PROFILE_URL_PREFIX);
}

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
  QTemporaryDir folder_;
  QString export_choice_;
  QStringList opened_;
  pellmoor::test_support::LookupGate gate_;

  std::unique_ptr<HarlowgateApp> make_window(const QString& csv) {
    HarlowgateOptions options;
    options.pump_interval = std::chrono::milliseconds(5);
    options.update_check_delay = std::chrono::hours(24);
    options.settings_file = folder_.filePath(QStringLiteral("preferences.ini"));
    options.run_lock_folder = folder_.filePath(QStringLiteral("locks")).toStdString();
    options.open_url = [this](const QString& url) { opened_ << url; };
    options.choose_export_file = [this](QWidget*) { return export_choice_; };
    options.choose_csv_file = [csv](QWidget*) { return csv; };
    options.scrape.row_pause = std::chrono::milliseconds(1);
    options.scrape.lookup = [this](std::string_view link, pellmoor::platform::HttpSession&) {
      gate_.pass();
      return pellmoor::discovery::ProfileReading{
          pellmoor::discovery::address_outcome(std::string(link.substr(link.rfind('@') + 1)) + "@found.co"),
          {},
          {}};
    };
    auto window = std::make_unique<HarlowgateApp>(std::move(options));
    window->import_creators_csv();
    return window;
  }

 private slots:
  void counts_filters_search_and_sorting() {
    ResultsModel model;
    model.set_table(table_of(folder_, LIST), "list.csv");
    const auto counts = model.counts();
    QCOMPARE(counts[static_cast<std::size_t>(ResultKind::address)], 2U);
    QCOMPARE(counts[static_cast<std::size_t>(ResultKind::no_address)], 1U);
    QCOMPARE(counts[static_cast<std::size_t>(ResultKind::need_log_in)], 1U);
    QCOMPARE(counts[static_cast<std::size_t>(ResultKind::error)], 1U);
    QCOMPARE(counts[static_cast<std::size_t>(ResultKind::not_looked_up)], 1U);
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
    for (const auto& item : cases) {
      filter.set_chip(item.chip);
      filter.set_search(item.search);
      QCOMPARE(column(filter, ResultsModel::username_column), item.usernames);
    }

    filter.set_chip(Chip::all);
    filter.set_search("");
    filter.sort(ResultsModel::username_column, Qt::AscendingOrder);
    QCOMPARE(column(filter, ResultsModel::username_column),
             QStringList({"ann", "bob", "kim", "lee", "mira", "Zoe"}));
    filter.sort(ResultsModel::row_number_column, Qt::DescendingOrder);
    QCOMPARE(column(filter, ResultsModel::row_number_column).first(), "7");

    // An update in place moves the row between chips and its counts.
    filter.set_chip(Chip::to_do);
    model.update_result(4, "bob@found.co", "");
    QCOMPARE(column(filter, ResultsModel::username_column), QStringList({"ann"}));
    QCOMPARE(model.counts()[static_cast<std::size_t>(ResultKind::address)], 3U);
    QCOMPARE(model.counts()[static_cast<std::size_t>(ResultKind::not_looked_up)], 0U);
  }

  void the_table_follows_a_run_in_place() {
    const QString csv = pellmoor::test_support::write_fixture(folder_, "run.csv", LIST);
    const auto window = make_window(csv);
    const auto release = gate_.opener();
    ResultsModel& model = window->results().model();
    QCOMPARE(model.rowCount(), 6);
    gate_.reset();
    gate_.allow(0);
    QTest::mouseClick(child<QPushButton>(*window, "start_btn"), Qt::LeftButton);
    // Row 5 (an error) is the first looked up: highlighted while it is in work.
    QTRY_VERIFY(model.index(3, 0).data(ResultsModel::ACTIVE_ROLE).toBool());
    gate_.open();
    QTRY_VERIFY(child<QPushButton>(*window, "start_btn")->isEnabled());
    QCOMPARE(
        column(model, ResultsModel::result_column),
        QStringList({"mira@studio.co", "-", "Need Log In", "ann@found.co", "bob@found.co", "zoe@mail.co"}));
    QVERIFY(!model.index(4, 0).data(ResultsModel::ACTIVE_ROLE).toBool());

    // Another file chosen during a run: the run's rows no longer land in the table.
    const QString other = pellmoor::test_support::write_fixture(folder_, "other.csv", "Username\numa\n");
    window->load_selected_csv(other);
    window->ui_queue().put(pellmoor::runs::RowUpdate{csv.toStdString(), 2, true, "x@y.co", "", ""});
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
    window->ui_queue().put(
        pellmoor::runs::RowUpdate{csv.toStdString(), 3, true, "Error Fetching", "", "HTTP 429"});
    window->_process_ui_queue();
    QCOMPARE(model.index(1, ResultsModel::result_column).data(Qt::ToolTipRole).toString(), "HTTP 429");
    QCOMPARE(model.index(1, ResultsModel::details_column).data().toString(), "HTTP 429");
    QCOMPARE(model.index(2, ResultsModel::details_column).data().toString(), "");
    QCOMPARE(model.headerData(ResultsModel::details_column, Qt::Horizontal).toString(), "Details");

    window->results().set_details_shown(true);
    window->load_selected_csv(csv);
    QVERIFY(!table->isColumnHidden(ResultsModel::details_column));
    QCOMPARE(model.index(1, ResultsModel::details_column).data().toString(), "HTTP 429");
    const QString other = pellmoor::test_support::write_fixture(folder_, "other.csv", LIST);
    window->load_selected_csv(other);
    QCOMPARE(model.index(1, ResultsModel::details_column).data().toString(), "");
  }

  void addresses_go_out_by_clipboard_and_export() {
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

    export_choice_ = folder_.filePath("emails.csv");
    QTest::mouseClick(child<QPushButton>(*window, "export_emails_btn"), Qt::LeftButton);
    QFile exported(export_choice_);
    QVERIFY(exported.open(QIODevice::ReadOnly));
    QCOMPARE(exported.readAll(), QByteArray("\xEF\xBB\xBFUsername,Email,Profile Link\r\n") +
                                     "mira,mira@studio.co," + pellmoor::discovery::PROFILE_URL_PREFIX.data() +
                                     "mira\r\nZoe,zoe@mail.co," +
                                     pellmoor::discovery::PROFILE_URL_PREFIX.data() + "Zoe\r\n");
    QVERIFY(log_text(*window).endsWith("[*] Exported 2 e-mails to " + export_choice_ + ".\n"));

    // Never onto the creator CSV itself; a cancelled dialog does nothing.
    const QByteArray before = [&] {
      QFile file(csv);
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    export_choice_ = csv;
    QTest::mouseClick(child<QPushButton>(*window, "export_emails_btn"), Qt::LeftButton);
    QVERIFY(log_text(*window).contains("[!] Could not export the e-mails: "));
    QFile unchanged(csv);
    QVERIFY(unchanged.open(QIODevice::ReadOnly));
    QCOMPARE(unchanged.readAll(), before);
    const QString log_before = log_text(*window);
    export_choice_.clear();
    QTest::mouseClick(child<QPushButton>(*window, "export_emails_btn"), Qt::LeftButton);
    QCOMPARE(log_text(*window), log_before);
  }

  void rows_open_in_the_browser_and_keys_drive_the_run() {
    const QString csv = pellmoor::test_support::write_fixture(folder_, "keys.csv", LIST);
    const auto window = make_window(csv);
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTest::mouseClick(child<QPushButton>(*window, "results_tab"), Qt::LeftButton);
    auto* table = child<QTableView>(*window, "results_table");
    QVERIFY(table->isVisible());
    opened_.clear();
    const QModelIndex second = table->model()->index(1, ResultsModel::username_column);
    const QPoint at = table->visualRect(second).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
    table->setCurrentIndex(table->model()->index(5, 0));
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Return);
    const QString prefix = QString::fromUtf8(pellmoor::discovery::PROFILE_URL_PREFIX.data());
    QCOMPARE(opened_, QStringList({prefix + "kim", prefix + "Zoe"}));

    // Ctrl+Return starts, Escape stops.
    gate_.allow(0);
    const auto release = gate_.opener();
    QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(window->is_running());
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QVERIFY(!child<QPushButton>(*window, "stop_btn")->isEnabled());
    gate_.open();
    QTRY_VERIFY(child<QPushButton>(*window, "start_btn")->isEnabled());
    QVERIFY(!window->is_running());
  }

  void a_file_argument_is_loaded_as_browse_loads_it() {
    const QString csv = pellmoor::test_support::write_fixture(folder_, "argument.csv", LIST);
    HarlowgateApp window;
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
      QVERIFY2(!name.isEmpty() && name.front().isLetter(), qPrintable(button->objectName() + ": " + name));
      QVERIFY2(button->focusPolicy() & Qt::TabFocus, qPrintable(button->objectName()));
    }
    QCOMPARE(child<QPushButton>(*window, "bookmarklet_btn")->accessibleName(), "Bookmarklet setup");
    QVERIFY(child<QWidget>(*window, "log_box")->property("tabChangesFocus").toBool());
    QVERIFY(!child<QTableView>(*window, "results_table")->tabKeyNavigation());
  }
};

QTEST_MAIN(ResultsViewTest)
#include "results_view_test.moc"
