#include "native/session/session_teardown.hpp"

#include "core/platform/timer_sleep.hpp"
#include "core/rfb/rfb_input_end.hpp"

namespace hollesmirn::native {

void end_session_by_user(core::broker::SessionControl& control) {
  control.closing->store(true);
  control.stop->store(true);
}

asio::awaitable<void> stop_on_request_task(core::broker::SharedFlag stop,
                                           core::platform::TaskLatch stop_request,
                                           core::platform::TaskLatch core_done,
                                           core::rfb::InputQueue::Sender input) {
  while (!core_done.is_set()) {
    if (stop->load()) {
      (void)co_await core::rfb::end_input(std::move(input), core_done, kInputDrainLimit);
      stop_request.set();
      co_return;
    }
    co_await core::platform::sleep_for(kStopFlagPollInterval);
  }
}

}  // namespace hollesmirn::native
