#include "session/session_teardown.hpp"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace hollesmirn::native {

asio::awaitable<void> stop_on_request_task(core::SharedFlag stop, platform::TaskLatch stop_request,
                                           platform::TaskLatch core_done) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  while (!core_done.is_set()) {
    if (stop->load()) {
      stop_request.set();
      co_return;
    }
    timer.expires_after(kStopFlagPollInterval);
    co_await timer.async_wait(asio::use_awaitable);
  }
}

}  // namespace hollesmirn::native
