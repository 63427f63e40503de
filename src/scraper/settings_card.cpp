#include "scraper/settings_card.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "scraper/palette.h"
#include "scraper/theme.h"
#include "scraper/widgets.h"

namespace pellmoor::scraper {
namespace {

constexpr int ROW_ENTRY_WIDTH = 90;
constexpr int NOTE_WRAP_LENGTH = 220;
// The bar counts in whole steps, so one step is 0.1 percent of a run.
constexpr int PROGRESS_STEPS = 1000;

QLabel* make_note(const QString& text) {
  return make_label(text, ui_font(10, false), UI_COLORS.muted, NOTE_WRAP_LENGTH);
}

}  // namespace

SettingsCard::SettingsCard(bool follow_bio_link, bool check_domains, QWidget* parent) : QFrame(parent) {
  style_card(this, QStringLiteral("controls"));
  auto* grid = make_grid(this);
  place(grid, make_label(QStringLiteral("Scrape settings"), ui_font(15, true), UI_COLORS.text), 0, 0, 18,
        Pad(18, 3), Qt::AlignLeft, 1, 2);
  place(grid,
        make_note(QStringLiteral("Limit the rows processed, or leave the end row blank to include all.")), 1,
        0, 18, Pad(0, 18), Qt::AlignLeft, 1, 2);
  QLabel* start_label = make_label(QStringLiteral("START ROW"), ui_font(9, true), UI_COLORS.muted);
  place(grid, start_label, 2, 0, Pad(18, 6), Pad(0, 6), Qt::AlignLeft);
  QLabel* end_label = make_label(QStringLiteral("END ROW"), ui_font(9, true), UI_COLORS.muted);
  place(grid, end_label, 2, 1, Pad(6, 18), Pad(0, 6), Qt::AlignLeft);

  start_row_entry_ = make_entry(QStringLiteral("2"), ui_font(12, false), 38, ROW_ENTRY_WIDTH);
  start_row_entry_->setObjectName(QStringLiteral("start_row_entry"));
  start_row_entry_->setText(QStringLiteral("2"));
  start_row_entry_->setAccessibleName(QStringLiteral("Start row"));
  start_label->setBuddy(start_row_entry_);
  place(grid, start_row_entry_, 3, 0, Pad(18, 6), 0);
  end_row_entry_ = make_entry(QStringLiteral("All"), ui_font(12, false), 38, ROW_ENTRY_WIDTH);
  end_row_entry_->setObjectName(QStringLiteral("end_row_entry"));
  end_row_entry_->setAccessibleName(QStringLiteral("End row"));
  end_label->setBuddy(end_row_entry_);
  place(grid, end_row_entry_, 3, 1, Pad(6, 18), 0);

  place(grid, make_note(QStringLiteral("CSV header is row 1. Scraping begins at row 2.")), 4, 0, 18,
        Pad(10, 14), Qt::AlignLeft, 1, 2);

  bio_link_check_ =
      make_check_box(QStringLiteral("Also check the link in bio"), QStringLiteral("bio_link_check"));
  bio_link_check_->setChecked(follow_bio_link);
  place(grid, bio_link_check_, 5, 0, 18, Pad(0, 10), Qt::AlignLeft, 1, 2);
  // Two lines: the card keeps its width.
  domain_check_ = make_check_box(
      QStringLiteral("Check that e-mail domains\nreceive mail"), QStringLiteral("domain_check"),
      QStringLiteral("Ask DNS about the domain of every address found: an address at a domain that does not "
                     "exist or has no mail server would bounce. Only domains are checked, never mailboxes."));
  domain_check_->setAccessibleName(QStringLiteral("Check that e-mail domains receive mail"));
  domain_check_->setChecked(check_domains);
  place(grid, domain_check_, 6, 0, 18, Pad(0, 16), Qt::AlignLeft, 1, 2);

  start_btn_ =
      make_button(QStringLiteral("Start scraping"), ui_font(13, true),
                  {UI_COLORS.green, UI_COLORS.green_hover, UI_COLORS.background, START_DISABLED_TEXT}, 0, 46);
  start_btn_->setObjectName(QStringLiteral("start_btn"));
  place(grid, start_btn_, 7, 0, 18, Pad(0, 9), {}, 1, 2);
  stop_btn_ = make_button(QStringLiteral("Stop scraping"), ui_font(12, true),
                          {STOP_FILL, STOP_HOVER_FILL, STOP_TEXT}, 0, 40);
  stop_btn_->setObjectName(QStringLiteral("stop_btn"));
  stop_btn_->setEnabled(false);
  place(grid, stop_btn_, 8, 0, 18, 0, {}, 1, 2);

  place(grid, make_note(QStringLiteral("Found emails are saved to the selected CSV as the app works.")), 9, 0,
        18, Pad(18, 18), Qt::AlignLeft, 1, 2);

  // Run progress: hidden until the first run reports.
  progress_bar_ = new QProgressBar;
  progress_bar_->setObjectName(QStringLiteral("progress_bar"));
  progress_bar_->setAccessibleName(QStringLiteral("Run progress"));
  progress_bar_->setRange(0, PROGRESS_STEPS);
  progress_bar_->setTextVisible(false);
  progress_bar_->setFixedHeight(6);
  set_style_sheet(progress_bar_, progress_bar_style());
  progress_bar_->hide();
  place(grid, progress_bar_, 10, 0, 18, Pad(0, 8), {}, 1, 2);
  progress_label_ = make_label(QString(), ui_font(10, false), UI_COLORS.muted);
  progress_label_->setObjectName(QStringLiteral("progress_label"));
  progress_label_->setWordWrap(true);
  progress_label_->setFixedWidth(NOTE_WRAP_LENGTH);
  progress_label_->hide();
  place(grid, progress_label_, 11, 0, 18, Pad(0, 18), Qt::AlignLeft, 1, 2);

  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(12, 1);
}

void SettingsCard::show_progress(const runs::RunProgress& progress) {
  // The cast cuts off the remainder: a fraction of 0.4567 gives 456.7 and so step 456.
  // QProgressBar ignores values outside its range, so a fraction of 1.2 would leave the bar where
  // it was.
  progress_bar_->setValue(static_cast<int>(runs::progress_fraction(progress) * PROGRESS_STEPS));
  progress_label_->setText(QString::fromStdString(runs::describe_run_progress(progress)));
  // Wrapped labels do not grow by themselves when their text gets longer.
  progress_label_->setMinimumHeight(progress_label_->heightForWidth(progress_label_->width()));
  progress_bar_->show();
  progress_label_->show();
}

// The label's minimum height keeps its last value here, as the next show_progress measures it
// afresh for the new text.
void SettingsCard::hide_progress() {
  progress_bar_->hide();
  progress_bar_->setValue(0);
  progress_label_->hide();
  progress_label_->clear();
}

}  // namespace pellmoor::scraper
