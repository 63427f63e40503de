#include "platform/message_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace pellmoor::platform {
namespace {

using namespace std::chrono_literals;

TEST(MessageQueueTest, KeepsEachProducersOrderUnderConcurrentUse) {
  MessageQueue<std::pair<int, int>> queue;
  constexpr int PRODUCERS = 4;
  constexpr int PER_PRODUCER = 20000;
  std::vector<std::thread> producers;
  for (int p = 0; p < PRODUCERS; ++p) {
    producers.emplace_back([&queue, p] {
      for (int i = 0; i < PER_PRODUCER; ++i) queue.put({p, i});
    });
  }
  std::vector<int> next(PRODUCERS, 0);
  int taken = 0;
  while (taken < PRODUCERS * PER_PRODUCER) {
    if (auto message = queue.try_take()) {
      ASSERT_EQ(message->second, next[static_cast<std::size_t>(message->first)]++);
      ++taken;
    }
  }
  for (auto& producer : producers) producer.join();
  EXPECT_FALSE(queue.try_take().has_value());
}

// The wait ends with the put, not with its time-out, whichever comes to the
// queue first; every message is taken once, in order.
TEST(MessageQueueTest, AWaitingConsumerIsWokenByEachPut) {
  MessageQueue<int> queue;
  constexpr int MESSAGES = 200;
  constexpr auto TIME_OUT = 60s;
  std::vector<int> taken;
  std::chrono::steady_clock::duration longest_wait{};
  std::thread consumer([&] {
    while (taken.size() < MESSAGES) {
      const auto start = std::chrono::steady_clock::now();
      const std::optional<int> message = queue.wait_take_for(TIME_OUT);
      longest_wait = std::max(longest_wait, std::chrono::steady_clock::now() - start);
      if (!message) return;
      taken.push_back(*message);
    }
  });
  for (int i = 0; i < MESSAGES; ++i) {
    queue.put(i);
    // Now and then the consumer is left to wait before the next message.
    if (i % 20 == 0) std::this_thread::sleep_for(1ms);
  }
  consumer.join();
  ASSERT_EQ(taken.size(), std::size_t{MESSAGES});
  for (int i = 0; i < MESSAGES; ++i) EXPECT_EQ(taken[static_cast<std::size_t>(i)], i);
  EXPECT_LT(longest_wait, TIME_OUT / 2);
}

TEST(MessageQueueTest, AWaitOnAnEmptyQueueEndsEmptyAtItsTimeOut) {
  MessageQueue<int> queue;
  EXPECT_FALSE(queue.wait_take_for(1ms).has_value());
  queue.put(3);
  EXPECT_EQ(queue.wait_take_for(0ms), 3);
}

// The hook comes after the message is in place, so whatever it wakes finds it.
TEST(MessageQueueTest, TheHookRunsOncePerPutWithTheMessageInPlace) {
  std::vector<std::optional<int>> found;
  MessageQueue<int>* self = nullptr;
  MessageQueue<int> queue([&] { found.push_back(self->try_take()); });
  self = &queue;
  queue.put(1);
  queue.put(2);
  EXPECT_EQ(found, (std::vector<std::optional<int>>{1, 2}));
}

}  // namespace
}  // namespace pellmoor::platform
