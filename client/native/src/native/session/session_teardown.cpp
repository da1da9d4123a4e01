#include "native/session/session_teardown.hpp"

#include "core/platform/timer_sleep.hpp"

namespace hollesmirn::native {

void end_session_by_user(core::broker::SessionControl& control) {
  control.closing->store(true);
  control.stop->store(true);
}

asio::awaitable<void> let_queued_input_out(core::rfb::InputQueue::Sender input) {
  const auto give_up = std::chrono::steady_clock::now() + kInputDrainLimit;
  while (input.buffered() > 0 && !input.is_closed() && std::chrono::steady_clock::now() < give_up) {
    co_await core::platform::sleep_for(kInputDrainPoll);
  }
  co_await core::platform::sleep_for(kInputFlushGrace);
}

asio::awaitable<void> stop_on_request_task(core::broker::SharedFlag stop,
                                           core::platform::TaskLatch stop_request,
                                           core::platform::TaskLatch core_done,
                                           core::rfb::InputQueue::Sender input) {
  while (!core_done.is_set()) {
    if (stop->load()) {
      co_await let_queued_input_out(std::move(input));
      stop_request.set();
      co_return;
    }
    co_await core::platform::sleep_for(kStopFlagPollInterval);
  }
}

}  // namespace hollesmirn::native
