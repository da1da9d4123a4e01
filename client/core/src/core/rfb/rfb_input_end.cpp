/*
 * Queues the input end behind pending events, then waits for the session core's latch, polling
 * both steps against one shared deadline.
 */
#include "core/rfb/rfb_input_end.hpp"

#include "core/platform/timer_sleep.hpp"

namespace hollesmirn::core::rfb {

asio::awaitable<bool> end_input(InputQueue::Sender input, platform::TaskLatch ended,
                                std::chrono::steady_clock::duration limit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  // A full queue has room once the writer takes the next event.
  while (!ended.is_set() && !input.is_closed() && std::chrono::steady_clock::now() < give_up &&
         !input.try_send(RfbInputEvent{RfbInputEnd{}})) {
    co_await platform::sleep_for(kInputEndPoll);
  }
  // Runs even when the end was never queued (closed queue or deadline), so the result reflects
  // only whether the latch was set.
  while (!ended.is_set() && std::chrono::steady_clock::now() < give_up) {
    co_await platform::sleep_for(kInputEndPoll);
  }
  co_return ended.is_set();
}

}  // namespace hollesmirn::core::rfb
