/*
 * Checks the main window as a user meets it: title and version label, starting texts and button
 * states, layout on resize, the activity log and its update links. Each test builds its own window
 * through make_window(), which holds back the update check and records opened links in
 * opened_urls_ in place of a browser. Messages put on the window's queue from another thread show
 * up only once the test lets the event loop run, which the QTRY macros do. The log is compared as
 * whole text, starting from WELCOME.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <thread>

#include "scraper/activity_log_box.h"
#include "scraper/harlowgate_app.h"
#include "window_fixtures.h"

using pellmoor::platform::LogLine;
using pellmoor::runs::RunFinished;
using pellmoor::scraper::ActivityLogBox;
using pellmoor::scraper::HarlowgateApp;
using pellmoor::scraper::HarlowgateOptions;
using pellmoor::test_support::child;
using pellmoor::test_support::log_text;

namespace {

// Ends with a blank line, so whatever is logged first starts on a line of its own. The log tests
// build their expected text on this, so a changed greeting must be changed here too.
const QString WELCOME = QStringLiteral(
    "Welcome! Download a creators CSV using the bookmarklet.\n"
    "\u2022 Choose the downloaded CSV and click 'Start Scraping'.\n"
    "\u2022 Email results are saved to the same CSV file.\n\n");

struct LinkRange {
  QStringList names;
  bool underlined;
  QColor color;
  QString text;
  QString href;
  int position;
};

// Every anchored fragment of the log, in document order.
QList<LinkRange> link_ranges(const QTextDocument* document) {
  QList<LinkRange> ranges;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    // A fragment is a run of characters sharing one format, so two links with different anchor
    // names come out as separate entries even if they touch.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const QTextCharFormat format = fragment.charFormat();
      if (!format.isAnchor()) continue;
      // fragment.position() counts from the start of the document, not of the block, so it can be
      // given to QTextCursor::setPosition() as it is.
      ranges.append({format.anchorNames(), format.fontUnderline(), format.foreground().color(),
                     fragment.text(), format.anchorHref(), fragment.position()});
    }
  }
  return ranges;
}

// Counts the events of one type that reach a widget.
class EventCounter : public QObject {
 public:
  // The filter sees only events sent to this widget from now on. Declare the counter after the
  // window, so that it is destroyed first.
  EventCounter(QWidget& widget, QEvent::Type type) : type_(type) { widget.installEventFilter(this); }
  int count() const { return count_; }

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == type_) ++count_;
    // Returning false lets the event go on to the widget; returning true would swallow the very
    // calls being counted.
    return false;
  }

 private:
  QEvent::Type type_;
  int count_ = 0;
};

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  // Takes the options by value and overwrites two of them, so a delay or open_url set by a caller
  // has no effect. The callback captures this and appends to opened_urls_.
  std::unique_ptr<HarlowgateApp> make_window(HarlowgateOptions options = {}) {
    // These windows never look for releases, whatever the build's version; update_check_test.cpp does.
    options.update_check_delay = std::chrono::hours(24);
    options.open_url = [this](const QString& url) { opened_urls_.append(url); };
    return std::make_unique<HarlowgateApp>(std::move(options));
  }

  QStringList opened_urls_;

 private slots:
  // Qt Test runs this before each test function and each data row, so links recorded by one test
  // do not reach the next.
  void init() { opened_urls_.clear(); }

  void title_and_version_label_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("label");
    QTest::newRow("working copy") << "development"
                                  << "Development build";
    QTest::newRow("release") << "1.0.6"
                             << "v1.0.6";
    // Only the exact lowercase word gives the development text. With a capital D it is treated
    // like any version and gets a v in front, as 1.0.6 becomes v1.0.6.
    QTest::newRow("exact comparison") << "Development"
                                      << "vDevelopment";
  }

  void title_and_version_label() {
    QFETCH(QString, version);
    QFETCH(QString, label);
    HarlowgateOptions options;
    options.app_version = version.toStdString();
    const auto window = make_window(options);
    QCOMPARE(window->windowTitle(), "Pellmoor - Creator Email Finder - " + label);
    const auto labels = window->findChildren<QLabel*>();
    // Searches by text because the version label is found here without an object name; one
    // matching label is enough.
    QVERIFY(std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == label; }));
  }

  void initial_state() {
    const auto window = make_window();
    window->ensurePolished();
    QVERIFY(child<QPushButton>(*window, "start_btn")->isEnabled());
    QVERIFY(!child<QPushButton>(*window, "stop_btn")->isEnabled());
    QVERIFY(child<QPushButton>(*window, "choose_csv_btn")->isEnabled());
    QVERIFY(child<QPushButton>(*window, "bookmarklet_btn")->isEnabled());
    QCOMPARE(child<QLabel>(*window, "status_label")->text(), "READY");
    QCOMPARE(child<QLabel>(*window, "title_label")->text(), "Find creator emails");
    QCOMPARE(child<QLabel>(*window, "desc_label")->text(),
             "Load a creator list, choose the rows to check, and save results back to your CSV.");

    auto* path_entry = child<QLineEdit>(*window, "csv_path_entry");
    QVERIFY(path_entry->text().isEmpty());
    QVERIFY(path_entry->isReadOnly());
    QCOMPARE(path_entry->placeholderText(), "Choose creators_tiktok.csv...");

    auto* detail = child<QLabel>(*window, "file_detail_label");
    QCOMPARE(detail->text(), "No CSV selected yet");
    detail->ensurePolished();
    QCOMPARE(detail->palette().color(QPalette::WindowText), QColor(QStringLiteral("#8DA0B3")));

    auto* start_row = child<QLineEdit>(*window, "start_row_entry");
    QCOMPARE(start_row->text(), "2");
    QCOMPARE(start_row->placeholderText(), "2");
    auto* end_row = child<QLineEdit>(*window, "end_row_entry");
    QVERIFY(end_row->text().isEmpty());
    QCOMPARE(end_row->placeholderText(), "All");

    QVERIFY(!window->is_running());
    QVERIFY(!window->csv_file_path().has_value());
    QCOMPARE(log_text(*window), WELCOME);
  }

  void geometry_and_stretch() {
    const auto window = make_window();
    QCOMPARE(window->minimumSize(), QSize(960, 580));
    QCOMPARE(window->size(), QSize(1100, 620));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    auto* sidebar = child<QWidget>(*window, "sidebar");
    auto* controls = child<QWidget>(*window, "controls");
    auto* csv_card = child<QWidget>(*window, "csv_card");
    auto* log_card = child<QWidget>(*window, "log_card");
    QCOMPARE(sidebar->width(), 220);
    QCOMPARE(controls->width(), 260);  // natural width: the 220-pixel wrap plus its paddings, at least 260
    // Taken after the window is exposed, when the layout has given the cards their real sizes; the
    // growth below is measured against these.
    const QSize csv_before = csv_card->size();
    const QSize log_before = log_card->size();

    window->resize(1500, 900);
    QTRY_COMPARE(window->size(), QSize(1500, 900));
    // The window grows from 1100 to 1500, and all 400 pixels go to the cards, since the sidebar
    // and controls keep their width. Likewise the 280 pixels from 620 to 900 go to the log card
    // alone.
    QTRY_COMPARE(csv_card->width(), csv_before.width() + 400);
    QCOMPARE(sidebar->width(), 220);
    QCOMPARE(controls->width(), 260);
    QCOMPARE(csv_card->height(), csv_before.height());
    QCOMPARE(log_card->width(), log_before.width() + 400);
    QCOMPARE(log_card->height(), log_before.height() + 280);
    QCOMPARE(controls->height(), csv_card->height() + 14 + log_card->height());

    // Asks for less than the minimum in both directions, so the size stops at 960 by 580.
    window->resize(800, 400);
    QTRY_COMPARE(window->size(), QSize(960, 580));
  }

  // A run's burst wakes the window once, from the run's thread; its one drain
  // takes every message in order, and a later put wakes the window again.
  void a_burst_wakes_one_drain_that_takes_it_in_order() {
    const auto window = make_window();
    auto* start = child<QPushButton>(*window, "start_btn");
    auto* stop = child<QPushButton>(*window, "stop_btn");
    auto* status = child<QLabel>(*window, "status_label");
    // Puts the controls by hand into the state of a running scrape, so that the effect of
    // RunFinished can be seen without starting a run.
    start->setEnabled(false);
    stop->setEnabled(true);
    status->setText(QStringLiteral("SCRAPING"));
    // Calls queued onto the window arrive as MetaCall events.
    EventCounter drains(*window, QEvent::MetaCall);

    auto& queue = window->ui_queue();
    std::thread run([&queue] {
      queue.put(LogLine{"first"});
      queue.put(LogLine{"second"});
      queue.put(RunFinished{});
    });
    // Joining does not run the event loop, so all three messages are queued before the window can
    // handle its wake-up. That makes the count of one drain certain rather than a matter of
    // timing.
    run.join();
    QCOMPARE(log_text(*window), WELCOME);  // the drain runs on the window's thread
    // RunFinished was put last, so once Start is enabled both lines are already in the log and can
    // be compared without waiting.
    QTRY_VERIFY(start->isEnabled());
    QCOMPARE(log_text(*window), WELCOME + "first\nsecond\n");
    QVERIFY(!stop->isEnabled());
    QCOMPARE(status->text(), "READY");
    QCOMPARE(drains.count(), 1);

    // A second finish changes nothing.
    queue.put(RunFinished{});
    // Serves as a marker: when this line appears, the finish queued before it has been handled,
    // and the checks that nothing changed mean something. The two puts share one wake-up, bringing
    // the total to 2.
    queue.put(LogLine{"later"});
    QTRY_COMPARE(log_text(*window), WELCOME + "first\nsecond\nlater\n");
    QVERIFY(start->isEnabled());
    QVERIFY(!stop->isEnabled());
    QCOMPARE(status->text(), "READY");
    QCOMPARE(drains.count(), 2);
  }

  void log_line_feeds_and_user_text() {
    const auto window = make_window();
    // log() adds one line feed after the text and leaves those already in it alone, so
    // "trailing\n" ends in two.
    window->log(QStringLiteral("\nleading"));
    window->log(QStringLiteral("trailing\n"));
    QCOMPARE(log_text(*window), WELCOME + "\nleading\ntrailing\n\n");

    auto* box = child<ActivityLogBox>(*window, "log_box");
    box->moveCursor(QTextCursor::End);
    // The log accepts typing. The typed word has no line feed after it, so the next entry
    // continues that line as "typednext".
    QTest::keyClicks(box, QStringLiteral("typed"));
    // The user's cursor sits at the start: entries still go at the very end.
    box->moveCursor(QTextCursor::Start);
    window->log(QStringLiteral("next"));
    QVERIFY(log_text(*window).endsWith("\n\ntypednext\n"));
    QCOMPARE(box->verticalScrollBar()->value(), box->verticalScrollBar()->maximum());
  }

  void update_notices_keep_their_own_links() {
    const auto window = make_window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Versions are printed as given: 1.0.7 gains no v and v1.0.8 keeps its own. Only the address
    // becomes a link, not the words before it.
    window->log_update_available("1.0.7", "https://downloads.test/one.zip");
    window->log_update_available("v1.0.8", "https://downloads.test/two.zip");
    QCOMPARE(log_text(*window),
             WELCOME +
                 "[Update available] Pellmoor 1.0.7 is available: https://downloads.test/one.zip\n"
                 "[Update available] Pellmoor v1.0.8 is available: https://downloads.test/two.zip\n");

    auto* box = child<ActivityLogBox>(*window, "log_box");
    const QList<LinkRange> ranges = link_ranges(box->document());
    QCOMPARE(ranges.size(), 2);
    for (const LinkRange& range : ranges) {
      QCOMPARE(range.names.size(), 1);
      QVERIFY(range.names.front().contains(QRegularExpression("^update_download_\\d+$")));
      QVERIFY(range.underlined);
      QCOMPARE(range.color, QColor(QStringLiteral("#4B8DFF")));
    }
    QVERIFY(ranges[0].names != ranges[1].names);
    QCOMPARE(ranges[0].text, "https://downloads.test/one.zip");
    QCOMPARE(ranges[1].text, "https://downloads.test/two.zip");

    const QString text_before_clicks = log_text(*window);
    const auto point_in = [&](const LinkRange& range) {
      QTextCursor cursor(box->document());
      // Three characters into the link, clear of its edge, where the neighbouring plain text could
      // be hit instead. The rectangle is in viewport coordinates, so mouse events go to the
      // viewport.
      cursor.setPosition(range.position + 3);
      return box->cursorRect(cursor).center();
    };
    QTest::mouseMove(box->viewport(), point_in(ranges[1]));
    QTRY_COMPARE(box->viewport()->cursor().shape(), Qt::PointingHandCursor);
    // Clicked in reverse order, so the recorded list shows that each link opens its own address
    // and that the older one still works after a newer notice.
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, point_in(ranges[1]));
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, point_in(ranges[0]));
    QCOMPARE(opened_urls_, QStringList({"https://downloads.test/two.zip", "https://downloads.test/one.zip"}));
    QCOMPARE(QApplication::focusWidget(), box);
    QCOMPARE(log_text(*window), text_before_clicks);

    QTextCursor plain(box->document());
    // Position 2 lies within "Welcome!", which is plain text: the pointer turns back into a text
    // cursor and a click opens nothing more.
    plain.setPosition(2);
    QTest::mouseMove(box->viewport(), box->cursorRect(plain).center());
    QTRY_COMPARE(box->viewport()->cursor().shape(), Qt::IBeamCursor);
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, box->cursorRect(plain).center());
    QCOMPARE(opened_urls_.size(), 2);
  }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
