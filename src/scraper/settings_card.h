#pragma once

#include <QFrame>

#include "runs/run_progress.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace pellmoor::scraper {

// The "Scrape settings" card: the rows to check, the link-in-bio and domain
// check options, Start and Stop, and the progress of the last run under them.
class SettingsCard : public QFrame {
 public:
  SettingsCard(bool follow_bio_link, bool check_domains, QWidget* parent = nullptr);

  QLineEdit* start_row_entry() const noexcept { return start_row_entry_; }
  QLineEdit* end_row_entry() const noexcept { return end_row_entry_; }
  QCheckBox* bio_link_check() const noexcept { return bio_link_check_; }
  QCheckBox* domain_check() const noexcept { return domain_check_; }
  QPushButton* start_button() const noexcept { return start_btn_; }
  QPushButton* stop_button() const noexcept { return stop_btn_; }

  // The run's figures in the bar and the line under it, shown from the first report.
  void show_progress(const runs::RunProgress& progress);
  // The last run's progress line and bar, gone.
  void hide_progress();

 private:
  QLineEdit* start_row_entry_ = nullptr;
  QLineEdit* end_row_entry_ = nullptr;
  QCheckBox* bio_link_check_ = nullptr;
  QCheckBox* domain_check_ = nullptr;
  QPushButton* start_btn_ = nullptr;
  QPushButton* stop_btn_ = nullptr;
  QProgressBar* progress_bar_ = nullptr;
  QLabel* progress_label_ = nullptr;
};

}  // namespace pellmoor::scraper
