#pragma once

#include <atomic>
#include <limits>
#include <semaphore>

namespace pellmoor::test_support {

// Holds a fake lookup back until the test lets it through, so that a test can
// act while the worker is inside a lookup. Lookup number n (from 1) passes
// once n lookups are allowed; all are allowed until the test says otherwise.
// The lookups come from one thread, as in a run.
class LookupGate {
 public:
  // Opens the gate when it goes out of scope. Declared after the window, it
  // frees a waiting lookup before the window joins its worker, also when a
  // check fails.
  class Opener {
   public:
    explicit Opener(LookupGate& gate) : gate_(gate) {}
    ~Opener() { gate_.open(); }
    Opener(const Opener&) = delete;
    Opener& operator=(const Opener&) = delete;

   private:
    LookupGate& gate_;
  };

  // In the fake lookup, on the worker's thread: counts the lookup and waits
  // until it is allowed.
  void pass() {
    const int number = ++arrived_;
    // A wake-up only says "look again": it may be left over from an earlier allow.
    while (number > allowed_.load()) wake_.acquire();
  }

  // Allows lookups up to number `count`; the later ones wait.
  void allow(int count) {
    allowed_.store(count);
    wake_.release();
  }
  void open() { allow(std::numeric_limits<int>::max()); }
  [[nodiscard]] Opener opener() { return Opener(*this); }

  // The lookups that have reached the gate, allowed or waiting.
  int arrived() const { return arrived_.load(); }
  // Open again, with no lookups counted; only while no lookup is under way.
  void reset() {
    arrived_ = 0;
    open();
  }

 private:
  std::atomic<int> arrived_{0};
  std::atomic<int> allowed_{std::numeric_limits<int>::max()};
  std::counting_semaphore<> wake_{0};
};

}  // namespace pellmoor::test_support
