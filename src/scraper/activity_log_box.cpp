/*
 * Keeps the activity log's text and makes the links in it work by mouse and keyboard. Text and
 * links are inserted through one helper at the document's end, and a link's URL travels in its
 * character format. A left click or Enter reads that URL back and offers it to the link handler;
 * what the handler declines goes on to the normal text editing.
 */
#include "scraper/activity_log_box.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextCursor>

namespace pellmoor::scraper {

ActivityLogBox::ActivityLogBox(QWidget* parent) : QPlainTextEdit(parent) {
  // Without tracking, moves arrive only while a button is held, and the pointer could not change
  // over a link.
  viewport()->setMouseTracking(true);
  setUndoRedoEnabled(false);  // the log only grows; an undo stack would double its memory
}

void ActivityLogBox::insert_at_end(const QString& text, const QTextCharFormat& format) {
  // A separate cursor on the document leaves the user's own cursor and selection alone.
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(text, format);
}

void ActivityLogBox::append_text(const QString& text) {
  insert_at_end(text, QTextCharFormat());
}

void ActivityLogBox::append_link(const QString& url, const QString& range_name, const QColor& color) {
  QTextCharFormat link;
  link.setForeground(color);
  link.setFontUnderline(true);
  link.setAnchor(true);
  link.setAnchorHref(url);
  link.setAnchorNames({range_name});
  insert_at_end(url, link);
}

void ActivityLogBox::scroll_to_end() {
  QScrollBar* bar = verticalScrollBar();
  bar->setValue(bar->maximum());
}

void ActivityLogBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && link_handler_) {
    const QString url = anchorAt(event->position().toPoint());
    if (!url.isEmpty() && link_handler_(url)) {
      event->accept();
      return;
    }
  }
  QPlainTextEdit::mousePressEvent(event);
}

void ActivityLogBox::mouseMoveEvent(QMouseEvent* event) {
  QPlainTextEdit::mouseMoveEvent(event);
  const bool over_link = !anchorAt(event->position().toPoint()).isEmpty();
  viewport()->setCursor(over_link ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

QString ActivityLogBox::link_at_cursor() const {
  QTextCursor cursor = textCursor();
  // charFormat() describes the character before the cursor, so at a link's very start this finds
  // nothing and the step below looks at the next character.
  if (const QString before = cursor.charFormat().anchorHref(); !before.isEmpty()) return before;
  // Moves a copy of the cursor, not the visible one; at the end of the document the move fails and
  // there is no link.
  if (!cursor.movePosition(QTextCursor::NextCharacter)) return {};
  return cursor.charFormat().anchorHref();
}

void ActivityLogBox::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && event->modifiers() == Qt::NoModifier && link_handler_) {
    const QString url = link_at_cursor();
    if (!url.isEmpty() && link_handler_(url)) {
      event->accept();
      return;
    }
  }
  QPlainTextEdit::keyPressEvent(event);
}

}  // namespace pellmoor::scraper
