#pragma once

#include <QPlainTextEdit>
#include <functional>

namespace pellmoor::scraper {

// The activity log's text area: plain text appended at the very end, plus
// named link ranges that open their URL on a primary click. The user may type
// into it; nothing reads the text back.
class ActivityLogBox : public QPlainTextEdit {
 public:
  // Receives the clicked link's URL; returns true when the click is fully handled.
  using LinkHandler = std::function<bool(const QString& url)>;

  explicit ActivityLogBox(QWidget* parent = nullptr);

  void set_link_handler(LinkHandler handler) { link_handler_ = std::move(handler); }

  // Inserts plain text at the end, whatever the user's cursor or selection.
  void append_text(const QString& text);
  // Inserts `url` at the end as a range named `range_name`, styled as a link.
  void append_link(const QString& url, const QString& range_name, const QColor& color);
  void scroll_to_end();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  // Enter on a link opens it, as a click does.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void insert_at_end(const QString& text, const QTextCharFormat& format);
  // The link under the text cursor, on either side of it; empty when none.
  QString link_at_cursor() const;

  LinkHandler link_handler_;
};

}  // namespace pellmoor::scraper
