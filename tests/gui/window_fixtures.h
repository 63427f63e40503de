#pragma once

#include <QFile>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>
#include <vector>

#include "scraper/activity_log_box.h"
#include "scraper/bookmarklet_dialog.h"

namespace pellmoor::test_support {

// The child widget with this object name; a missing one ends the test run.
template <typename Widget>
Widget* child(const QWidget& parent, const char* name) {
  auto* widget = parent.findChild<Widget*>(QLatin1String(name));
  if (widget == nullptr) qFatal("no widget named %s", name);
  return widget;
}

// The activity log as the user sees it.
inline QString log_text(const QWidget& window) {
  return child<scraper::ActivityLogBox>(window, "log_box")->toPlainText();
}

// Writes a fixture file into `folder` and returns its path.
inline QString write_fixture(const QTemporaryDir& folder, const QString& name, const QByteArray& content) {
  const QString path = folder.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
    qFatal("cannot write fixture");
  return path;
}

// Timers on a clock that moves only when the test moves it. Like the event
// loop's, a task whose context is gone by its time is dropped.
class ManualTimers {
 public:
  scraper::SingleShot single_shot() {
    return [this](std::chrono::milliseconds delay, QObject* context, std::function<void()> task) {
      pending_.push_back({now_ + delay, context, std::move(task)});
    };
  }

  // Moves the clock forward to `time`, running the tasks that come due in the order of their times.
  void advance_to(std::chrono::milliseconds time) {
    for (;;) {
      const auto next = std::min_element(pending_.begin(), pending_.end(),
                                         [](const Pending& a, const Pending& b) { return a.due < b.due; });
      if (next == pending_.end() || next->due > time) break;
      Pending due = std::move(*next);
      pending_.erase(next);
      now_ = due.due;
      if (due.context) due.task();
    }
    now_ = time;
  }

  std::size_t pending() const { return pending_.size(); }

 private:
  struct Pending {
    std::chrono::milliseconds due;
    QPointer<QObject> context;
    std::function<void()> task;
  };
  std::chrono::milliseconds now_{0};
  std::vector<Pending> pending_;
};

}  // namespace pellmoor::test_support
