/*
 * Builds the main window and joins it to the work that runs on other threads. A chosen or dropped
 * CSV is loaded into the results table and watched for changes; Start and the domain check then
 * claim it through claim_list, switch the buttons with show_busy and hand the request to a thread.
 * Those threads touch no widget: they put messages in ui_queue_ or post a call to the window's
 * thread. Both jobs end in show_ready, which turns the buttons back and reloads the list if the
 * file has changed.
 */
#include "scraper/harlowgate_app.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <new>
#include <utility>
#include <vector>

#include "app_version/version_label.h"
#include "creator_list/creator_csv.h"
#include "discovery/discovery_settings.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/number_format.h"
#include "platform/overloaded.h"
#include "runs/domain_list_check.h"
#include "runs/run_progress.h"
#include "scraper/activity_log_box.h"
#include "scraper/asset_path.h"
#include "scraper/desktop_notice.h"
#include "scraper/first_frame.h"
#include "scraper/palette.h"
#include "scraper/qt_paths.h"
#include "scraper/results_panel.h"
#include "scraper/settings_card.h"
#include "scraper/sidebar.h"
#include "scraper/theme.h"
#include "scraper/widgets.h"

namespace pellmoor::scraper {
namespace {

constexpr int SETTINGS_MIN_WIDTH = 260;
// Preference keys.
const QString FOLLOW_BIO_LINK_KEY = QStringLiteral("scrape/follow_bio_link");
const QString CHECK_DOMAINS_KEY = QStringLiteral("scrape/check_domains");
const QString LAST_FOLDER_KEY = QStringLiteral("files/last_folder");
const QString GEOMETRY_KEY = QStringLiteral("window/geometry");

void open_in_desktop_browser(const QString& url) {
  QDesktopServices::openUrl(QUrl(url));
}

// Bound to `context`: Qt drops the task when that object is destroyed before the delay is over.
void event_loop_single_shot(std::chrono::milliseconds delay, QObject* context, std::function<void()> task) {
  QTimer::singleShot(delay, context, std::move(task));
}

// The dialogs open in `folder`, the last one the user chose a file in.
std::function<QString(QWidget*)> csv_file_dialog(std::function<QString()> folder) {
  // The folder is asked for each time the dialog opens, so a file chosen in between moves the next
  // dialog to its folder. A cancelled dialog gives an empty string, which the callers take as no
  // choice.
  return [folder = std::move(folder)](QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Choose TikTok creators CSV"), folder(),
                                        QStringLiteral("CSV files (*.csv);;All files (*.*)"));
  };
}

std::function<QString(QWidget*)> export_file_dialog(std::function<QString()> folder) {
  return [folder = std::move(folder)](QWidget* parent) {
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Export e-mails"),
                                        QDir(folder()).filePath(QStringLiteral("emails.csv")),
                                        QStringLiteral("CSV files (*.csv)"));
  };
}

// A heading tab of the log card.
QPushButton* make_tab(const QString& text) {
  auto* tab = new QPushButton(text);
  // Checkable, so that the button group in build_log_heading can keep one tab checked at a time.
  tab->setCheckable(true);
  tab->setFont(ui_font(14, true));
  tab->setCursor(Qt::PointingHandCursor);
  set_style_sheet(tab, page_tab_style());
  return tab;
}

QFrame* make_card(const QString& name) {
  auto* card = new QFrame;
  style_card(card, name);
  return card;
}

}  // namespace

// Order matters here: build_workspace creates log_box_, csv_path_entry_ and settings_, so the
// event filters, the first log lines and the Results page have to come after it.
HarlowgateApp::HarlowgateApp(HarlowgateOptions options) : options_(std::move(options)) {
  // Hooks that the caller supplied are kept and just the unset ones get the desktop's own, so a
  // caller can replace the browser, the file dialogs and the update timer one by one.
  if (!options_.open_url) options_.open_url = open_in_desktop_browser;
  if (!options_.choose_csv_file) options_.choose_csv_file = csv_file_dialog([this] { return last_folder(); });
  if (!options_.choose_export_file)
    options_.choose_export_file = export_file_dialog([this] { return last_folder(); });
  if (!options_.update_check_timer) options_.update_check_timer = event_loop_single_shot;
  version_label_ = QString::fromStdString(app_version::version_label(options_.app_version));
  setWindowTitle(QStringLiteral("Pellmoor - Creator Email Finder - ") + version_label_);
  load_window_icon();
  resize(1100, 620);
  move(20, 20);
  setMinimumSize(960, 580);
  {
    const StyleSheetBatch styles;
    set_style_sheet(this, window_background_style());
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("root"));
    set_style_sheet(root, root_background_style());
    auto* grid = make_grid(root);
    auto* sidebar = new Sidebar(version_label_);
    connect(sidebar->bookmarklet_button(), &QPushButton::clicked, this,
            &HarlowgateApp::show_bookmarklet_modal);
    grid->addWidget(sidebar, 0, 0);
    grid->addWidget(padded(build_workspace(), 30, 25), 0, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);
    setCentralWidget(root);
  }
  setAcceptDrops(true);
  add_shortcuts();
  // After the default size and place, which stay in force when no usable geometry was saved.
  restore_geometry();
  // The log is filtered at its viewport because a scroll area receives drag and drop events there,
  // not on the outer widget. The search box gets the same filter in results(), once it exists.
  for (QWidget* target : std::initializer_list<QWidget*>{
           log_box_->viewport(), csv_path_entry_, settings_->start_row_entry(), settings_->end_row_entry()})
    target->installEventFilter(this);
  // The Results page is hidden at first: it is built after the first frame,
  // or earlier when something needs it.
  after_first_frame(*this, [this] { results(); });

  log(QStringLiteral("Welcome! Download a creators CSV using the bookmarklet."));
  log(QStringLiteral("\u2022 Choose the downloaded CSV and click 'Start Scraping'."));
  log(QStringLiteral("\u2022 Email results are saved to the same CSV file.\n"));

  // A build that makes no check schedules none.
  if (updates::is_update_check_enabled(options_.app_version))
    options_.update_check_timer(options_.update_check_delay, this, [this] { check_for_updates(); });
}

// The program itself ends without destroying the window; when tests do, the
// thread members are stopped and joined.
HarlowgateApp::~HarlowgateApp() {
  // The run watches this signal and not its jthread's stop token, so the request that jthread
  // makes as it is destroyed would not reach it, and the join would last until the run ended by
  // itself. Null until the first start.
  if (run_stop_) run_stop_->request_stop();
}

void HarlowgateApp::load_window_icon() {
  // A missing or unreadable icon only costs the icon: the window starts without it.
  const QString png_path = get_app_asset_path(QStringLiteral("pellmoor.png"));
  if (QFile::exists(png_path)) {
    const QPixmap image(png_path);
    if (!image.isNull()) {
      window_icon_ = QIcon(image);
      setWindowIcon(window_icon_);
      QApplication::setWindowIcon(window_icon_);
    }
  }
#ifdef Q_OS_WIN
  const QIcon ico(get_app_asset_path(QStringLiteral("pellmoor.ico")));
  // Replaces the PNG on this window alone; the application's icon and window_icon_ keep the PNG.
  if (!ico.isNull()) setWindowIcon(ico);
#endif
}

QWidget* HarlowgateApp::build_workspace() {
  auto* workspace = new QWidget;
  auto* grid = make_grid(workspace);
  place(grid, build_header(), 0, 0, 0, Pad(0, 22));
  auto* content = new QWidget;
  auto* content_grid = make_grid(content);
  place(content_grid, build_csv_card(), 0, 0, Pad(0, 14), Pad(0, 14));
  place(content_grid, build_log_card(), 1, 0, Pad(0, 14), 0);
  place(content_grid, build_settings_card(), 0, 1, 0, 0, {}, 2, 1);
  // Spare width goes to the file and log column and spare height to the log's row; the settings
  // column, which spans both rows, never gets narrower than its minimum.
  content_grid->setColumnStretch(0, 1);
  content_grid->setColumnMinimumWidth(1, SETTINGS_MIN_WIDTH);
  content_grid->setRowStretch(1, 1);
  grid->addWidget(content, 1, 0);
  grid->setColumnStretch(0, 1);
  grid->setRowStretch(1, 1);
  return workspace;
}

QWidget* HarlowgateApp::build_header() {
  auto* header = new QWidget;
  auto* grid = make_grid(header);
  place(grid, make_label(QStringLiteral("WORKSPACE  /  CREATOR CSV"), ui_font(10, true), UI_COLORS.muted), 0,
        0, 0, 0, Qt::AlignLeft);
  title_label_ = make_label(QStringLiteral("Find creator emails"), ui_font(27, true), UI_COLORS.text);
  title_label_->setObjectName(QStringLiteral("title_label"));
  place(grid, title_label_, 1, 0, 0, Pad(7, 3), Qt::AlignLeft);
  desc_label_ = make_label(
      QStringLiteral("Load a creator list, choose the rows to check, and save results back to your CSV."),
      ui_font(12, false), UI_COLORS.muted);
  desc_label_->setObjectName(QStringLiteral("desc_label"));
  place(grid, desc_label_, 2, 0, 0, 0, Qt::AlignLeft);

  QFrame* status_pill = make_frame(QStringLiteral("status_pill"), UI_COLORS.panel, 16);
  auto* pill_layout = make_row(status_pill);
  pill_layout->addWidget(
      padded(make_label(QStringLiteral("\u25CF"), default_family_font(11), UI_COLORS.green), Pad(12, 6), 8));
  // Reads READY, SCRAPING, CHECKING or STOPPING: show_busy, stop_scraping and show_ready set it.
  status_label_ = make_label(QStringLiteral("READY"), ui_font(10, true), UI_COLORS.text);
  status_label_->setObjectName(QStringLiteral("status_label"));
  status_label_->setAccessibleName(QStringLiteral("Status"));
  pill_layout->addWidget(padded(status_label_, Pad(0, 12), 8));
  place(grid, status_pill, 0, 1, Pad(15, 0), 0, Qt::AlignRight | Qt::AlignVCenter, 2, 1);
  grid->setColumnStretch(0, 1);
  return header;
}

QWidget* HarlowgateApp::build_csv_card() {
  QFrame* card = make_card(QStringLiteral("csv_card"));
  auto* grid = make_grid(card);
  place(grid, make_label(QStringLiteral("Creator list"), ui_font(15, true), UI_COLORS.text), 0, 0, 20,
        Pad(17, 2), Qt::AlignLeft);
  place(grid,
        make_label(QStringLiteral("Choose the CSV you downloaded from your TikTok creator page."),
                   ui_font(11, false), UI_COLORS.muted),
        1, 0, 20, Pad(0, 12), Qt::AlignLeft);

  auto* file_row = new QWidget;
  auto* row_grid = make_grid(file_row);
  csv_path_entry_ = make_entry(QStringLiteral("Choose creators_tiktok.csv..."), ui_font(11, false), 42);
  csv_path_entry_->setObjectName(QStringLiteral("csv_path_entry"));
  // Read-only, so that typing cannot drive the text shown away from csv_file_path_, the path that
  // Start uses. load_selected_csv sets the two together.
  csv_path_entry_->setReadOnly(true);
  csv_path_entry_->setAccessibleName(QStringLiteral("Creator CSV file"));
  place(row_grid, csv_path_entry_, 0, 0, Pad(0, 10), 0);
  choose_csv_btn_ = make_button(QStringLiteral("Browse files"), ui_font(11, true),
                                {UI_COLORS.panel_alt, UI_COLORS.border, UI_COLORS.text}, 120, 42);
  choose_csv_btn_->setObjectName(QStringLiteral("choose_csv_btn"));
  connect(choose_csv_btn_, &QPushButton::clicked, this, &HarlowgateApp::import_creators_csv);
  row_grid->addWidget(choose_csv_btn_, 0, 1);
  row_grid->setColumnStretch(0, 1);
  place(grid, file_row, 2, 0, 20, 0);

  file_detail_label_ = make_label(QStringLiteral("No CSV selected yet"), ui_font(10, false), UI_COLORS.muted);
  file_detail_label_->setObjectName(QStringLiteral("file_detail_label"));
  place(grid, file_detail_label_, 3, 0, 20, Pad(8, 16), Qt::AlignLeft);
  grid->setColumnStretch(0, 1);
  return card;
}

QWidget* HarlowgateApp::build_log_card() {
  QFrame* card = make_card(QStringLiteral("log_card"));
  auto* grid = make_grid(card);
  log_stack_ = new QStackedWidget;
  place(grid, build_log_heading(), 0, 0, 20, Pad(15, 10));

  log_box_ = new ActivityLogBox;
  log_box_->setObjectName(QStringLiteral("log_box"));
  log_box_->setAccessibleName(QStringLiteral("Activity log"));
  log_box_->setFont(mono_font(11));
  style_text_box(log_box_);
  log_box_->set_link_handler([this](const QString& url) { return _open_update_link(url); });
  // Tab moves on rather than typing a tab into the log.
  log_box_->setTabChangesFocus(true);
  // Added first, so it has index 0, the id of its tab. results() adds the second page, at index 1.
  log_stack_->addWidget(log_box_);
  place(grid, log_stack_, 1, 0, 16, Pad(0, 16));
  grid->setColumnStretch(0, 1);
  grid->setRowStretch(1, 1);
  return card;
}

// Builds the Results page on first use, whichever comes first: the task after the first frame, a
// click on a tab or a loaded file. Later calls return the same panel. It needs log_stack_ and
// log_box_, so it cannot run before build_log_card. Code that must not build the page as a side
// effect, such as log_refusal, looks at results_panel_ instead.
ResultsPanel& HarlowgateApp::results() {
  if (results_panel_ != nullptr) return *results_panel_;
  const StyleSheetBatch styles;
  results_panel_ = new ResultsPanel({.open_url = [this](const QString& url) { options_.open_url(url); },
                                     .log = [this](const QString& line) { log(line); },
                                     .refuse = [this](const QString& line) { log_refusal(line); },
                                     // Its failure was logged when the file changed.
                                     .refresh_list = [this] { refresh_list(); },
                                     .choose_export_file =
                                         [this](QWidget* parent) {
                                           // An export moves the remembered folder too; a
                                           // cancelled dialog gives an empty path and leaves it as
                                           // it was.
                                           const QString path = options_.choose_export_file(parent);
                                           if (!path.isEmpty()) remember_folder(path);
                                           return path;
                                         }});
  log_stack_->addWidget(results_panel_);
  // Made last, the page's controls would come last in the keyboard's order;
  // they belong right after the log, whose page they share.
  std::vector<QWidget*> controls;
  // The focus chain is a ring through the window's widgets, in which the panel's own follow the
  // panel, so the walk ends at the first widget outside it. The controls are collected before
  // anything is reordered, since setTabOrder rewires the very chain being walked.
  for (QWidget* next = results_panel_->nextInFocusChain(); results_panel_->isAncestorOf(next);
       next = next->nextInFocusChain()) {
    if ((next->focusPolicy() & Qt::TabFocus) != 0) controls.push_back(next);
  }
  QWidget* previous = log_box_;
  // exchange returns the old `previous` and stores `control` in its place. With controls A and B
  // the calls are setTabOrder(log, A) and then setTabOrder(A, B), which makes one unbroken
  // sequence.
  for (QWidget* control : controls) QWidget::setTabOrder(std::exchange(previous, control), control);
  results_panel_->search_box()->installEventFilter(this);
  connect(results_panel_->check_domains_button(), &QPushButton::clicked, this, &HarlowgateApp::check_domains);
  return *results_panel_;
}

// "Activity log" and "Results" switch the card's page; the log is one click away.
QWidget* HarlowgateApp::build_log_heading() {
  auto* heading = new QWidget;
  auto* row = make_row(heading);
  auto* tabs = new QButtonGroup(heading);
  const std::array<std::pair<QString, QString>, 2> pages{{
      {QStringLiteral("Activity log"), QStringLiteral("log_tab")},
      {QStringLiteral("Results"), QStringLiteral("results_tab")},
  }};
  // The loop index serves as the button's id and as the page's index in log_stack_, so the order
  // of `pages` must match the order in which the pages are added to the stack.
  for (int page = 0; page < static_cast<int>(pages.size()); ++page) {
    QPushButton* tab = make_tab(pages[static_cast<std::size_t>(page)].first);
    tab->setObjectName(pages[static_cast<std::size_t>(page)].second);
    tabs->addButton(tab, page);
    row->addWidget(tab);
  }
  tabs->button(0)->setChecked(true);
  // idClicked answers to clicks and not to the setChecked call above, so the Results page is not
  // built here at start-up. In the handler results() comes before the switch, so that index 1
  // exists when it is asked for.
  connect(tabs, &QButtonGroup::idClicked, this, [this](int page) {
    results().clear_notice();
    log_stack_->setCurrentIndex(page);
  });
  row->addStretch(1);
  row->addWidget(make_label(QStringLiteral("LIVE"), ui_font(9, true), UI_COLORS.green), 0, Qt::AlignRight);
  return heading;
}

QWidget* HarlowgateApp::build_settings_card() {
  const std::unique_ptr<QSettings> saved = preferences();
  // Both options are off until the user has switched them on once. Each toggle is stored as it
  // happens, so the choice does not depend on how the program ends.
  settings_ = new SettingsCard(saved->value(FOLLOW_BIO_LINK_KEY, false).toBool(),
                               saved->value(CHECK_DOMAINS_KEY, false).toBool());
  connect(settings_->bio_link_check(), &QCheckBox::toggled, this,
          [this](bool checked) { preferences()->setValue(FOLLOW_BIO_LINK_KEY, checked); });
  connect(settings_->domain_check(), &QCheckBox::toggled, this,
          [this](bool checked) { preferences()->setValue(CHECK_DOMAINS_KEY, checked); });
  connect(settings_->start_button(), &QPushButton::clicked, this, &HarlowgateApp::start_scraping);
  connect(settings_->stop_button(), &QPushButton::clicked, this, &HarlowgateApp::stop_scraping);
  return settings_;
}

void HarlowgateApp::check_for_updates() {
  // Works on a copy, whose version is overwritten: options_.app_version decides, whatever
  // update_check held.
  updates::UpdateCheckSettings settings = options_.update_check;
  settings.app_version = options_.app_version;
  // The report goes to the window's thread; the window joins the check's
  // thread before it goes, so no report outlives it.
  update_check_ = updates::check_for_updates(
      [this](updates::UpdateReport report) {
        // The callback may run on the check's thread, so it just posts the report, moved into the
        // task, and the widgets are touched later on the window's own thread.
        QMetaObject::invokeMethod(
            this, [this, report = std::move(report)] { show_update_report(report); }, Qt::QueuedConnection);
      },
      std::move(settings));
}

void HarlowgateApp::show_update_report(const updates::UpdateReport& report) {
  std::visit(
      platform::Overloaded{[this](const updates::UpdateNotice& notice) {
                             log_update_available(QString::fromStdString(notice.version),
                                                  QString::fromStdString(notice.download_url));
                           },
                           [this](const platform::LogLine& line) { log(QString::fromStdString(line.text)); }},
      report);
}

// For the window's thread alone; a worker puts a LogLine in ui_queue_ instead. The line break is
// added here, so a text that already ends in one leaves a blank line after it.
void HarlowgateApp::log(const QString& text) {
  log_box_->append_text(text + QLatin1Char('\n'));
  log_box_->scroll_to_end();
}

void HarlowgateApp::log_update_available(const QString& version, const QString& download_url) {
  log_box_->append_text(QStringLiteral("[Update available] Pellmoor %1 is available: ").arg(version));
  // The counter goes up with each link, so two notices in one log get ranges with different names.
  log_box_->append_link(download_url, QStringLiteral("update_download_%1").arg(next_link_number_++),
                        to_color(UI_COLORS.blue));
  log_box_->append_text(QStringLiteral("\n"));
  log_box_->scroll_to_end();
}

bool HarlowgateApp::_open_update_link(const QString& download_url) {
  log_box_->setFocus(Qt::MouseFocusReason);
  options_.open_url(download_url);
  // Tells the log box that the click is fully handled.
  return true;
}

void HarlowgateApp::_process_ui_queue() {
  // A resumed run of a long list queues a line and a progress message for
  // every skipped row: the lines go into the log in one edit and one scroll,
  // and only the drain's last progress is shown.
  QString lines;
  std::optional<runs::RunProgress> progress;
  // Has to run before a row update or the run's end is shown, so that the log keeps the order of
  // the queue. With two lines and then RunFinished waiting, both lines are in the log before
  // show_run_finished can add a failed reload. An empty buffer costs no edit and no scroll.
  const auto flush_lines = [&] {
    if (lines.isEmpty()) return;
    log_box_->append_text(lines);
    log_box_->scroll_to_end();
    lines.clear();
  };
  while (auto message = ui_queue_.try_take()) {
    std::visit(platform::Overloaded{[&](const platform::LogLine& line) {
                                      lines += QString::fromStdString(line.text) + QLatin1Char('\n');
                                    },
                                    [&](const runs::RunProgress& figures) {
                                      progress = figures;
                                      // Stored at once and not after the loop, because a
                                      // RunFinished later in the same drain reads it for the
                                      // desktop notice.
                                      run_progress_ = figures;
                                    },
                                    [&](const runs::RowUpdate& update) {
                                      flush_lines();
                                      show_row_update(update);
                                    },
                                    [&](const runs::RunFinished&) {
                                      flush_lines();
                                      show_run_finished();
                                    }},
               *message);
  }
  flush_lines();
  if (progress) settings_->show_progress(*progress);
}

// Meant to be called from any thread. The exchange lets the first caller post a drain and sends
// the others back while that one is pending, so ten messages in quick succession can cost a single
// event in the window's queue.
void HarlowgateApp::wake_for_messages() {
  if (drain_queued_.exchange(true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the drain takes anything: a message put from here on
        // queues the next drain, unless this one takes it first.
        drain_queued_ = false;
        _process_ui_queue();
      },
      Qt::QueuedConnection);
}

void HarlowgateApp::show_bookmarklet_modal() {
  scraper::show_bookmarklet_modal(this, options_.copy_caption_delay);
}

// The common end of a scrape and a domain check. The caller clears its own busy flag first, since
// refresh_list does nothing while is_running_ is set.
void HarlowgateApp::show_ready() {
  QPushButton* start = settings_->start_button();
  QPushButton* stop = settings_->stop_button();
  // Start is enabled before the focus is moved, as a disabled button cannot take it, and Stop is
  // disabled after, so that Qt does not pass its focus on to some other control.
  start->setEnabled(true);
  // Focus left on Stop, or let go when Stop was pressed, goes back to Start.
  if (stop->hasFocus() || focusWidget() == nullptr) start->setFocus();
  stop->setEnabled(false);
  results().check_domains_button()->setEnabled(true);
  status_label_->setText(QStringLiteral("READY"));
  // The saves, and any change that stopped them, are in the file now.
  refresh_list_or_log();
}

void HarlowgateApp::show_run_finished() {
  // Cleared before show_ready, or the reload at its end would be skipped and the table would miss
  // a change made by another program.
  is_running_ = false;
  results().model().set_active_row(std::nullopt);
  settings_->bio_link_check()->setEnabled(true);
  settings_->domain_check()->setEnabled(true);
  show_ready();
  // Ends what start_scraping began with emplace, so the request to stay awake lasts no longer than
  // the run.
  keep_awake_.reset();
  // A user who has the window in front sees the end there; the taskbar alert and the desktop
  // notice are for a window in the background.
  if (isActiveWindow()) return;
  QApplication::alert(this);
  // run_progress_ is empty when the run ended before it reported any figures; the notice then
  // describes a default RunProgress.
  show_desktop_notice(*this,
                      QStringLiteral("Pellmoor: ") +
                          to_qstring(runs::describe_run_end(run_progress_.value_or(runs::RunProgress{}))));
}

// Gives each caller a new QSettings of its own, which writes its pending changes when it is
// destroyed. With settings_file set it is that INI file, and otherwise the store Qt chooses for
// the application.
std::unique_ptr<QSettings> HarlowgateApp::preferences() const {
  if (options_.settings_file.isEmpty()) return std::make_unique<QSettings>();
  return std::make_unique<QSettings>(options_.settings_file, QSettings::IniFormat);
}

// The table follows a run only while it shows the file that the run writes.
void HarlowgateApp::show_row_update(const runs::RowUpdate& update) {
  ResultsModel& model = results().model();
  // The user may load another list while a run goes on; its updates are then dropped here, since
  // their row numbers would point at the wrong creators.
  if (!model.path() || platform::path_text(*model.path()) != update.csv_path) return;
  // From the file's row numbers to the model's index, which starts at 0: a row equal to
  // FIRST_CREATOR_ROW is index 0, the next one index 1.
  const auto index = static_cast<std::size_t>(update.row - runs::FIRST_CREATOR_ROW);
  if (update.saved) {
    model.update_result(index, update.result, update.email_source, update.reason, update.email_domain);
  } else {
    // Not saved means that the row's lookup is just beginning, so the row is marked as the active
    // one and its stored result is left alone.
    model.set_active_row(index);
  }
}

QString HarlowgateApp::last_folder() const {
  // Empty until a first file has been chosen, loaded or exported.
  return preferences()->value(LAST_FOLDER_KEY).toString();
}

void HarlowgateApp::remember_folder(const QString& file_path) {
  preferences()->setValue(LAST_FOLDER_KEY, QFileInfo(file_path).absolutePath());
}

void HarlowgateApp::add_shortcuts() {
  const auto shortcut = [this](const QKeySequence& keys, auto handler) {
    // A child of the window, which deletes it.
    auto* action = new QShortcut(keys, this);
    connect(action, &QShortcut::activated, this, handler);
  };
  shortcut(QKeySequence::Open, [this] { import_creators_csv(); });
  // Follows the button's state, so the keys start nothing while a run or a domain check is on. Qt
  // reports the main Return key and the keypad's Enter as different keys, so each has its own
  // shortcut.
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), [this] {
    if (settings_->start_button()->isEnabled()) start_scraping();
  });
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), [this] {
    if (settings_->start_button()->isEnabled()) start_scraping();
  });
  shortcut(QKeySequence(Qt::Key_Escape), [this] {
    if (settings_->stop_button()->isEnabled()) stop_scraping();
  });
}

// The last size and place, when they still fit on one of the screens.
void HarlowgateApp::restore_geometry() {
  const QByteArray saved = preferences()->value(GEOMETRY_KEY).toByteArray();
  if (saved.isEmpty()) return;
  // Kept to undo the restore: the saved geometry has to be applied before the resulting frame can
  // be compared with the screens.
  const QRect before = geometry();
  if (!restoreGeometry(saved)) return;
  for (const QScreen* screen : QGuiApplication::screens()) {
    // One screen has to hold the whole frame, title bar included. A frame that reaches from x =
    // 1500 to x = 2600 does not fit on a single screen 1920 wide, so the window goes back to where
    // it was.
    if (screen->availableGeometry().contains(frameGeometry())) return;
  }
  setGeometry(before);
}

void HarlowgateApp::closeEvent(QCloseEvent* event) {
  preferences()->setValue(GEOMETRY_KEY, saveGeometry());
  QMainWindow::closeEvent(event);
}

void HarlowgateApp::open_command_line_file(const QStringList& files) {
  // Later files are ignored. The path is made absolute at once, so that reading the list again
  // does not depend on the working directory.
  if (!files.isEmpty()) load_selected_csv(QFileInfo(files.front()).absoluteFilePath());
}

void HarlowgateApp::import_creators_csv() {
  const QString path = options_.choose_csv_file(this);
  // An empty path is a cancelled dialog and leaves the current list as it is.
  if (!path.isEmpty()) load_selected_csv(path);
}

void HarlowgateApp::load_selected_csv(const QString& path) {
  try {
    // First, because it throws when the load fails: the earlier table, csv_file_path_ and the
    // remembered folder then all stay in place, and a Start still works on the list that was open.
    show_list(to_filesystem_path(path));
  } catch (const platform::Error& error) {
    // The load's I/O, decoding, CSV syntax, validation and memory errors all land here.
    log_refusal(QStringLiteral("[!] Could not open this CSV: ") + QString::fromStdString(error.what()));
    return;
  }
  csv_file_path_ = to_filesystem_path(path);
  remember_folder(path);
  csv_path_entry_->setText(path);
  // The figures of the last run belong to the list shown before; a run that
  // goes on still reports its own.
  if (!is_running_) settings_->hide_progress();
  results().clear_notice();
  log(QStringLiteral("[*] Loaded %1 creator rows from %2.")
          .arg(results().model().rowCount())
          .arg(QFileInfo(path).fileName()));
  log(QStringLiteral("[*] Emails will be written into this CSV.\n"));
}

// Throws platform::Error when the file cannot be loaded, with the table, the label and the watch
// still untouched, because the load comes before every change.
void HarlowgateApp::show_list(const std::filesystem::path& path, const creator_list::LoadOptions& options) {
  // Filled in by the load and handed to the model with the table, so that refresh_list can tell
  // later whether the file differs from what is shown.
  platform::FileVersion version;
  creator_list::CreatorTable table =
      creator_list::load_creator_csv(path, discovery::PROFILE_URL_PREFIX, options, &version);
  // Counted before the table is moved into the panel.
  const std::size_t row_count = table.rows.size();
  results().show_table(std::move(table), path, version);
  file_detail_label_->setText(
      QStringLiteral("%1 %2 loaded  \u00B7  Results will be saved to this file.")
          .arg(QString::fromStdString(platform::group_thousands(row_count)),
               to_qstring(platform::noun_for(row_count, "creator row", "creator rows"))));
  // An empty list is no success: Start will refuse it.
  set_label_color(file_detail_label_, row_count == 0 ? UI_COLORS.muted : UI_COLORS.green);
  watch_list(path);
}

// Returns the reason when a reload failed. No value means that the list was reloaded or that there
// was nothing to do: no file shown, a run going on, or a file that is unchanged.
std::optional<std::string> HarlowgateApp::refresh_list() {
  const ResultsModel& model = results().model();
  // During a run the table follows the RowUpdate messages, and the saves that the watcher notices
  // must not trigger a reload for each row. show_ready catches up once the run is over.
  if (is_running_ || !model.path()) return std::nullopt;
  try {
    if (platform::is_unchanged(*model.path(), model.version())) return std::nullopt;
  } catch (const platform::Error&) {
    // Unreadable now: the load below says why.
  }
  try {
    // A copy: the load replaces the model's own.
    show_list(std::filesystem::path(*model.path()));
  } catch (const platform::Error& error) {
    return error.what();
  }
  return std::nullopt;
}

void HarlowgateApp::refresh_list_or_log() {
  if (const std::optional<std::string> error = refresh_list())
    log(QStringLiteral("[!] Could not open this CSV: ") + QString::fromStdString(*error));
}

// Points the watcher at `path` and at its folder, and creates it on first use. True means that a
// new watch on the file was made; false covers both a file that was already watched and one that
// cannot be watched now, for instance because it is missing.
bool HarlowgateApp::watch_list(const std::filesystem::path& path) {
  const QString file = to_qstring_path(path);
  if (list_watcher_ == nullptr) {
    list_watcher_ = new QFileSystemWatcher(this);
    list_reload_timer_ = new QTimer(this);
    list_reload_timer_->setSingleShot(true);
    list_reload_timer_->setInterval(options_.list_reload_delay);
    connect(list_reload_timer_, &QTimer::timeout, this, [this] { refresh_list_or_log(); });
    // A save that replaces the file ends the watch on it: it is watched anew.
    connect(list_watcher_, &QFileSystemWatcher::fileChanged, this, [this] {
      if (const auto& shown = results().model().path()) watch_list(*shown);
      // Starting a timer that is running restarts it, so several changes in quick succession end
      // in one reload, list_reload_delay after the last of them.
      list_reload_timer_->start();
    });
    // Catches a file that was removed and comes back. While it is gone the watch on it cannot be
    // renewed; when the folder changes again and the file is there, watch_list returns true and
    // the reload starts. Other changes in the folder find the file still watched, get false and
    // reload nothing.
    connect(list_watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
      const auto& shown = results().model().path();
      if (shown && watch_list(*shown)) list_reload_timer_->start();
    });
  }
  if (!list_watcher_->files().isEmpty() && list_watcher_->files().constFirst() == file) return false;
  const QString folder = QFileInfo(file).absolutePath();
  // The folder's watch is kept when the new list lies in the same folder. Qt prints a warning when
  // removePaths gets an empty list, hence the checks before both removals.
  if (!list_watcher_->directories().contains(folder)) {
    if (!list_watcher_->directories().isEmpty()) list_watcher_->removePaths(list_watcher_->directories());
    list_watcher_->addPath(folder);
  }
  // Leaves one watched file at most, which the comparison with the first entry above relies on.
  if (!list_watcher_->files().isEmpty()) list_watcher_->removePaths(list_watcher_->files());
  return list_watcher_->addPath(file);
}

// Goes to the log in every case, and also onto the Results page when that page is in front and
// hides the log. Before the page is built the log alone gets the line.
void HarlowgateApp::log_refusal(const QString& line) {
  log(line);
  if (results_panel_ != nullptr && log_stack_->currentWidget() == results_panel_)
    results_panel_->show_notice(line);
}

void HarlowgateApp::start_scraping() {
  // The table shows the file as the run will read it; a file that cannot be
  // read is Start's to report.
  refresh_list();
  // The two fields go on as the user typed them: check_start judges them, and claim_list has
  // already reported a refusal when no request comes back.
  std::optional<runs::RunRequest> request = claim_list(settings_->start_row_entry()->text().toStdString(),
                                                       settings_->end_row_entry()->text().toStdString());
  if (!request) return;
  is_running_ = true;
  show_busy(QStringLiteral("SCRAPING"));
  settings_->bio_link_check()->setEnabled(false);
  settings_->domain_check()->setEnabled(false);
  // The thread gets a copy with the two options as they stand now. Their check boxes are disabled
  // for the length of the run, so what they show stays what the run does.
  runs::ScrapeSettings settings = options_.scrape;
  settings.follow_bio_link = settings_->bio_link_check()->isChecked();
  settings.check_domains = settings_->domain_check()->isChecked();
  // A StopSignal stays requested once it has been, so each run needs a new one. It is shared,
  // because the thread's copy must keep its signal alive when run_stop_ is pointed at the next.
  run_stop_ = std::make_shared<runs::StopSignal>();
  // The previous worker has queued its last message already; only its thread
  // may linger, and the assignment joins it.
  worker_ = std::jthread(
      [this, request = std::move(*request), settings = std::move(settings), stop = run_stop_]() mutable {
        runs::process_csv(std::move(request), *stop, ui_queue_, settings);
      });
  // Loses no figures of the new run although the thread is already going: the queue is drained on
  // this same thread, so not before this function has returned.
  run_progress_.reset();
  keep_awake_.emplace(QStringLiteral("Looking up creators' e-mail addresses"));
}

// Returns the request that a job needs, or no value once the reason has been shown. The request
// carries the lock that a run releases at its end, so it is moved all the way into the worker's
// thread.
std::optional<runs::RunRequest> HarlowgateApp::claim_list(const std::string& start_row,
                                                          const std::string& end_row) {
  runs::StartCheck check;
  try {
    check = runs::check_start(csv_file_path_, start_row, end_row, options_.run_lock_folder);
  } catch (const std::bad_alloc&) {
    // Running out of memory while the file is checked becomes a refusal like the others and does
    // not escape into Qt's event loop, which is not built to carry exceptions.
    log_refusal(to_qstring(runs::UNREADABLE_FILE_REFUSAL) + to_qstring(creator_list::OUT_OF_MEMORY_MESSAGE));
    return std::nullopt;
  }
  if (!check.refusal.empty()) {
    log_refusal(QString::fromStdString(check.refusal));
    return std::nullopt;
  }
  results().clear_notice();
  return std::move(check.request);
}

void HarlowgateApp::show_busy(const QString& status) {
  // Stop first: a Start that has the keyboard focus hands it on to the next
  // control that can take it as it is disabled.
  settings_->stop_button()->setEnabled(true);
  settings_->start_button()->setEnabled(false);
  // One job at a time: Start and the domain check's button are both off until show_ready.
  results().check_domains_button()->setEnabled(false);
  status_label_->setText(status);
}

void HarlowgateApp::stop_scraping() {
  // The run itself logs that it is stopping, and the domain check that it stopped.
  if (run_stop_) run_stop_->request_stop();
  // One Stop button serves both jobs, so both are asked. The idle one takes no notice: an empty
  // jthread ignores the request, and the signal of a finished run is replaced at the next start.
  domain_check_.request_stop();
  status_label_->setText(QStringLiteral("STOPPING"));
  // Not on to the next control: Start takes the focus once the run has ended.
  QPushButton* stop = settings_->stop_button();
  if (stop->hasFocus()) stop->clearFocus();
  stop->setEnabled(false);
}

void HarlowgateApp::check_domains() {
  // Tested before claim_list, so that a second call neither claims the file again nor waits on
  // this thread for the earlier check to be joined.
  if (is_running_ || is_checking_domains_) return;
  // The whole list: the row fields are the run's.
  std::optional<runs::RunRequest> request = claim_list(std::to_string(runs::FIRST_CREATOR_ROW), "");
  if (!request) return;
  is_checking_domains_ = true;
  show_busy(QStringLiteral("CHECKING"));
  // The previous check has queued its end already; the assignment joins its thread.
  domain_check_ = std::jthread([this, request = std::move(*request),
                                settings = options_.scrape.domain_check](std::stop_token stop) mutable {
    // Kept beside the queue because the Results page shows just the final line, while the log gets
    // them all.
    std::string last_line;
    const auto line = [this, &last_line](std::string text) {
      last_line = text;
      ui_queue_.put(platform::LogLine{std::move(text)});
    };
    try {
      // Stops through the jthread's own token, which stop_scraping sets, where a scrape uses a
      // StopSignal.
      const runs::DomainListOutcome outcome = runs::check_list_domains(
          std::move(request), settings, [&stop] { return stop.stop_requested(); }, line);
      if (outcome.ending == runs::DomainListEnding::saved)
        line("[*] " + runs::describe_domain_list_outcome(outcome));
    } catch (const std::exception& error) {
      // An exception that left the thread's function would end the whole program, so it becomes a
      // line of the log and the end of the check is still posted below.
      line("[!] Could not check the domains: " + std::string(error.what()));
    }
    // Queued after the drain of its lines, so the log has them first.
    QMetaObject::invokeMethod(
        this, [this, last_line = QString::fromStdString(last_line)] { show_domain_check_end(last_line); },
        Qt::QueuedConnection);
  });
}

void HarlowgateApp::show_domain_check_end(const QString& line) {
  // Cleared on the window's thread, where check_domains reads it, so the flag needs no lock.
  is_checking_domains_ = false;
  show_ready();
  // show_ready has just called results(), so results_panel_ is set by now. The line's mark picks
  // the tone: "[!] Could not check the domains: ..." is shown as a refusal, a line that starts
  // with "[*]" as a report.
  if (log_stack_->currentWidget() == results_panel_)
    results_panel_->show_notice(
        line, line.startsWith(QStringLiteral("[!]")) ? NoticeTone::refusal : NoticeTone::report);
}

void HarlowgateApp::dragEnterEvent(QDragEnterEvent* event) {
  // Takes anything that carries URLs. Their number and kind are judged at the drop, where a
  // refusal can be explained in words.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void HarlowgateApp::dropEvent(QDropEvent* event) {
  event->acceptProposedAction();
  load_dropped(*event->mimeData());
}

void HarlowgateApp::load_dropped(const QMimeData& dropped) {
  const QList<QUrl> urls = dropped.urls();
  // Two files, or a link to a web page, give an empty path, which ends in the same refusal as a
  // folder.
  const QString path =
      urls.size() == 1 && urls.front().isLocalFile() ? urls.front().toLocalFile() : QString();
  if (path.isEmpty() || QFileInfo(path).isDir()) {
    log_refusal(QStringLiteral("[!] Drop a single CSV file to load it."));
    return;
  }
  load_selected_csv(path);
}

// The text widgets take drops of their own: a file dropped on them would land
// as its URL's text. Files go to the window; plain text still goes in.
bool HarlowgateApp::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
    // Qt derives the drag-enter and drag-move events from QDropEvent, so one cast fits all three
    // types.
    auto* drag = static_cast<QDropEvent*>(event);
    if (drag->mimeData()->hasUrls()) {
      drag->acceptProposedAction();
      if (type == QEvent::Drop) load_dropped(*drag->mimeData());
      // Keeps the event from the text widget. Enter and move events are accepted on the way as
      // well, since Qt delivers no drop to a widget that turned the drag away.
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace pellmoor::scraper
