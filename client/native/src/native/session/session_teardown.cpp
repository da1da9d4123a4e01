/*
 * Carries out a session's end: the user's end marks the session as closing and raises its stop
 * flag, and a task woken by that flag ends the local input before setting the core's stop latch.
 */
#include "native/session/session_teardown.hpp"

#include <asio/experimental/awaitable_operators.hpp>

#include "core/rfb/rfb_input_end.hpp"

namespace hollesmirn::native {

// Closing is stored before the stop is requested, so anything the stop wakes already sees it set.
void end_session_by_user(core::broker::SessionControl& control) {
  control.closing->store(true);
  control.request_stop();
}

asio::awaitable<void> stop_on_request_task(core::platform::TaskLatch stop_asked,
                                           core::platform::TaskLatch stop_request,
                                           core::platform::TaskLatch core_done,
                                           core::rfb::InputQueue::Sender input) {
  using namespace asio::experimental::awaitable_operators;
  // Asleep until one of them is set: the first cancels the other's wait.
  (void)co_await (stop_asked.wait() || core_done.wait());
  if (core_done.is_set()) co_return;
  (void)co_await core::rfb::end_input(std::move(input), core_done, kInputDrainLimit);
  stop_request.set();
}

}  // namespace hollesmirn::native
