// The stop of a session waits for the input queued before it (the releases of keys the remote
// still holds) to be taken before the session core is told to stop.

#include "native/session/session_teardown.hpp"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <chrono>
#include <memory>

#include "core/platform/runtime.hpp"

namespace hollesmirn::native {
namespace {

using namespace std::chrono_literals;

struct Teardown {
  asio::io_context io;
  core::broker::SharedFlag stop = std::make_shared<std::atomic<bool>>(false);
  core::platform::TaskLatch stop_request;
  core::platform::TaskLatch core_done;
  core::rfb::InputQueue::Receiver input_rx;

  explicit Teardown(int queued) {
    auto [tx, rx] = core::rfb::InputQueue::bounded(core::rfb::kInputQueueCapacity);
    for (int i = 0; i < queued; ++i) (void)tx.try_send({core::rfb::RfbKey{0x61, false}});
    input_rx = std::move(rx);
    core::platform::spawn(io.get_executor(),
                          stop_on_request_task(stop, stop_request, core_done, std::move(tx)),
                          "session stop");
  }
  void run_for(std::chrono::milliseconds duration) {
    io.restart();
    io.run_for(duration);
  }
};

TEST(SessionTeardown, StopWaitsForQueuedInputToBeTaken) {
  Teardown teardown(2);
  teardown.run_for(kStopFlagPollInterval * 3);
  EXPECT_FALSE(teardown.stop_request.is_set()) << "stopped without being asked";

  teardown.stop->store(true);
  teardown.run_for(kStopFlagPollInterval * 3);
  EXPECT_FALSE(teardown.stop_request.is_set()) << "stopped with input still queued";

  // The input writer takes what was queued: the core stops after the grace.
  while (teardown.input_rx.try_receive()) {
  }
  teardown.run_for(kStopFlagPollInterval + kInputFlushGrace + 200ms);
  EXPECT_TRUE(teardown.stop_request.is_set());
}

TEST(SessionTeardown, StopDoesNotWaitForeverOnAStalledWriter) {
  Teardown stalled(1);
  stalled.stop->store(true);
  stalled.run_for(kStopFlagPollInterval + kInputDrainLimit + kInputFlushGrace + 300ms);
  EXPECT_TRUE(stalled.stop_request.is_set());

  // A core that ended by itself is not stopped again.
  Teardown ended(0);
  ended.core_done.set();
  ended.stop->store(true);
  ended.run_for(kStopFlagPollInterval * 3);
  EXPECT_FALSE(ended.stop_request.is_set());
}

}  // namespace
}  // namespace hollesmirn::native
