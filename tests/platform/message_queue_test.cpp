#include "platform/message_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace pellmoor::platform {
namespace {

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

}  // namespace
}  // namespace pellmoor::platform
