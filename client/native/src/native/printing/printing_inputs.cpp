#include "native/printing/printing_inputs.hpp"

#include <asio/bind_executor.hpp>
#include <asio/experimental/parallel_group.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <array>
#include <tuple>
#include <utility>

namespace hollesmirn::native {
namespace {

// Moves a received item into `into`; true once the queue has ended.
template <typename T>
bool take(Expected<T, core::platform::ReceiveError> item, std::deque<PrintingInput>& into) {
  if (item) {
    into.emplace_back(std::move(*item));
    return false;
  }
  return item.error() == core::platform::ReceiveError::Ended;
}

}  // namespace

PrintingInputs::PrintingInputs(core::session::PrinterQueue::Receiver frames,
                               PrintDecisionQueue::Receiver decisions)
    : frames_(std::move(frames)),
      decisions_(std::move(decisions)),
      random_(std::random_device{}()) {}

bool PrintingInputs::take_ready() {
  const bool frames_first = (random_() & 1u) != 0;
  for (int turn = 0; turn < 2 && received_.empty(); ++turn) {
    const bool ended = (turn == 0) == frames_first ? take(frames_.try_receive(), received_)
                                                   : take(decisions_.try_receive(), received_);
    if (ended) return false;
  }
  return true;
}

asio::awaitable<bool> PrintingInputs::wait_for_any(Clock::time_point wake_at) {
  // Every result comes back, the cancelled receives' included, so an item that won the race
  // against the cancellation is kept rather than lost. Each operation is bound to this task's
  // executor: unbound, its completion would run on Asio's system threads, which can outlive
  // the runtime and touch it after it is gone.
  const auto executor = co_await asio::this_coro::executor;
  asio::steady_timer timer(executor, wake_at);
  auto [order, frame_error, frame, decision_error, decision, timer_error] =
      co_await asio::experimental::make_parallel_group(
          asio::bind_executor(
              executor, [this](auto token) { return frames_.async_receive(std::move(token)); }),
          asio::bind_executor(
              executor, [this](auto token) { return decisions_.async_receive(std::move(token)); }),
          asio::bind_executor(executor,
                              [&timer](auto token) { return timer.async_wait(std::move(token)); }))
          .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
  bool woke = false;
  for (const std::size_t which : order) {
    if (which == 0) {
      if (frame) {
        received_.emplace_back(std::move(*frame));
      } else if (!frame_error) {
        ended_ = true;
      }
    } else if (which == 1) {
      if (decision) {
        received_.emplace_back(std::move(*decision));
      } else if (!decision_error) {
        ended_ = true;
      }
    } else {
      woke = !timer_error;
    }
  }
  co_return woke;
}

asio::awaitable<std::optional<PrintingInput>> PrintingInputs::next(
    std::optional<Clock::time_point> wake_at) {
  while (received_.empty()) {
    if (ended_) co_return std::nullopt;
    if (!take_ready()) {
      ended_ = true;
      co_return std::nullopt;
    }
    if (!received_.empty()) break;
    // No time asked for: a timer at the end of time, which the first input cancels.
    const bool woke = co_await wait_for_any(wake_at.value_or(Clock::time_point::max()));
    if (woke && received_.empty() && !ended_) co_return PrintingInput{PrintingWakeUp{}};
  }
  PrintingInput input = std::move(received_.front());
  received_.pop_front();
  co_return input;
}

}  // namespace hollesmirn::native
