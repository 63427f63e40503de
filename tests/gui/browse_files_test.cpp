/*
 * Drives the creator CSV chooser of a HarlowgateApp window and checks what the user sees
 * afterwards. The window's file dialog is replaced by a callback returning next_choice_, so
 * browse() sets the answer and then starts the import. The tests compare visible_state() and the
 * log text around an action, while drop() sends files as drag events that are expected to end in
 * the same state as browsing.
 */
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include "scraper/activity_log_box.h"
#include "scraper/harlowgate_app.h"
#include "window_fixtures.h"

using pellmoor::scraper::HarlowgateApp;
using pellmoor::scraper::HarlowgateOptions;
using pellmoor::test_support::log_text;

class BrowseFilesTest : public QObject {
  Q_OBJECT

 private:
  // Shared by all tests in the class, so each fixture needs a file name no other test uses, and
  // missing.csv must stay unwritten.
  QTemporaryDir folder_;
  QString next_choice_;

  QString write_file(const QString& name, const QByteArray& content) {
    return pellmoor::test_support::write_fixture(folder_, name, content);
  }

  std::unique_ptr<HarlowgateApp> make_window() {
    HarlowgateOptions options;
    // Reads next_choice_ when the window asks, not when it is built, so one window can get a
    // different answer on each browse() call.
    options.choose_csv_file = [this](QWidget*) { return next_choice_; };
    return std::make_unique<HarlowgateApp>(std::move(options));
  }

  // Everything Browse may change, to compare before and after.
  static QStringList visible_state(HarlowgateApp& window) {
    auto* detail = window.findChild<QLabel*>(QStringLiteral("file_detail_label"));
    // A style sheet colour reaches the palette only once the widget is polished, and the window is
    // not shown here, so polishing is forced before the colour is read.
    detail->ensurePolished();
    // The tests rely on this order: path field, detail text, its colour as lowercase #rrggbb, then
    // the window's own path, null when no file is held.
    return {window.findChild<QLineEdit*>(QStringLiteral("csv_path_entry"))->text(), detail->text(),
            detail->palette().color(QPalette::WindowText).name(),
            window.csv_file_path() ? QString::fromStdString(window.csv_file_path()->string()) : QString()};
  }

  // Drops the given local paths on the window, as a file manager would.
  static void drop(HarlowgateApp& window, const QStringList& paths) {
    // Both events hold only a pointer to this object, so it must outlive them; sendEvent delivers
    // before returning, so a local is enough.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths) urls.append(QUrl::fromLocalFile(path));
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop_event(QPointF(400, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop_event);
  }

  void browse(HarlowgateApp& window, const QString& choice) {
    next_choice_ = choice;
    window.import_creators_csv();
  }

 private slots:
  void cancel_changes_nothing() {
    const auto window = make_window();
    const QStringList state = visible_state(*window);
    const QString log = log_text(*window);
    browse(*window, QString());
    QCOMPARE(visible_state(*window), state);
    QCOMPARE(log_text(*window), log);
  }

  void valid_file_is_selected_and_counted() {
    const auto window = make_window();
    // The blank line counts as a row: @one, the blank and two give 3. A .txt name and CRLF line
    // ends load as well.
    const QString path =
        write_file(QStringLiteral("creators.txt"), "Username,Followers\r\n@one,10\r\n\r\ntwo,20\r\n");
    const QString log_before = log_text(*window);
    browse(*window, path);
    QCOMPARE(
        visible_state(*window),
        QStringList({path,
                     QString::fromUtf8("3 creator rows loaded  \u00B7  Results will be saved to this file."),
                     "#38dda0", path}));
    QCOMPARE(log_text(*window), log_before +
                                    "[*] Loaded 3 creator rows from creators.txt.\n"
                                    "[*] Emails will be written into this CSV.\n\n");
  }

  void counts_are_grouped_in_the_label_only() {
    const auto window = make_window();
    QByteArray content = "Profile_URL\n";
    for (int i = 0; i < 1234; ++i) content += "https://example.test/@c" + QByteArray::number(i) + "\n";
    browse(*window, write_file(QStringLiteral("many.csv"), content));
    QVERIFY(visible_state(*window)[1].startsWith("1,234 creator rows loaded"));
    QVERIFY(log_text(*window).contains("[*] Loaded 1234 creator rows from many.csv.\n"));

    // One row is one row; none is no success.
    browse(*window, write_file(QStringLiteral("one.csv"), "Link\nhttps://example.test/@a\n"));
    QVERIFY(visible_state(*window)[1].startsWith("1 creator row loaded  \u00B7"));
    QCOMPARE(visible_state(*window)[2], "#38dda0");
    // A header without rows still loads and is counted as 0, but the detail text gets a different
    // colour from the one used for one row or more.
    browse(*window, write_file(QStringLiteral("header_only.csv"), "Link,Email\n"));
    QVERIFY(visible_state(*window)[1].startsWith("0 creator rows loaded"));
    QCOMPARE(visible_state(*window)[2], "#8da0b3");
  }

  void unusable_file_after_a_valid_one_keeps_the_valid_one() {
    const auto window = make_window();
    const QString valid = write_file(QStringLiteral("valid.csv"), "Link\nhttps://example.test/@a\n");
    browse(*window, valid);
    const QStringList state = visible_state(*window);

    // The byte E9 followed by a line feed is valid Latin-1 but a broken sequence in UTF-8.
    const struct {
      QString path;
      QString message;
    } cases[] = {
        {write_file(QStringLiteral("no_link.csv"), "Name,Followers\nA,1\n"),
         "CSV needs a Profile_URL, Link, URL, or Username column."},
        {write_file(QStringLiteral("empty.csv"), ""), "The selected CSV is empty or has no header row."},
        {write_file(QStringLiteral("latin1.csv"), "Username\nJos\xE9\n"), "not valid UTF-8"},
        {folder_.filePath(QStringLiteral("missing.csv")), "No such file or directory"},
    };
    // The cases share one window, so the valid file must survive each failure in turn. Cutting the
    // log at its earlier length leaves just the single line this attempt added.
    for (const auto& [path, message] : cases) {
      const QString log_before = log_text(*window);
      browse(*window, path);
      QCOMPARE(visible_state(*window), state);
      const QString added = log_text(*window).mid(log_before.size());
      QVERIFY2(added.startsWith("[!] Could not open this CSV: ") && added.contains(message) &&
                   added.count('\n') == 1,
               qPrintable(added));
    }
  }

  void dropped_file_loads_like_browse() {
    const auto browsed = make_window();
    const auto dropped = make_window();
    const QString valid = write_file(QStringLiteral("dropped.csv"), "Link\nhttps://example.test/@a\n");
    const QString invalid = write_file(QStringLiteral("dropped_bad.csv"), "Name\nA\n");
    // The valid file goes first, so the bad one also shows that a failed drop keeps the earlier
    // selection, as Browse does.
    for (const QString& path : {valid, invalid}) {
      browse(*browsed, path);
      drop(*dropped, {path});
      QCOMPARE(visible_state(*dropped), visible_state(*browsed));
      QCOMPARE(log_text(*dropped), log_text(*browsed));
    }
  }

  void dropping_several_files_or_a_folder_changes_nothing() {
    const auto window = make_window();
    browse(*window, write_file(QStringLiteral("kept.csv"), "Link\nhttps://example.test/@a\n"));
    const QStringList state = visible_state(*window);
    const QString other = write_file(QStringLiteral("other.csv"), "Link\nhttps://example.test/@b\n");
    // One file given twice is still two URLs and is refused; the folder is a single URL, so
    // counting URLs alone would let it through.
    for (const QStringList& paths : {QStringList{other, other}, QStringList{folder_.path()}}) {
      const QString before = log_text(*window);
      drop(*window, paths);
      QCOMPARE(visible_state(*window), state);
      QCOMPARE(log_text(*window).mid(before.size()), "[!] Drop a single CSV file to load it.\n");
    }
  }
};

QTEST_MAIN(BrowseFilesTest)
#include "browse_files_test.moc"
