#pragma once

#include <QWidget>
#include <array>
#include <filesystem>
#include <functional>

#include "creator_list/creator_csv.h"
#include "scraper/results_model.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace pellmoor::scraper {

// What the panel needs from the window.
struct ResultsPanelHooks {
  std::function<void(const QString& url)> open_url;
  std::function<void(const QString& line)> log;
  // Asks where to export; an empty result means cancelled.
  std::function<QString(QWidget* parent)> choose_export_file;
};

// The loaded creator list as a table: filter chips with counts, a search box,
// and the found addresses out through the clipboard or an export file.
class ResultsPanel : public QWidget {
 public:
  explicit ResultsPanel(ResultsPanelHooks hooks, QWidget* parent = nullptr);

  void show_table(creator_list::CreatorTable table, std::filesystem::path path);
  ResultsModel& model() noexcept { return model_; }
  ResultsFilter& filter() noexcept { return filter_; }
  QLineEdit* search_box() const noexcept { return search_; }

  // The distinct addresses of the rows shown, one per line, to the clipboard.
  void copy_emails();
  // Every found address of the list into a new CSV that the user chooses.
  void export_emails();
  // The Details column, hidden at first; the header's context menu toggles it.
  void set_details_shown(bool shown);
  bool details_shown() const noexcept { return details_shown_; }

 private:
  void refresh_counts();
  void show_column_menu(const QPoint& at);
  void open_row(const QModelIndex& index);

  ResultsPanelHooks hooks_;
  ResultsModel model_;
  ResultsFilter filter_;
  std::array<QPushButton*, 5> chips_{};
  QLineEdit* search_ = nullptr;
  QTableView* table_ = nullptr;
  QLabel* shown_label_ = nullptr;
  bool details_shown_ = false;
};

}  // namespace pellmoor::scraper
