// The chat receive task against the session's inbound chat queue.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/platform/runtime.hpp"
#include "core/platform/task_latch.hpp"
#include "native/chat/chat_receive_task.hpp"
#include "support/runtime_fixture.hpp"

namespace hollesmirn::native {
namespace {

using namespace std::chrono_literals;

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

class ChatReceiveTask : public test_support::RuntimeTest {
 protected:
  // Starts the task, puts every payload on its queue, closes the queue and waits for the end.
  void receive_all(const std::vector<std::string>& payloads) {
    // The receiver moves into the task, and the sender stays here to feed and then close the
    // queue.
    auto [tx, rx] = core::session::ByteQueue::bounded(32);
    const core::platform::TaskLatch done = core::platform::spawn_with_latch(
        runtime_->executor(), chat_receive_task(std::move(rx), state_), "chat receive");
    // send_blocking waits while the 32 slots are full, so longer lists still get through as the
    // task drains the queue. A failed ASSERT returns only from this helper.
    for (const std::string& payload : payloads) ASSERT_TRUE(tx.send_blocking(bytes(payload)));
    // Closing the sender is what ends the task.
    tx.close();
    // The 10 s bound turns a task that never ends into a failure instead of a hang.
    ASSERT_TRUE(done.wait_blocking(10s)) << "the task did not end when its queue closed";
  }

  std::shared_ptr<ChatState> state_ = ChatState::create({});
};

TEST_F(ChatReceiveTask, AppendsOneEntryPerPayloadInOrderAndEndsWhenTheQueueCloses) {
  // The entry already present stays first, since received entries are appended after it.
  state_->lock()->append_message(ChatEntry{"me", "Ada", "earlier", false});
  receive_all({R"({"type":"chat_message","from":"agent","to":"ada","text":"hello"})", "not json",
               R"({"sender":"bot"})"});
  auto fields = state_->lock();
  const std::deque<ChatEntry> expected = {
      {"me", "Ada", "earlier", false},
      {"agent", "ada", "hello", true},
      {"remote", "me", "received chat message", true},
      {"bot", "me", "received chat message", true},
  };
  EXPECT_EQ(fields->messages, expected);
}

TEST_F(ChatReceiveTask, KeepsTheNewestEntriesOnceTheHistoryIsFull) {
  std::vector<std::string> payloads;
  // kMaxChatHistory + 3 payloads, so the three oldest are dropped: the front becomes n3 and the
  // back becomes n(kMaxChatHistory + 2).
  for (std::size_t i = 0; i < kMaxChatHistory + 3; ++i) {
    payloads.push_back(R"({"text":"n)" + std::to_string(i) + "\"}");
  }
  receive_all(payloads);
  auto fields = state_->lock();
  ASSERT_EQ(fields->messages.size(), kMaxChatHistory);
  EXPECT_EQ(fields->messages.front().text, "n3");
  EXPECT_EQ(fields->messages.back().text, "n" + std::to_string(kMaxChatHistory + 2));
}

}  // namespace
}  // namespace hollesmirn::native
