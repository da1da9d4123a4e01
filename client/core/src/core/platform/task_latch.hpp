#pragma once
// A flag set once, when a task has ended, that any number of coroutines or threads can wait
// for without affecting the task (waiting never cancels it).
//
//   TaskLatch core_done = spawn_with_latch(strand, run_session_core(...), "session core");
//   co_await core_done.wait();

#include <asio/any_io_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/error.hpp>
#include <asio/system_executor.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/platform/pending_operation.hpp"
#include "core/platform/runtime.hpp"

namespace hollesmirn::core::platform {

namespace detail {
class TaskLatchState;
}

// Copies share one flag.
class TaskLatch {
 public:
  TaskLatch();
  // Copy only: a moved-from latch would have no flag.
  TaskLatch(const TaskLatch&) = default;
  TaskLatch& operator=(const TaskLatch&) = default;

  void set();
  [[nodiscard]] bool is_set() const;

  // Returns at once when set. Cancellation throws operation_aborted; the latch is unaffected.
  [[nodiscard]] asio::awaitable<void> wait() const;
  // For plain threads: true when set within `timeout`.
  [[nodiscard]] bool wait_blocking(std::chrono::milliseconds timeout) const;

  // Completion signature void(asio::error_code).
  template <typename Token>
  auto async_wait(Token&& token) const {
    return asio::async_initiate<Token, void(asio::error_code)>(
        [state = state_](auto handler) mutable {
          const asio::any_io_executor fallback = asio::system_executor();
          const auto id = next_id(*state);
          detail::on_cancellation(handler, [weak = std::weak_ptr(state), id] {
            if (auto live = weak.lock()) cancel(*live, id);
          });
          start_wait(*state,
                     detail::make_completion<asio::error_code>(std::move(handler), fallback), id);
        },
        token);
  }

 private:
  using WaitCompletion = detail::Completion<asio::error_code>;
  static std::uint64_t next_id(detail::TaskLatchState& state);
  static void start_wait(detail::TaskLatchState& state, std::shared_ptr<WaitCompletion> done,
                         std::uint64_t id);
  static void cancel(detail::TaskLatchState& state, std::uint64_t id);

  std::shared_ptr<detail::TaskLatchState> state_;
};

// Sets its latch when destroyed, unless released: ties a latch to the life of a handler.
class LatchSetter {
 public:
  explicit LatchSetter(TaskLatch latch) : latch_(std::move(latch)) {}
  LatchSetter(LatchSetter&& other) noexcept : latch_(std::exchange(other.latch_, std::nullopt)) {}
  LatchSetter& operator=(LatchSetter&&) = delete;
  LatchSetter(const LatchSetter&) = delete;
  LatchSetter& operator=(const LatchSetter&) = delete;
  ~LatchSetter() {
    if (latch_) latch_->set();
  }

 private:
  std::optional<TaskLatch> latch_;
};

// Starts a detached task like `spawn` (an escaping exception is logged at ERROR) and returns
// a latch set when the task has ended, however it ended, even when its context dropped it.
template <typename Executor, typename T>
[[nodiscard]] TaskLatch spawn_with_latch(const Executor& executor, asio::awaitable<T> task,
                                         std::string_view task_name) {
  TaskLatch latch;
  asio::co_spawn(executor, std::move(task),
                 [name = std::string(task_name), setter = LatchSetter(latch)](
                     std::exception_ptr failure, auto&&...) {
                   if (failure) log_task_failure(name, failure);
                 });
  return latch;
}

}  // namespace hollesmirn::core::platform
