#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <mutex>
#include <set>

#include "creator_list/run_lock.h"
#include "scraper/harlowgate_app.h"
#include "scraper/results_model.h"
#include "scraper/results_panel.h"
#include "support/lookup_gate.h"
#include "support/stored_outcome.h"
#include "window_fixtures.h"

using pellmoor::discovery::DomainCheck;
using pellmoor::discovery::DomainVerdict;
using pellmoor::scraper::Chip;
using pellmoor::scraper::DomainMark;
using pellmoor::scraper::HarlowgateApp;
using pellmoor::scraper::HarlowgateOptions;
using pellmoor::scraper::ResultsModel;
using pellmoor::test_support::child;
using pellmoor::test_support::log_text;

namespace {

// Rows 2 to 10: one address for each verdict, a hint on a domain that
// receives mail, a verdict left beside a row that is no longer an address,
// and a note of the user's own in the column.
constexpr char CHECKED_LIST[] =
    "Username,Email Scraping,Email Domain\n"
    "mira,mira@studio.co,receives mail\n"
    "kim,kim@gmial.com,no such domain \xC2\xB7 gmail.com?\n"
    "lee,lee@bare.example,no mail server\n"
    "ann,ann@null.example,refuses mail\n"
    "bob,bob@slow.example,not checked\n"
    "noor,noor@hotmial.com,receives mail \xC2\xB7 hotmail.com?\n"
    "sam,-,no such domain\n"
    "ava,ava@mine.example,ask her agent\n"
    "zoe,KIM@gmial.com,\n";

QByteArray read_file(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What DNS says of the domains the tests use; any other receives mail.
DomainCheck verdict_of(std::string_view domain) {
  if (domain == "gmial.com") return {DomainVerdict::no_such_domain, "gmail.com"};
  if (domain == "bare.example") return {DomainVerdict::no_mail_server, ""};
  if (domain == "slow.example") return {DomainVerdict::not_checked, ""};
  return {DomainVerdict::receives_mail, ""};
}

}  // namespace

class DomainCheckTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir folder_;
  QString choice_;
  QString export_choice_;
  pellmoor::test_support::LookupGate profile_gate_;
  pellmoor::test_support::LookupGate domain_gate_;
  std::mutex asked_mutex_;
  std::multiset<std::string> asked_;  // the domains looked up

  std::filesystem::path lock_folder() const {
    return folder_.filePath(QStringLiteral("locks")).toStdString();
  }

  std::unique_ptr<HarlowgateApp> make_window(const QString& csv) {
    HarlowgateOptions options;
    options.update_check_delay = std::chrono::hours(24);
    options.settings_file = folder_.filePath(QStringLiteral("preferences.ini"));
    options.run_lock_folder = lock_folder();
    options.choose_csv_file = [this](QWidget*) { return choice_; };
    options.choose_export_file = [this](QWidget*) { return export_choice_; };
    options.scrape.row_pause = std::chrono::milliseconds(1);
    // Every creator's bio holds the address of the username at gmial.com.
    options.scrape.lookup = [this](std::string_view link, pellmoor::platform::HttpSession&) {
      profile_gate_.pass();
      return pellmoor::discovery::ProfileReading{
          pellmoor::test_support::outcome_stored_as(std::string(link.substr(link.rfind('@') + 1)) +
                                                    "@gmial.com"),
          {},
          {}};
    };
    // One at a time, so that the gate counts them in order.
    options.scrape.domain_check.concurrency = 1;
    options.scrape.domain_check.lookup = [this](std::string_view domain) {
      domain_gate_.pass();
      const std::scoped_lock lock(asked_mutex_);
      asked_.emplace(domain);
      return verdict_of(domain);
    };
    choice_ = csv;
    auto window = std::make_unique<HarlowgateApp>(std::move(options));
    window->import_creators_csv();
    return window;
  }

  std::size_t asked() {
    const std::scoped_lock lock(asked_mutex_);
    return asked_.size();
  }

 private slots:
  void init() {
    profile_gate_.reset();
    domain_gate_.reset();
    const std::scoped_lock lock(asked_mutex_);
    asked_.clear();
  }

  // The pill's mark and tooltip say what the "Email Domain" cell says of the
  // address beside it, and nothing for a cell that is no verdict on one.
  void pills_mark_and_explain_each_verdict() {
    ResultsModel model;
    model.set_table(
        pellmoor::creator_list::load_creator_csv(
            pellmoor::test_support::write_fixture(folder_, "verdicts.csv", CHECKED_LIST).toStdString(),
            pellmoor::discovery::PROFILE_URL_PREFIX),
        "verdicts.csv");
    const struct {
      DomainMark mark;
      QStringList tooltip;  // the tooltip's lines begin so; none: the result itself
    } rows[] = {
        {DomainMark::none, {}},
        {DomainMark::bounces, {"No such domain: ", "Did you mean gmail.com?"}},
        {DomainMark::bounces, {"No mail server: "}},
        {DomainMark::bounces, {"Refuses mail: "}},
        {DomainMark::unknown, {"Not checked: "}},
        {DomainMark::none, {"Receives mail: ", "Did you mean hotmail.com?"}},
        {DomainMark::none, {}},
        {DomainMark::none, {}},
        {DomainMark::none, {}},
    };
    QCOMPARE(model.rowCount(), static_cast<int>(std::size(rows)));
    for (int row = 0; row < model.rowCount(); ++row) {
      const auto& expected = rows[row];
      const QModelIndex result = model.index(row, ResultsModel::result_column);
      QCOMPARE(pellmoor::scraper::domain_mark(model.standing(static_cast<std::size_t>(row))), expected.mark);
      const QStringList lines = result.data(Qt::ToolTipRole).toString().split('\n');
      if (expected.tooltip.isEmpty()) {
        QCOMPARE(lines, QStringList{result.data().toString()});
        continue;
      }
      QCOMPARE(lines.size(), expected.tooltip.size());
      for (int line = 0; line < lines.size(); ++line)
        QVERIFY2(lines[line].startsWith(expected.tooltip[line]), qPrintable(lines[line]));
    }
    // Each says what it means for mail to the address.
    for (const int row : {1, 2, 3})
      QVERIFY(model.index(row, ResultsModel::result_column)
                  .data(Qt::ToolTipRole)
                  .toString()
                  .contains("will bounce"));
    QVERIFY(model.index(4, ResultsModel::result_column)
                .data(Qt::ToolTipRole)
                .toString()
                .contains("nothing could be learnt"));
  }

  // The chip takes the addresses that mail would bounce from, and shows only
  // for a list whose domains were checked; a run's saves move rows onto it.
  void bad_domain_chip_filters_the_undeliverable() {
    const auto window = make_window(pellmoor::test_support::write_fixture(folder_, "chip.csv", CHECKED_LIST));
    auto* chip = child<QPushButton>(*window, "chip_6");
    QVERIFY(!chip->isHidden());
    QCOMPARE(chip->text(), "Bad domain  3");
    QTest::mouseClick(chip, Qt::LeftButton);
    const auto shown = [&] {
      QStringList names;
      const QAbstractItemModel& filter = window->results().filter();
      for (int row = 0; row < filter.rowCount(); ++row)
        names << filter.index(row, ResultsModel::username_column).data().toString();
      return names;
    };
    QCOMPARE(shown(), QStringList({"kim", "lee", "ann"}));

    // A list that was never checked has no such chip, until a run saves a verdict.
    const QString plain =
        pellmoor::test_support::write_fixture(folder_, "plain.csv", "Username,Email\nmira,m@a.co\n");
    window->load_selected_csv(plain);
    QVERIFY(chip->isHidden());
    QVERIFY(child<QPushButton>(*window, "chip_0")->isChecked());
    window->ui_queue().put(
        pellmoor::runs::RowUpdate{plain.toStdString(), 2, true, "m@a.co", "", "", "no mail server"});
    window->_process_ui_queue();
    QVERIFY(!chip->isHidden());
    QCOMPARE(chip->text(), "Bad domain  1");
    QCOMPARE(window->results()
                 .model()
                 .index(0, ResultsModel::result_column)
                 .data(Qt::ToolTipRole)
                 .toString()
                 .left(15),
             "No mail server:");
  }

  // The box is off at first and remembered; a run with it off asks DNS
  // nothing and writes no column, with it on it writes each row's verdict.
  void the_box_reaches_the_run_and_is_remembered() {
    const QString csv = pellmoor::test_support::write_fixture(folder_, "run.csv", "Username\nmira\n");
    const QByteArray without_check = QByteArray("\xEF\xBB\xBFUsername,Profile_URL,Email Scraping\r\nmira,") +
                                     pellmoor::discovery::PROFILE_URL_PREFIX.data() +
                                     "mira,mira@gmial.com\r\n";
    {
      const auto window = make_window(csv);
      auto* box = child<QCheckBox>(*window, "domain_check");
      QVERIFY(!box->isChecked());
      QTest::mouseClick(child<QPushButton>(*window, "start_btn"), Qt::LeftButton);
      QTRY_VERIFY(!window->is_running());
      QCOMPARE(read_file(csv), without_check);
      QCOMPARE(asked(), 0U);

      pellmoor::test_support::write_fixture(folder_, "run.csv", "Username\nmira\n");
      window->load_selected_csv(csv);
      box->setChecked(true);
      profile_gate_.allow(0);
      const auto release = profile_gate_.opener();
      QTest::mouseClick(child<QPushButton>(*window, "start_btn"), Qt::LeftButton);
      QVERIFY(!box->isEnabled());
      QVERIFY(!child<QPushButton>(*window, "check_domains_btn")->isEnabled());
      profile_gate_.open();
      QTRY_VERIFY(!window->is_running());
      QVERIFY(box->isEnabled());
      QCOMPARE(read_file(csv),
               QByteArray("\xEF\xBB\xBFUsername,Profile_URL,Email Scraping,Email Domain\r\nmira,") +
                   pellmoor::discovery::PROFILE_URL_PREFIX.data() +
                   "mira,mira@gmial.com,no such domain \xC2\xB7 gmail.com?\r\n");
      QCOMPARE(window->results().model().standing(0).domain,
               pellmoor::creator_list::DomainState::no_such_domain);
    }
    const auto window = make_window(csv);
    QVERIFY(child<QCheckBox>(*window, "domain_check")->isChecked());
  }

  // The box beside Copy and Export, shown for a checked list, leaves out the
  // addresses that would bounce from both; "not checked" is no verdict and stays.
  void copy_and_export_can_skip_bad_domains() {
    const QString csv = pellmoor::test_support::write_fixture(folder_, "out.csv", CHECKED_LIST);
    const auto window = make_window(csv);
    auto* skip = child<QCheckBox>(*window, "skip_bad_domains_check");
    QVERIFY(!skip->isHidden());
    QVERIFY(!skip->isChecked());
    const auto copy = [&] {
      QTest::mouseClick(child<QPushButton>(*window, "copy_emails_btn"), Qt::LeftButton);
      return QApplication::clipboard()->text();
    };
    const auto exported = [&] {
      export_choice_ = folder_.filePath("emails.csv");
      QTest::mouseClick(child<QPushButton>(*window, "export_emails_btn"), Qt::LeftButton);
      QStringList addresses;
      for (const QByteArray& line : read_file(export_choice_).split('\n').mid(1))
        if (!line.isEmpty()) addresses << QString::fromUtf8(line.split(',').value(1));
      return addresses;
    };
    const QString everyone =
        "mira@studio.co\nkim@gmial.com\nlee@bare.example\nann@null.example\nbob@slow.example\n"
        "noor@hotmial.com\nava@mine.example\n";
    QCOMPARE(copy(), everyone);
    QCOMPARE(exported().join('\n') + '\n', everyone);

    skip->setChecked(true);
    const QString deliverable = "mira@studio.co\nbob@slow.example\nnoor@hotmial.com\nava@mine.example\n";
    QCOMPARE(copy(), deliverable);
    QVERIFY(log_text(*window).endsWith("[*] Copied 4 e-mails to the clipboard, leaving out bad domains.\n"));
    QCOMPARE(exported().join('\n') + '\n', deliverable);
    QVERIFY(log_text(*window).endsWith(", leaving out bad domains.\n"));

    // A list without verdicts has no such box, and nothing is left out of it.
    window->load_selected_csv(
        pellmoor::test_support::write_fixture(folder_, "plain.csv", "Username,Email\nkim,kim@gmial.com\n"));
    QVERIFY(skip->isHidden());
    QCOMPARE(copy(), "kim@gmial.com\n");
    QVERIFY(log_text(*window).endsWith("[*] Copied 1 e-mail to the clipboard.\n"));
  }

  // Check domains holds the file's lock on a thread of its own: the window
  // stays responsive and refuses a second check and a run meanwhile; the
  // verdicts land in the file in one save and the table shows them.
  void check_domains_writes_the_column_and_reloads_the_table() {
    const QString csv = pellmoor::test_support::write_fixture(
        folder_, "check.csv",
        "Username,Email\nmira,mira@studio.co\nkim,kim@gmial.com\nlee,-\nann,KIM@gmial.com\n");
    const auto window = make_window(csv);
    window->show();
    QTest::mouseClick(child<QPushButton>(*window, "results_tab"), Qt::LeftButton);
    auto* check = child<QPushButton>(*window, "check_domains_btn");
    auto* start = child<QPushButton>(*window, "start_btn");
    domain_gate_.allow(0);
    const auto release = domain_gate_.opener();
    QTest::mouseClick(check, Qt::LeftButton);
    QVERIFY(window->is_checking_domains());
    QVERIFY(!check->isEnabled());
    QVERIFY(!start->isEnabled());
    QCOMPARE(child<QLabel>(*window, "status_label")->text(), "CHECKING");
    QTRY_COMPARE(domain_gate_.arrived(), 1);
    window->check_domains();
    QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(!window->is_running());

    domain_gate_.open();
    QTRY_VERIFY(!window->is_checking_domains());
    QVERIFY(check->isEnabled());
    QVERIFY(start->isEnabled());
    // Each domain once, by one check.
    QCOMPARE(asked(), 2U);
    QCOMPARE(read_file(csv), QByteArray("\xEF\xBB\xBFUsername,Email,Profile_URL,Email Domain\r\n") +
                                 "mira,mira@studio.co," + pellmoor::discovery::PROFILE_URL_PREFIX.data() +
                                 "mira,receives mail\r\n"
                                 "kim,kim@gmial.com," +
                                 pellmoor::discovery::PROFILE_URL_PREFIX.data() +
                                 "kim,no such domain \xC2\xB7 gmail.com?\r\n"
                                 "lee,-," +
                                 pellmoor::discovery::PROFILE_URL_PREFIX.data() +
                                 "lee,\r\n"
                                 "ann,KIM@gmial.com," +
                                 pellmoor::discovery::PROFILE_URL_PREFIX.data() +
                                 "ann,no such domain \xC2\xB7 gmail.com?\r\n");
    QCOMPARE(child<QPushButton>(*window, "chip_6")->text(), "Bad domain  2");
    QCOMPARE(pellmoor::scraper::domain_mark(window->results().model().standing(1)), DomainMark::bounces);
    const QString summary =
        "[*] Checked 2 addresses at 2 domains: 1 receives mail, 1 undeliverable, 0 not checked; 1 typo hint.";
    QVERIFY(log_text(*window).endsWith(summary + "\n"));
    QCOMPARE(log_text(*window).count("[*] Checking the mail domains"), 1);
    QCOMPARE(child<QLabel>(*window, "results_notice_text")->text(), summary);

    // Another run on the file: the check is refused, and the file stays as it is.
    const QByteArray before = read_file(csv);
    {
      const auto other_run = pellmoor::creator_list::RunLock::try_acquire(csv.toStdString(), lock_folder());
      QVERIFY(other_run);
      QTest::mouseClick(check, Qt::LeftButton);
    }
    QVERIFY(!window->is_checking_domains());
    QCOMPARE(child<QLabel>(*window, "results_notice_text")->text(),
             "[!] Another run is already working on this CSV.");
    QVERIFY(log_text(*window).endsWith("[!] Another run is already working on this CSV.\n"));
    QCOMPARE(read_file(csv), before);
    QCOMPARE(asked(), 2U);
  }

  // Stop ends a check without a save: the lookups not yet begun are skipped.
  void stop_ends_a_check_without_saving() {
    const QByteArray list = "Username,Email\nmira,mira@studio.co\nkim,kim@gmial.com\n";
    const QString csv = pellmoor::test_support::write_fixture(folder_, "stopped.csv", list);
    const auto window = make_window(csv);
    domain_gate_.allow(0);
    const auto release = domain_gate_.opener();
    QTest::mouseClick(child<QPushButton>(*window, "check_domains_btn"), Qt::LeftButton);
    QTRY_COMPARE(domain_gate_.arrived(), 1);
    QTest::mouseClick(child<QPushButton>(*window, "stop_btn"), Qt::LeftButton);
    domain_gate_.open();
    QTRY_VERIFY(!window->is_checking_domains());
    QCOMPARE(asked(), 1U);
    QCOMPARE(read_file(csv), list);
    QVERIFY(log_text(*window).endsWith("[*] Domain check stopped; the CSV was left as it was.\n"));
    QVERIFY(child<QPushButton>(*window, "start_btn")->isEnabled());
    QVERIFY(!child<QPushButton>(*window, "stop_btn")->isEnabled());
  }
};

QTEST_MAIN(DomainCheckTest)
#include "domain_check_test.moc"
