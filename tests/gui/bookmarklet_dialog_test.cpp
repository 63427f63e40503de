/*
 * Drives the bookmarklet dialog through real widgets: its fixed layout, the copy button, the
 * caption that changes and comes back, and the blocking of the main window. Most tests build their
 * own main window with make_window() and reach the dialog through the sidebar button; the caption
 * timing test opens the dialog directly and supplies a clock it moves by hand. The clipboard and
 * the active modal widget belong to the whole application, so tests set or check them explicitly.
 * Closing must destroy the dialog, which the later tests follow through guarded pointers.
 */
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdlib>

#include "creator_list/bookmarklet.h"
#include "scraper/harlowgate_app.h"
#include "window_fixtures.h"

using pellmoor::scraper::COPY_CAPTION_RESTORE_DELAY;
using pellmoor::scraper::HarlowgateApp;
using pellmoor::scraper::HarlowgateOptions;
using pellmoor::scraper::show_bookmarklet_modal;
using pellmoor::test_support::ManualTimers;
using std::chrono::milliseconds;

namespace {

const QString COPY_CAPTION = QStringLiteral("Copy bookmarklet code");
const QString COPIED_CAPTION = QStringLiteral("Copied to clipboard");

QString bookmarklet_code() {
  // A string_view need not end in a null character, so its length is passed along.
  const std::string_view code = pellmoor::creator_list::bookmarklet_code();
  return QString::fromUtf8(code.data(), static_cast<qsizetype>(code.size()));
}

// The named child of a dialog or window.
template <typename Widget>
Widget* child(const QWidget* parent, const char* name) {
  // The pointer is dereferenced here, so `parent` must not be null.
  return pellmoor::test_support::child<Widget>(*parent, name);
}

// The dialog is a window of its own but still a child object of the main window. A dialog
// therefore leaves this list when it is destroyed, not when it is merely hidden.
QList<QWidget*> open_dialogs(HarlowgateApp& window) {
  return window.findChildren<QWidget*>(QStringLiteral("bookmarklet_modal"));
}

// A widget's frame inside the dialog.
QRect frame_in(QWidget* dialog, QWidget* widget) {
  // Mapping to the dialog's coordinates makes frames comparable even when widgets sit in different
  // containers. `dialog` must be an ancestor of `widget`.
  return {widget->mapTo(dialog, QPoint(0, 0)), widget->size()};
}

}  // namespace

// The private slots are the tests, and Qt Test runs each of them. The static helpers above them
// are not slots and so are not run.
class BookmarkletDialogTest : public QObject {
  Q_OBJECT

 private:
  // The caller owns the window, so it goes away at the end of each test. The do-nothing `open_url`
  // keeps tests from opening a browser.
  static std::unique_ptr<HarlowgateApp> make_window(milliseconds copy_caption_delay = milliseconds(2000)) {
    HarlowgateOptions options;
    options.open_url = [](const QString&) {};
    options.copy_caption_delay = copy_caption_delay;
    auto window = std::make_unique<HarlowgateApp>(std::move(options));
    window->show();
    // QVERIFY returns without a value on failure and so does not fit a function with a result;
    // qFatal ends the run instead.
    if (!QTest::qWaitForWindowExposed(window.get())) qFatal("the main window was not exposed");
    return window;
  }

  // Opens the dialog the way the user does, through the sidebar button.
  static QWidget* open_dialog(HarlowgateApp& window) {
    QTest::mouseClick(child<QPushButton>(&window, "bookmarklet_btn"), Qt::LeftButton);
    // Reading the modal widget straight after the click works only because showing the dialog does
    // not block; a nested event loop would keep mouseClick() from returning.
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog == nullptr || !QTest::qWaitForWindowExposed(dialog)) qFatal("no dialog opened");
    return dialog;
  }

 private slots:
  void layout_and_texts() {
    const auto window = make_window();
    QWidget* dialog = open_dialog(*window);
    QCOMPARE(dialog->objectName(), "bookmarklet_modal");
    QVERIFY(dialog->isWindow());
    QCOMPARE(dialog->windowTitle(), "Bookmarklet Setup for TikTok Dashboard");
    QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
    QCOMPARE(dialog->size(), QSize(620, 450));
    QCOMPARE(dialog->minimumSize(), QSize(620, 450));
    QCOMPARE(dialog->maximumSize(), QSize(620, 450));
    // With equal minimum and maximum sizes, a resize request is clamped back to 620 by 450.
    dialog->resize(800, 600);
    QCOMPARE(dialog->size(), QSize(620, 450));

    auto* title = child<QLabel>(dialog, "title");
    auto* desc = child<QLabel>(dialog, "desc");
    auto* code_box = child<QPlainTextEdit>(dialog, "code_box");
    auto* copy_btn = child<QPushButton>(dialog, "copy_btn");
    QCOMPARE(title->text(), "TikTok creator export");
    QCOMPARE(desc->text(),
             "Copy this code into a new browser bookmark's URL field. If Chrome removes the 'javascript:' "
             "prefix, type it back at the beginning. Open your TikTok creator page and click the bookmark "
             "to download the CSV.");
    QVERIFY(desc->wordWrap());
    QVERIFY(desc->width() <= 550);
    QCOMPARE(code_box->toPlainText(), bookmarklet_code());
    QVERIFY(!code_box->isReadOnly());
    QCOMPARE(code_box->wordWrapMode(), QTextOption::WrapAnywhere);
    QCOMPARE(copy_btn->text(), COPY_CAPTION);

    // Stacked top to bottom with their paddings, each centred.
    const QRect title_frame = frame_in(dialog, title);
    const QRect desc_frame = frame_in(dialog, desc);
    const QRect code_frame = frame_in(dialog, code_box);
    const QRect copy_frame = frame_in(dialog, copy_btn);
    QCOMPARE(code_frame.size(), QSize(560, 220));
    QCOMPARE(copy_frame.size(), QSize(220, 42));
    QCOMPARE(title_frame.top(), 22);
    // QRect::bottom() is the last row inside the frame, so adding 1 gives the first row below it.
    // A code box at 100 and 220 high has bottom() 319, which puts the button at 320 + 13 = 333.
    QCOMPARE(desc_frame.top(), title_frame.bottom() + 1 + 7);
    QCOMPARE(code_frame.top(), desc_frame.bottom() + 1 + 14);
    QCOMPARE(copy_frame.top(), code_frame.bottom() + 1 + 13);
    // Leaves at least 18 pixels below the button: being 42 high, it may start no lower than 390,
    // as 390 + 42 + 18 = 450.
    QVERIFY(copy_frame.bottom() + 1 + 18 <= 450);
    for (const QRect& frame : {title_frame, desc_frame, code_frame, copy_frame}) {
      // The middle of 620 is 310, but QRect::center() rounds down. A 560-wide box starting at 30
      // ends at 589 and reports 309, hence the tolerance of one pixel.
      QVERIFY2(std::abs(frame.center().x() - 310) <= 1, qPrintable(QString::number(frame.center().x())));
    }
    // The point lies in the corner, above the title's top at 22, so it shows the dialog's
    // background.
    QCOMPARE(dialog->grab().toImage().pixelColor(3, 3), QColor(QStringLiteral("#0A1018")));
  }

  void copy_puts_the_stored_code_on_the_clipboard() {
    const auto window = make_window();
    QWidget* dialog = open_dialog(*window);
    auto* code_box = child<QPlainTextEdit>(dialog, "code_box");
    auto* copy_btn = child<QPushButton>(dialog, "copy_btn");
    // Known old text ensures that a match after the click comes from the click and not from an
    // earlier test.
    QGuiApplication::clipboard()->setText(QStringLiteral("earlier clipboard text"));

    // With the box empty, the code can only come from the stored copy. The box must also stay
    // empty, as copying does not refill it.
    code_box->clear();
    QTest::mouseClick(copy_btn, Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), bookmarklet_code());
    QCOMPARE(copy_btn->text(), COPIED_CAPTION);
    QVERIFY(code_box->toPlainText().isEmpty());

    QTest::keyClicks(code_box, QStringLiteral("javascript:alert(1)"));
    QTest::mouseClick(copy_btn, Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), bookmarklet_code());
  }

  void each_click_restores_its_own_caption() {
    QWidget owner;
    ManualTimers timers;
    // The manual timers replace the event loop's, so no real time passes. The owner is never
    // shown.
    QWidget* dialog = show_bookmarklet_modal(&owner, COPY_CAPTION_RESTORE_DELAY, timers.single_shot());
    auto* copy_btn = child<QPushButton>(dialog, "copy_btn");

    // Two clicks 1.5 s apart: the first click's restore is not postponed by the second, and the
    // second's changes nothing.
    const struct {
      // Each step moves the clock to `at_ms`, clicks if asked, then expects `caption`. The two
      // steps at 1500 check the caption before and after the second click. Restores fall due at 0
      // + 2000 and 1500 + 2000 = 3500, so the caption is back at 2000 although the second click
      // came only 500 ms earlier.
      int at_ms;
      bool click;
      QString caption;
    } steps[] = {
        {0, true, COPIED_CAPTION},     {1500, false, COPIED_CAPTION}, {1500, true, COPIED_CAPTION},
        {1999, false, COPIED_CAPTION}, {2000, false, COPY_CAPTION},   {3500, false, COPY_CAPTION},
    };
    for (const auto& step : steps) {
      timers.advance_to(milliseconds(step.at_ms));
      if (step.click) QTest::mouseClick(copy_btn, Qt::LeftButton);
      QVERIFY2(copy_btn->text() == step.caption,
               qPrintable(QStringLiteral("%1 ms: %2").arg(step.at_ms).arg(copy_btn->text())));
    }
    // Both restores have run by 3500, so none may be left waiting.
    QCOMPARE(timers.pending(), 0U);
  }

  void the_windows_delay_runs_on_the_event_loop() {
    // Far below the default 2 s, which would miss the deadline.
    const auto window = make_window(milliseconds(20));
    auto* copy_btn = child<QPushButton>(open_dialog(*window), "copy_btn");
    QTest::mouseClick(copy_btn, Qt::LeftButton);
    QCOMPARE(copy_btn->text(), COPIED_CAPTION);
    // Runs the event loop while it waits, which lets the real timer fire.
    QTRY_COMPARE_WITH_TIMEOUT(copy_btn->text(), COPY_CAPTION, 1000);
  }

  void a_restore_after_close_does_nothing() {
    const auto window = make_window(milliseconds(100));
    // QPointer turns null when its object is destroyed, so the checks below can see the deletion
    // without touching a dead widget.
    QPointer<QWidget> dialog = open_dialog(*window);
    QPointer<QPushButton> copy_btn = child<QPushButton>(dialog, "copy_btn");
    QTest::mouseClick(copy_btn, Qt::LeftButton);
    // Set after the click's restore and due later, so it fires after the restore's time.
    QObject later;
    bool restore_time_passed = false;
    QTimer::singleShot(milliseconds(101), Qt::PreciseTimer, &later, [&] { restore_time_passed = true; });
    dialog->close();
    // Waits on the event loop, since the deletion need not happen inside close(). The button goes
    // with the dialog that holds it.
    QTRY_VERIFY(dialog.isNull());
    QVERIFY(copy_btn.isNull());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QTRY_VERIFY(restore_time_passed);
    QVERIFY(open_dialogs(*window).isEmpty());
    QCOMPARE(QGuiApplication::clipboard()->text(), bookmarklet_code());
  }

  void main_window_takes_no_input_while_the_dialog_is_open() {
    const auto window = make_window();
    auto* bookmarklet_btn = child<QPushButton>(window.get(), "bookmarklet_btn");
    // Clicks sent to the window handle need window coordinates, not the button's own.
    const QPoint on_button = bookmarklet_btn->mapTo(window.get(), bookmarklet_btn->rect().center());
    // Through the window system, where the input grab applies.
    const auto click_button = [&] {
      QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, on_button);
    };

    // This first click also proves that the position hits the button, so the later clicks that
    // open nothing are blocked and not merely off target.
    click_button();
    QTRY_COMPARE(open_dialogs(*window).size(), 1);
    QPointer<QWidget> dialog = open_dialogs(*window).front();
    QCOMPARE(QApplication::activeModalWidget(), dialog.data());
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    // Marks this dialog, so the last check can tell a newly built one from a reused one.
    child<QPlainTextEdit>(dialog, "code_box")->setPlainText(QStringLiteral("edited"));

    click_button();
    click_button();
    // A click on the dialog through the same window system comes after those
    // two: once it has landed, so have they.
    auto* copy_btn = child<QPushButton>(dialog, "copy_btn");
    QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, {},
                      copy_btn->mapTo(dialog.data(), copy_btn->rect().center()));
    QTRY_COMPARE(copy_btn->text(), COPIED_CAPTION);
    QCOMPARE(open_dialogs(*window).size(), 1);
    QCOMPARE(QApplication::activeModalWidget(), dialog.data());

    // Closing releases the grab; the next click builds a fresh dialog.
    dialog->close();
    QTRY_VERIFY(dialog.isNull());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    click_button();
    QTRY_COMPARE(open_dialogs(*window).size(), 1);
    QCOMPARE(child<QPlainTextEdit>(open_dialogs(*window).front(), "code_box")->toPlainText(),
             bookmarklet_code());
  }
};

// Creates the QApplication that widgets need and runs the slots. The .moc include after it
// supplies the meta-object code for a Q_OBJECT class defined in a .cpp file; without it the
// program would not link.
QTEST_MAIN(BookmarkletDialogTest)
#include "bookmarklet_dialog_test.moc"
