#pragma once

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <utility>

namespace pellmoor::scraper {

// Calls `then` once, when `window` has painted its first frame and handed it
// to the screen: the paint event starts the frame, and the zero timer fires
// after the flush that ends it. Header-only so that a bare baseline window
// can measure its first frame the same way without the program's libraries.
inline void after_first_frame(QWidget& window, std::function<void()> then) {
  class FirstPaint : public QObject {
   public:
    FirstPaint(QWidget& window, std::function<void()> then) : QObject(&window), then_(std::move(then)) {
      window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint && then_) {
        watched->removeEventFilter(this);
        QTimer::singleShot(0, watched, std::exchange(then_, nullptr));
      }
      return false;
    }

   private:
    std::function<void()> then_;
  };
  new FirstPaint(window, std::move(then));
}

}  // namespace pellmoor::scraper
