// The stop of a session ends the input behind what is queued (the releases of keys the remote
// still holds, what was typed last), and tells the session core to stop only once it has
// ended or the wait is over.

#include "native/session/session_teardown.hpp"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <chrono>
#include <memory>
#include <string_view>
#include <variant>

#include "core/platform/runtime.hpp"

namespace hollesmirn::native {
namespace {

using namespace std::chrono_literals;

struct Teardown {
  asio::io_context io;
  core::platform::TaskLatch stop_asked;
  core::platform::TaskLatch stop_request;
  core::platform::TaskLatch core_done;
  core::rfb::InputQueue::Receiver input_rx;

  explicit Teardown(int queued) {
    auto [tx, rx] = core::rfb::InputQueue::bounded(core::rfb::kInputQueueCapacity);
    for (int i = 0; i < queued; ++i) (void)tx.try_send({core::rfb::RfbKey{0x61, false}});
    input_rx = std::move(rx);
    core::platform::spawn(io.get_executor(),
                          stop_on_request_task(stop_asked, stop_request, core_done, std::move(tx)),
                          "session stop");
  }
  void run_for(std::chrono::milliseconds duration) {
    io.restart();
    io.run_for(duration);
  }
};

TEST(SessionTeardown, StopEndsTheInputBehindWhatIsQueuedAndWaitsForTheCore) {
  Teardown teardown(2);
  teardown.run_for(300ms);
  EXPECT_FALSE(teardown.stop_request.is_set()) << "stopped without being asked";

  teardown.stop_asked.set();
  teardown.run_for(300ms);
  EXPECT_FALSE(teardown.stop_request.is_set()) << "stopped before the core could send the input";
  for (const auto* expected : {"key", "key", "end"}) {
    auto event = teardown.input_rx.try_receive();
    ASSERT_TRUE(event.has_value()) << expected;
    EXPECT_EQ(std::holds_alternative<core::rfb::RfbInputEnd>(event->event),
              std::string_view(expected) == "end");
  }

  // The writer finished the pipe and the core sent the rest and ended: nothing is left to wait.
  teardown.core_done.set();
  teardown.run_for(100ms);
  EXPECT_TRUE(teardown.stop_request.is_set());
}

TEST(SessionTeardown, StopDoesNotWaitForeverOnAStalledConnection) {
  Teardown stalled(static_cast<int>(core::rfb::kInputQueueCapacity));  // no room for the end
  stalled.stop_asked.set();
  stalled.run_for(kInputDrainLimit + 300ms);
  EXPECT_TRUE(stalled.stop_request.is_set());

  // A core that ended by itself is not stopped again.
  Teardown ended(0);
  ended.core_done.set();
  ended.stop_asked.set();
  ended.run_for(300ms);
  EXPECT_FALSE(ended.stop_request.is_set());
}

}  // namespace
}  // namespace hollesmirn::native
