#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>

#include "scraper/activity_log_box.h"
#include "scraper/harlowgate_app.h"

using pellmoor::scraper::ActivityLogBox;
using pellmoor::scraper::HarlowgateApp;
using pellmoor::scraper::HarlowgateOptions;

class ScrapeRunTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir folder_;
  QString choice_;
  std::atomic<bool> release_lookup_{true};
  std::atomic<int> lookups_{0};

  QString write_file(const QString& name, const QByteArray& content) {
    const QString path = folder_.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
      qFatal("cannot write fixture");
    return path;
  }

  std::unique_ptr<HarlowgateApp> make_window() {
    HarlowgateOptions options;
    options.pump_interval = std::chrono::milliseconds(5);
    options.update_check_delay = std::chrono::hours(24);
    options.choose_csv_file = [this](QWidget*) { return choice_; };
    options.scrape.row_pause = std::chrono::milliseconds(1);
    options.scrape.lookup = [this](std::string_view, pellmoor::platform::HttpSession&) {
      ++lookups_;
      while (!release_lookup_) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      return std::string("-");
    };
    return std::make_unique<HarlowgateApp>(std::move(options));
  }

  template <typename Widget>
  static Widget* field(HarlowgateApp& window, const char* name) {
    return window.findChild<Widget*>(QLatin1String(name));
  }

  // Start enabled, Stop enabled, status text.
  static std::tuple<bool, bool, QString> controls(HarlowgateApp& window) {
    return {field<QPushButton>(window, "start_btn")->isEnabled(),
            field<QPushButton>(window, "stop_btn")->isEnabled(),
            field<QLabel>(window, "status_label")->text()};
  }

  static QString log_text(HarlowgateApp& window) {
    return field<ActivityLogBox>(window, "log_box")->toPlainText();
  }

  void choose(HarlowgateApp& window, const QString& path) {
    choice_ = path;
    window.import_creators_csv();
  }

 private slots:
  void refused_starts_change_nothing() {
    const auto window = make_window();
    // Each refusal adds its one line and leaves the window Ready.
    const auto press_start = [&](const QString& start, const QString& end) {
      field<QLineEdit>(*window, "start_row_entry")->setText(start);
      field<QLineEdit>(*window, "end_row_entry")->setText(end);
      const QString before = log_text(*window);
      QTest::mouseClick(field<QPushButton>(*window, "start_btn"), Qt::LeftButton);
      const bool ready = controls(*window) == std::make_tuple(true, false, QStringLiteral("READY"));
      return log_text(*window).mid(before.size()) + (ready && !window->is_running() ? "" : "(not ready)");
    };
    QCOMPARE(press_start("2", ""), "[!] Choose a valid CSV file first.\n");

    choose(*window, write_file("header_only.csv", "Username\n"));
    QCOMPARE(press_start("letters", ""), "[!] Start Row must be a number (e.g. 2).\n");
    QCOMPARE(press_start("2", "x"), "[!] End Row must be a number or left blank for all.\n");
    QCOMPARE(press_start("", "1"), "[!] End Row must be greater than or equal to Start Row.\n");
    QCOMPARE(press_start("2", ""), "[!] The selected CSV has no creator rows.\n");

    choose(*window, write_file("gone.csv", "Username\nmira\n"));
    QVERIFY(QFile::remove(folder_.filePath("gone.csv")));
    QCOMPARE(press_start("2", ""), "[!] Choose a valid CSV file first.\n");
    QCOMPARE(lookups_.load(), 0);
  }

  void buttons_and_status_follow_a_run_through_stop() {
    const auto window = make_window();
    choose(*window, write_file("creators.csv", "Username\na\nb\nc\n"));
    release_lookup_ = false;
    QTest::mouseClick(field<QPushButton>(*window, "start_btn"), Qt::LeftButton);
    QCOMPARE(controls(*window), std::make_tuple(false, true, QStringLiteral("SCRAPING")));
    QVERIFY(window->is_running());
    QTRY_COMPARE(lookups_.load(), 1);

    QTest::mouseClick(field<QPushButton>(*window, "stop_btn"), Qt::LeftButton);
    QCOMPARE(controls(*window), std::make_tuple(false, false, QStringLiteral("STOPPING")));
    QVERIFY(!window->is_running());
    QVERIFY(log_text(*window).endsWith("[*] Stopping scraper... Finishing current row.\n"));

    release_lookup_ = true;
    QTRY_COMPARE(controls(*window), std::make_tuple(true, false, QStringLiteral("READY")));
    QCOMPARE(lookups_.load(), 1);
    QVERIFY(
        log_text(*window).endsWith(" -> Result saved: -\n[*] Scraping stopped.\n\n"
                                   "[\u2714] Finished processing the selected CSV rows!\n"));

    // A second Start resumes: the first row is final now.
    QTest::mouseClick(field<QPushButton>(*window, "start_btn"), Qt::LeftButton);
    QTRY_COMPARE(controls(*window), std::make_tuple(true, false, QStringLiteral("READY")));
    QCOMPARE(lookups_.load(), 3);
    QVERIFY(log_text(*window).contains("Row 2: Already processed (-), skipping.\n"));
  }
};

QTEST_MAIN(ScrapeRunTest)
#include "scrape_run_test.moc"
