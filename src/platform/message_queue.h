#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace pellmoor::platform {

// Unbounded FIFO shared between threads. Producers never wait for a consumer;
// the consumer polls with try_take, so nobody ever sleeps on it.
template <typename Message>
class MessageQueue {
 public:
  void put(Message message) {
    const std::lock_guard lock(mutex_);
    messages_.push_back(std::move(message));
  }

  std::optional<Message> try_take() {
    const std::lock_guard lock(mutex_);
    if (messages_.empty()) return std::nullopt;
    Message message = std::move(messages_.front());
    messages_.pop_front();
    return message;
  }

 private:
  std::mutex mutex_;
  std::deque<Message> messages_;
};

}  // namespace pellmoor::platform
