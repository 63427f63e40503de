#pragma once

#include <QIcon>
#include <QMainWindow>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app_version/app_version.h"
#include "creator_list/creator_csv.h"
#include "runs/scrape_worker.h"
#include "runs/ui_message.h"
#include "scraper/bookmarklet_dialog.h"
#include "scraper/keep_awake.h"
#include "updates/update_check.h"

class QFileSystemWatcher;
class QLabel;
class QMimeData;
class QLineEdit;
class QSettings;
class QStackedWidget;
class QPushButton;
class QTimer;

namespace pellmoor::scraper {

class ActivityLogBox;
class ResultsPanel;
class SettingsCard;

// What the window takes from outside; tests replace the defaults.
struct HarlowgateOptions {
  std::string app_version{app_version::APP_VERSION};
  // How long the bookmarklet dialog's copy button shows "Copied to clipboard".
  std::chrono::milliseconds copy_caption_delay{COPY_CAPTION_RESTORE_DELAY};
  // From construction to the one update check, so the window is usable before any network traffic.
  std::chrono::milliseconds update_check_delay{2000};
  // Runs that delay; the default is the event loop's timer.
  SingleShot update_check_timer;
  // Where the update check looks; its app_version is replaced by the one above.
  updates::UpdateCheckSettings update_check;
  // The scrape worker's pause, HTTP settings and profile lookup.
  runs::ScrapeSettings scrape;
  // From a change to the shown list's file, made by another program while the
  // window is idle, to the table's reload; the changes within it are read once.
  std::chrono::milliseconds list_reload_delay{250};
  // Where runs keep the locks that allow one run per CSV across windows and processes.
  std::filesystem::path run_lock_folder{runs::run_lock_folder()};
  // Opens a URL in the desktop's browser; the default asks the desktop.
  std::function<void(const QString& url)> open_url;
  // Asks the user for a creator CSV; an empty result means cancelled. The
  // default is the desktop's file-open dialog.
  std::function<QString(QWidget* parent)> choose_csv_file;
  // Asks where to export the found e-mails; an empty result means cancelled.
  // The default is the desktop's save dialog.
  std::function<QString(QWidget* parent)> choose_export_file;
  // The INI file that keeps the window's preferences between launches; empty:
  // the platform's settings store.
  QString settings_file;
};

// The main window: sidebar, workspace cards, activity log, and the queue
// through which a run's thread reaches it.
class HarlowgateApp : public QMainWindow {
 public:
  explicit HarlowgateApp(HarlowgateOptions options = {});
  ~HarlowgateApp() override;

  // Starts the one background look for a newer release and returns at once;
  // a "development" build makes none. Its report reaches the log by a call
  // queued onto the window's thread, not through ui_queue.
  void check_for_updates();
  // Appends one entry and a line feed to the activity log.
  void log(const QString& text);
  void log_update_available(const QString& version, const QString& download_url);
  // Click handler of an update link; returns true: the click is fully handled.
  bool _open_update_link(const QString& download_url);
  // Handles every message in ui_queue, in the order they came. A put queues
  // a call of it onto the window's thread.
  void _process_ui_queue();
  // Opens the bookmarklet setup dialog and returns at once.
  void show_bookmarklet_modal();
  // Browse files: validates the chosen CSV and remembers it for the next Start.
  void import_creators_csv();
  // Browse files after the dialog, and a dropped file: load, count and remember.
  void load_selected_csv(const QString& path);
  // The files named on the command line: the first is loaded as Browse files
  // would load it, so "Open with" and file associations work.
  void open_command_line_file(const QStringList& files);
  // Start: checks the file and the row fields, then runs the worker on its own thread.
  void start_scraping();
  // Stop: the worker ends after the row in progress; a domain check ends without saving.
  void stop_scraping();
  // Check domains: the mail domains of every address in the list, on a thread
  // of their own that holds the file's run lock as a run does; the verdicts
  // are saved in one go.
  void check_domains();

  // The results table, built on first use if the first frame has not come yet.
  ResultsPanel& results();

  runs::UiQueue& ui_queue() noexcept { return ui_queue_; }
  // From a successful Start until the run's RunFinished has been handled, Stop or not.
  bool is_running() const noexcept { return is_running_; }
  // From a successful Check domains until its end has been handled.
  bool is_checking_domains() const noexcept { return is_checking_domains_; }
  const std::optional<std::filesystem::path>& csv_file_path() const noexcept { return csv_file_path_; }
  const QString& version_label() const noexcept { return version_label_; }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Runs on the thread that put a message: queues one drain onto the
  // window's thread unless one is queued already, which takes it too.
  void wake_for_messages();
  // The update check's one report: a newer release, or why there is no answer.
  void show_update_report(const updates::UpdateReport& report);
  void load_window_icon();
  // A refused or failed user action: its "[!]" line goes to the log and, when
  // the Results page hides the log, into the strip above the table as well.
  void log_refusal(const QString& line);
  // Start's checks of the list and the row fields, and the list's run lock,
  // for a run or a domain check. No value, with the refusal shown, when refused.
  std::optional<runs::RunRequest> claim_list(const std::string& start_row, const std::string& end_row);
  // Start, Stop and the status while a run or a domain check works on the
  // list, and once it has ended, with the list shown as it has saved it.
  void show_busy(const QString& status);
  void show_ready();
  // A domain check has ended; its last line, already in the log, goes into
  // the strip above the table too when the Results page shows.
  void show_domain_check_end(const QString& line);
  // One load of the list's file, shown everywhere the window shows the list:
  // the results table with its chips and shown count, and the count under the
  // path. Throws the load's errors, with nothing changed.
  void show_list(const std::filesystem::path& path, const creator_list::LoadOptions& options = {});
  // Shows the list's file anew when it is no longer the version shown; not
  // during a run, whose rows reach the table as they are saved. Returns the
  // load's error, if any: the table then stays as it was.
  std::optional<std::string> refresh_list();
  // The same, with its error in the log.
  void refresh_list_or_log();
  // Follows the shown list's file, and its folder, where a file that another
  // program saves by replacing it shows up again. True when the file had to
  // be watched anew.
  bool watch_list(const std::filesystem::path& path);
  QWidget* build_workspace();
  QWidget* build_header();
  QWidget* build_csv_card();
  QWidget* build_log_card();
  QWidget* build_log_heading();
  void add_shortcuts();
  void restore_geometry();
  QString last_folder() const;
  void remember_folder(const QString& file_path);
  void show_row_update(const runs::RowUpdate& update);
  // The run has ended: the window is Ready again, and says so outside itself
  // when it is not the active window.
  void show_run_finished();
  void load_dropped(const QMimeData& dropped);
  QWidget* build_settings_card();
  std::unique_ptr<QSettings> preferences() const;

  runs::UiQueue ui_queue_{[this] { wake_for_messages(); }};
  // Set from the put that queues a drain until that drain begins.
  std::atomic<bool> drain_queued_ = false;
  HarlowgateOptions options_;
  QString version_label_;
  bool is_running_ = false;
  bool is_checking_domains_ = false;
  std::optional<std::filesystem::path> csv_file_path_;
  // The running or last run's Stop, which its thread shares.
  std::shared_ptr<runs::StopSignal> run_stop_;
  // After the queue and the flag that their calls use, so they are joined
  // first. A window destroyed mid-run (as in tests) stops the worker, which
  // finishes the row in progress first, ends the update check at once, and
  // a domain check after the lookups in flight.
  std::jthread worker_;
  std::jthread update_check_;
  std::jthread domain_check_;
  // From Start to the run's RunFinished.
  std::optional<KeepAwake> keep_awake_;
  // The run's latest figures, its last ones once it has finished.
  std::optional<runs::RunProgress> run_progress_;
  int next_link_number_ = 1;

  QIcon window_icon_;  // kept so the icon stays valid for the window's life
  QLabel* title_label_ = nullptr;
  QLabel* desc_label_ = nullptr;
  QLabel* status_label_ = nullptr;
  QLineEdit* csv_path_entry_ = nullptr;
  QPushButton* choose_csv_btn_ = nullptr;
  QLabel* file_detail_label_ = nullptr;
  ActivityLogBox* log_box_ = nullptr;
  ResultsPanel* results_panel_ = nullptr;
  QStackedWidget* log_stack_ = nullptr;
  SettingsCard* settings_ = nullptr;
  // Made with the first list shown.
  QFileSystemWatcher* list_watcher_ = nullptr;
  QTimer* list_reload_timer_ = nullptr;
};

}  // namespace pellmoor::scraper
