/*
 * Ending a session takes two steps. end_session_by_user sets the shared closing and stop flags.
 * stop_on_request_task polls the stop flag until the core reports it has finished. Once the flag
 * is set, the task lets queued input drain and then sets the core's stop latch, so input sent just
 * before a disconnect still goes out.
 */
#include "session/session_teardown.hpp"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace hollesmirn::native {
namespace {

asio::awaitable<void> pause(std::chrono::milliseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace

void end_session_by_user(core::SessionControl& control) {
  control.closing->store(true);
  control.stop->store(true);
}

asio::awaitable<void> let_queued_input_out(core::InputQueue::Sender input) {
  // The wait ends at the first of three things: the queue is empty, the queue is closed, or
  // kInputDrainLimit has passed. The grace pause below runs in every case.
  const auto give_up = std::chrono::steady_clock::now() + kInputDrainLimit;
  while (input.buffered() > 0 && !input.is_closed() && std::chrono::steady_clock::now() < give_up) {
    co_await pause(kInputDrainPoll);
  }
  co_await pause(kInputFlushGrace);
}

asio::awaitable<void> stop_on_request_task(core::SharedFlag stop, platform::TaskLatch stop_request,
                                           platform::TaskLatch core_done,
                                           core::InputQueue::Sender input) {
  // If the core finishes first, the loop exits without draining input or setting the stop latch.
  while (!core_done.is_set()) {
    if (stop->load()) {
      co_await let_queued_input_out(std::move(input));
      stop_request.set();
      co_return;
    }
    co_await pause(kStopFlagPollInterval);
  }
}

}  // namespace hollesmirn::native
