/*
 * Shows the dialog from which the user copies the export bookmarklet, and runs its copy button.
 * The code box and the clipboard both get their text from bookmarklet_text(), so edits made in the
 * box do not change what is copied. A click swaps the button's caption and schedules the old one
 * through the given single-shot function, which lets tests supply their own clock.
 */
#include "scraper/bookmarklet_dialog.h"

#include <QBoxLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextOption>
#include <QTimer>
#include <utility>

#include "creator_list/bookmarklet.h"
#include "scraper/palette.h"
#include "scraper/widgets.h"

namespace pellmoor::scraper {
namespace {

constexpr int MODAL_WIDTH = 620;
constexpr int MODAL_HEIGHT = 450;
// The dialog's size is fixed, so the wrapped text and the code box have to stay narrower than
// MODAL_WIDTH.
constexpr int DESC_WRAP_LENGTH = 550;
constexpr int CODE_BOX_WIDTH = 560;
constexpr int CODE_BOX_HEIGHT = 220;

// Used both when the button is made and when its caption is restored, so the two cannot differ.
QString copy_caption() {
  return QStringLiteral("Copy bookmarklet code");
}

QString bookmarklet_text() {
  return to_qstring(creator_list::bookmarklet_code());
}

QPlainTextEdit* make_code_box() {
  auto* code_box = new QPlainTextEdit;
  code_box->setObjectName(QStringLiteral("code_box"));
  code_box->setFixedSize(CODE_BOX_WIDTH, CODE_BOX_HEIGHT);
  code_box->setFont(mono_font(10));
  // The script is one long line without spaces worth breaking at.
  code_box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  code_box->setWordWrapMode(QTextOption::WrapAnywhere);
  style_text_box(code_box);
  code_box->setPlainText(bookmarklet_text());
  return code_box;
}

}  // namespace

void precise_single_shot(std::chrono::milliseconds delay, QObject* context, std::function<void()> task) {
  // A coarse timer may be off by up to 5 percent, which would be 100 ms of the default 2000.
  QTimer::singleShot(delay, Qt::PreciseTimer, context, std::move(task));
}

QWidget* show_bookmarklet_modal(QWidget* owner, std::chrono::milliseconds caption_restore_delay,
                                SingleShot single_shot) {
  // The Qt::Dialog flag makes this a window of its own although it has a parent; the parent still
  // destroys it if it goes first.
  auto* modal = new QWidget(owner, Qt::Dialog);
  modal->setObjectName(QStringLiteral("bookmarklet_modal"));
  // Closing deletes the widget, so the pointer returned below must not be used after that.
  modal->setAttribute(Qt::WA_DeleteOnClose);
  modal->setWindowTitle(QStringLiteral("Bookmarklet Setup for TikTok Dashboard"));
  modal->setFixedSize(MODAL_WIDTH, MODAL_HEIGHT);
  // Has to be set before show(): changing the modality of a visible window has no effect until it
  // is hidden and shown again.
  modal->setWindowModality(Qt::ApplicationModal);
  // The selector names this one widget, so the background rule is not inherited by the labels and
  // buttons inside.
  modal->setStyleSheet(
      QStringLiteral("QWidget#bookmarklet_modal { background: %1; }").arg(to_qstring(UI_COLORS.background)));

  auto* stack = make_column(modal);
  QLabel* title = make_label(QStringLiteral("TikTok creator export"), ui_font(19, true), UI_COLORS.text);
  title->setObjectName(QStringLiteral("title"));
  stack->addWidget(padded(title, 0, Pad(22, 7)), 0, Qt::AlignHCenter);

  QLabel* desc = make_label(
      QStringLiteral("Copy this code into a new browser bookmark's URL field. If Chrome removes the "
                     "'javascript:' prefix, type it back at the beginning. Open your TikTok creator page and "
                     "click the bookmark to download the CSV."),
      ui_font(11, false), UI_COLORS.muted, DESC_WRAP_LENGTH);
  desc->setObjectName(QStringLiteral("desc"));
  stack->addWidget(padded(desc, 0, Pad(0, 14)), 0, Qt::AlignHCenter);

  stack->addWidget(padded(make_code_box(), 0, Pad(0, 13)), 0, Qt::AlignHCenter);

  QPushButton* copy_btn =
      make_button(copy_caption(), ui_font(12, true),
                  {UI_COLORS.green, UI_COLORS.green_hover, UI_COLORS.background}, 220, 42);
  copy_btn->setObjectName(QStringLiteral("copy_btn"));
  // The lambda owns its copy of single_shot, because this function has returned long before a
  // click comes. With the button as context, the connection ends with it.
  QObject::connect(copy_btn, &QPushButton::clicked, copy_btn,
                   [copy_btn, caption_restore_delay, single_shot = std::move(single_shot)] {
                     copy_to_clipboard(copy_btn, caption_restore_delay, single_shot);
                   });
  stack->addWidget(padded(copy_btn, 0, Pad(0, 18)), 0, Qt::AlignHCenter);
  stack->addStretch(1);

  // show() does not block as exec() would: the caller goes on while the modality keeps input away
  // from the other windows.
  modal->show();
  return modal;
}

void copy_to_clipboard(QPushButton* copy_btn, std::chrono::milliseconds caption_restore_delay,
                       const SingleShot& single_shot) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(bookmarklet_text());
  copy_btn->setText(QStringLiteral("Copied to clipboard"));
  // Bound to the button, so a restore still pending when the dialog closes is dropped with it.
  single_shot(caption_restore_delay, copy_btn, [copy_btn] { copy_btn->setText(copy_caption()); });
}

}  // namespace pellmoor::scraper
