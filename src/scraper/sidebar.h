#pragma once

#include <QFrame>

class QPushButton;

namespace pellmoor::scraper {

// The window's left column: the brand, the workspace's one page, the
// bookmarklet setup button, the build's version and the local-first note.
class Sidebar : public QFrame {
 public:
  explicit Sidebar(const QString& version_label, QWidget* parent = nullptr);

  QPushButton* bookmarklet_button() const noexcept { return bookmarklet_btn_; }

 private:
  QPushButton* bookmarklet_btn_ = nullptr;
};

}  // namespace pellmoor::scraper
