#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "scraper/activity_log_box.h"
#include "scraper/harlowgate_app.h"
#include "scraper/widgets.h"
#include "window_fixtures.h"

using pellmoor::scraper::ActivityLogBox;
using pellmoor::scraper::HarlowgateApp;
using pellmoor::scraper::HarlowgateOptions;
using pellmoor::scraper::set_style_sheet;
using pellmoor::scraper::StyleSheetBatch;
using pellmoor::test_support::child;
using pellmoor::test_support::log_text;

namespace {

HarlowgateOptions quiet_options() {
  HarlowgateOptions options;
  options.update_check_delay = std::chrono::hours(24);
  return options;
}

// Drags `data` onto `target` and drops it, as the desktop would; true when the drop was taken.
bool drop_on(QWidget* target, QMimeData& data) {
  const QPoint at = target->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

}  // namespace

class ResponsiveWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir folder_;

 private slots:
  // Sheets given while a tree is assembled land when the batch closes, and
  // only then; a widget gone by then is skipped, an inner batch defers to the outer.
  void style_sheets_wait_for_the_whole_tree() {
    QWidget parent;
    auto* kept = new QLabel(&parent);
    QPointer<QLabel> gone = new QLabel(&parent);
    {
      const StyleSheetBatch outer;
      {
        const StyleSheetBatch inner;
        set_style_sheet(kept, QStringLiteral("QLabel { color: red; }"));
      }
      set_style_sheet(gone, QStringLiteral("QLabel { color: blue; }"));
      set_style_sheet(&parent, QStringLiteral("QWidget { background: black; }"));
      QVERIFY(kept->styleSheet().isEmpty());
      QVERIFY(parent.styleSheet().isEmpty());
      delete gone;
    }
    QCOMPARE(kept->styleSheet(), QStringLiteral("QLabel { color: red; }"));
    QCOMPARE(parent.styleSheet(), QStringLiteral("QWidget { background: black; }"));
    QVERIFY(gone.isNull());
    set_style_sheet(kept, QStringLiteral("QLabel { color: green; }"));
    QCOMPARE(kept->styleSheet(), QStringLiteral("QLabel { color: green; }"));
  }

  // The hidden Results page is left out of the first frame and built right after it.
  void the_results_page_follows_the_first_frame() {
    HarlowgateApp window(quiet_options());
    QVERIFY(window.findChild<QTableView*>(QStringLiteral("results_table")) == nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(window.findChild<QTableView*>(QStringLiteral("results_table")) != nullptr);
    // Built last, its controls still come right after the log for the keyboard:
    // the notice strip's button while it shows, then the chips.
    const auto next_control = [](QWidget* from) {
      QWidget* next = from->nextInFocusChain();
      while ((next->focusPolicy() & Qt::TabFocus) == 0) next = next->nextInFocusChain();
      return next->objectName();
    };
    QCOMPARE(next_control(child<QWidget>(window, "log_box")), QStringLiteral("results_notice_dismiss"));
    QCOMPARE(next_control(child<QWidget>(window, "results_notice_dismiss")), QStringLiteral("chip_0"));
    QCOMPARE(next_control(child<QWidget>(window, "export_emails_btn")), QStringLiteral("check_domains_btn"));
    QCOMPARE(next_control(child<QWidget>(window, "check_domains_btn")),
             QStringLiteral("skip_bad_domains_check"));
    QCOMPARE(next_control(child<QWidget>(window, "skip_bad_domains_check")),
             QStringLiteral("start_row_entry"));
  }

  // Every line of one drain lands in order; only its last progress is shown.
  void a_drain_keeps_every_line_and_the_last_progress() {
    HarlowgateApp window(quiet_options());
    const QString before = log_text(window);
    pellmoor::runs::RunProgress progress;
    progress.rows_in_range = 3;
    for (int row = 2; row <= 4; ++row) {
      window.ui_queue().put(
          pellmoor::platform::LogLine{"Row " + std::to_string(row) + ": Already processed (-), skipping."});
      progress.rows_passed = row - 1;
      window.ui_queue().put(progress);
    }
    window._process_ui_queue();
    QCOMPARE(log_text(window).mid(before.size()),
             "Row 2: Already processed (-), skipping.\nRow 3: Already processed (-), skipping.\n"
             "Row 4: Already processed (-), skipping.\n");
    QVERIFY(child<QLabel>(window, "progress_label")->text().startsWith("3 of 3 rows done"));
  }

  // A file dropped on the log or a field is loaded; text still goes into a field.
  void file_drops_reach_the_window_from_any_widget() {
    const QString csv = pellmoor::test_support::write_fixture(folder_, "dropped.csv", "Username\nmira\n");
    HarlowgateApp window(quiet_options());
    auto* log_box = child<ActivityLogBox>(window, "log_box");
    auto* start_row = child<QLineEdit>(window, "start_row_entry");
    for (QWidget* target : {static_cast<QWidget*>(log_box->viewport()), static_cast<QWidget*>(start_row)}) {
      const QString before = log_text(window);
      QMimeData file;
      file.setUrls({QUrl::fromLocalFile(csv)});
      QVERIFY(drop_on(target, file));
      QCOMPARE(log_text(window).mid(before.size()),
               "[*] Loaded 1 creator rows from dropped.csv.\n[*] Emails will be written into this CSV.\n\n");
      QCOMPARE(start_row->text(), "2");
    }
    start_row->clear();
    QMimeData text;
    text.setText(QStringLiteral("7"));
    QVERIFY(drop_on(start_row, text));
    QCOMPARE(start_row->text(), "7");
  }

  void screen_readers_hear_every_control() {
    HarlowgateApp window(quiet_options());
    const struct {
      const char* object;
      const char* name;
    } cases[] = {
        {"csv_path_entry", "Creator CSV file"}, {"log_box", "Activity log"},
        {"start_row_entry", "Start row"},       {"end_row_entry", "End row"},
        {"progress_bar", "Run progress"},       {"status_label", "Status"},
    };
    for (const auto& item : cases) QCOMPARE(child<QWidget>(window, item.object)->accessibleName(), item.name);
  }
};

QTEST_MAIN(ResponsiveWindowTest)
#include "responsive_window_test.moc"
