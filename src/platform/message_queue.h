#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace pellmoor::platform {

// Unbounded FIFO shared between threads. Producers never wait for a consumer,
// and a message wakes its consumer as it is put: one that waits on the queue,
// or one that a hook of its own tells.
template <typename Message>
class MessageQueue {
 public:
  MessageQueue() = default;
  // `on_put` runs on the producer's thread after every put, outside the
  // queue's lock; it only passes the news on (the window posts a drain onto
  // its own thread), so it must not wait for the consumer.
  explicit MessageQueue(std::function<void()> on_put) : on_put_(std::move(on_put)) {}

  void put(Message message) {
    {
      const std::lock_guard lock(mutex_);
      messages_.push_back(std::move(message));
    }
    arrived_.notify_one();
    if (on_put_) on_put_();
  }

  std::optional<Message> try_take() {
    const std::lock_guard lock(mutex_);
    return take_front();
  }

  // The first message, waiting up to `timeout` for one to come; no value when none did.
  template <typename Rep, typename Period>
  std::optional<Message> wait_take_for(std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, timeout, [this] { return !messages_.empty(); });
    return take_front();
  }

 private:
  std::optional<Message> take_front() {
    if (messages_.empty()) return std::nullopt;
    Message message = std::move(messages_.front());
    messages_.pop_front();
    return message;
  }

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Message> messages_;
  std::function<void()> on_put_;
};

}  // namespace pellmoor::platform
