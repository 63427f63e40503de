#pragma once

#include <QWidget>
#include <array>
#include <filesystem>
#include <functional>

#include "creator_list/creator_csv.h"
#include "creator_list/email_export.h"
#include "platform/files.h"
#include "scraper/results_model.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace pellmoor::scraper {

// What the panel needs from the window.
struct ResultsPanelHooks {
  std::function<void(const QString& url)> open_url;
  std::function<void(const QString& line)> log;
  // A refused or failed action's "[!]" line, for the log and the notice strip.
  std::function<void(const QString& line)> refuse;
  // Loads the list again if its file changed, so Copy and Export act on the rows shown.
  std::function<void()> refresh_list;
  // Asks where to export; an empty result means cancelled.
  std::function<QString(QWidget* parent)> choose_export_file;
};

// How the strip above the table reads: a refusal, or the report of an action.
enum class NoticeTone { refusal, report };

// The loaded creator list as a table: filter chips with counts, a search box,
// the found addresses out through the clipboard or an export file, and the
// check of their domains.
class ResultsPanel : public QWidget {
 public:
  explicit ResultsPanel(ResultsPanelHooks hooks, QWidget* parent = nullptr);

  // One load of the file at `path`, which was `version` then. The same file
  // loaded again keeps its place in the table.
  void show_table(creator_list::CreatorTable table, std::filesystem::path path,
                  platform::FileVersion version = {});
  ResultsModel& model() noexcept { return model_; }
  ResultsFilter& filter() noexcept { return filter_; }
  QLineEdit* search_box() const noexcept { return search_; }
  // The window runs the check; the panel only holds its button.
  QPushButton* check_domains_button() const noexcept { return check_domains_btn_; }

  // The distinct addresses of the rows shown, one per line, to the clipboard.
  // Like the export, it leaves out the addresses whose domain cannot receive
  // mail when the user asks.
  void copy_emails();
  // Every found address of the list into a new CSV that the user chooses.
  void export_emails();
  // The Details column, hidden at first; the header's context menu toggles it.
  void set_details_shown(bool shown);
  bool details_shown() const noexcept { return details_shown_; }

  // The strip above the table that shows why an action was refused.
  void show_notice(const QString& line, NoticeTone tone = NoticeTone::refusal);
  void clear_notice();

 private:
  void refresh_counts();
  void show_column_menu(const QPoint& at);
  void open_row(const QModelIndex& index);
  void choose_chip(Chip chip);
  // Fits the columns to their longest values, then lays them out.
  void fit_columns();
  // The row's result, when wider than its column so far, widens the column.
  void fit_result(int row);
  // The fitted columns within the table's width; the link takes what is left.
  void lay_out_columns();
  // Which addresses Copy and Export take, and what their log lines add when some are left out.
  creator_list::EmailFilter email_filter() const;
  QString left_out_note() const;

  ResultsPanelHooks hooks_;
  ResultsModel model_;
  ResultsFilter filter_;
  std::array<QPushButton*, CHIP_COUNT> chips_{};
  QWidget* notice_ = nullptr;
  QLabel* notice_text_ = nullptr;
  QLineEdit* search_ = nullptr;
  QTableView* table_ = nullptr;
  QLabel* shown_label_ = nullptr;
  QPushButton* check_domains_btn_ = nullptr;
  QCheckBox* skip_bad_domains_ = nullptr;
  bool details_shown_ = false;
  // The widths the columns' values ask for, by column.
  std::array<int, ResultsModel::source_column + 1> fitted_{};
};

}  // namespace pellmoor::scraper
