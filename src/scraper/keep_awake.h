#pragma once

#include <QString>
#include <memory>

namespace pellmoor::scraper {

// Keeps the computer from going to sleep for as long as it lives, through
// what the system offers: on Linux the desktop's screen saver service or
// else logind's inhibitor, on Windows the thread's execution state, on macOS
// a power assertion. Where none answers, it holds nothing and says nothing:
// a run goes on either way. Made and destroyed on the GUI thread.
class KeepAwake {
 public:
  explicit KeepAwake(const QString& reason);
  ~KeepAwake();
  KeepAwake(const KeepAwake&) = delete;
  KeepAwake& operator=(const KeepAwake&) = delete;

 private:
  struct Hold;
  std::unique_ptr<Hold> hold_;
};

}  // namespace pellmoor::scraper
