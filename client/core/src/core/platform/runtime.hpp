#pragma once
// The asynchronous runtime every network and session task runs on: one io_context served by
// two worker threads, plus a pool for blocking work so it never stalls those two.

#include <asio/any_io_executor.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/dispatch.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "base/util/expected.hpp"

namespace hollesmirn::core::platform {

class Runtime {
 public:
  static constexpr int kWorkerThreads = 2;
  static constexpr int kBlockingThreads = 8;

  // Handles to the runtime are shared freely; the last owner stops it.
  [[nodiscard]] static Expected<std::shared_ptr<Runtime>, std::string> create(
      int worker_threads = kWorkerThreads, int blocking_threads = kBlockingThreads);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::io_context& io() { return io_; }
  asio::any_io_executor executor() { return io_.get_executor(); }
  asio::thread_pool& blocking_pool() { return blocking_; }

  // Stops the workers and the blocking pool and joins them. Safe to call more than once,
  // but never from one of the runtime's own threads.
  void stop();

  // For a process about to end: stops and joins the workers, tells the blocking pool to stop,
  // but does not wait for a blocking job still running (a player whose sound server hangs, an
  // lp submission). Only an immediate process exit may follow; the destructor then must not
  // run.
  void stop_for_exit();

 private:
  explicit Runtime(int blocking_threads);

  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  asio::thread_pool blocking_;
  std::vector<std::thread> workers_;
  bool stopped_ = false;
};

// Runs `fn` on the blocking pool and resumes the caller on its own executor afterwards.
// An exception from `fn` is rethrown in the caller.
template <typename F>
asio::awaitable<std::invoke_result_t<F&>> run_blocking(asio::thread_pool& pool, F fn) {
  using Result = std::invoke_result_t<F&>;
  using Outcome = std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>>;
  auto initiate = [&pool, fn = std::move(fn)](auto handler) mutable {
    auto work = asio::make_work_guard(asio::get_associated_executor(handler));
    asio::post(
        pool, [fn = std::move(fn), handler = std::move(handler), work = std::move(work)]() mutable {
          std::exception_ptr failure;
          Outcome outcome{};
          try {
            if constexpr (std::is_void_v<Result>) {
              fn();
            } else {
              outcome.emplace(fn());
            }
          } catch (...) {
            failure = std::current_exception();
          }
          auto home = work.get_executor();
          asio::dispatch(home, [handler = std::move(handler), failure,
                                outcome = std::move(outcome)]() mutable {
            handler(failure, std::move(outcome));
          });
        });
  };
  auto outcome = co_await asio::async_initiate<decltype(asio::use_awaitable),
                                               void(std::exception_ptr, Outcome)>(
      std::move(initiate), asio::use_awaitable);
  if constexpr (!std::is_void_v<Result>) co_return std::move(*outcome);
}

// Logs a task's escaping exception at ERROR under the task's name.
void log_task_failure(std::string_view task_name, std::exception_ptr failure);

// Starts a detached task whose escaping exception is logged, never silently dropped.
template <typename Executor, typename T>
void spawn(const Executor& executor, asio::awaitable<T> task, std::string_view task_name) {
  asio::co_spawn(executor, std::move(task),
                 [name = std::string(task_name)](std::exception_ptr failure, auto&&...) {
                   if (failure) log_task_failure(name, failure);
                 });
}

}  // namespace hollesmirn::core::platform
