/*
 * Tests two things in the platform runtime. First, run_blocking moves work onto the blocking pool
 * and resumes the coroutine back on the io workers with the work's result. Second, an exception
 * that escapes a task started with spawn is logged with the task's name and message.
 */
#include "core/platform/runtime.hpp"

#include <gtest/gtest.h>

#include <asio/detached.hpp>
#include <future>
#include <stdexcept>

#include "base/log/log_sink.hpp"

namespace hollesmirn::core::platform {
namespace {

TEST(Runtime, BlockingWorkRunsOffTheWorkersAndResumesOnThem) {
  auto runtime = Runtime::create();
  ASSERT_TRUE(runtime.has_value());
  auto& rt = **runtime;
  // The promise hands the coroutine's findings to the test thread, whose get() blocks until the
  // coroutine has run.
  std::promise<std::pair<bool, int>> done;
  asio::co_spawn(
      rt.executor(),
      [&]() -> asio::awaitable<void> {
        const auto worker = std::this_thread::get_id();
        const auto blocking_thread =
            co_await run_blocking(rt.blocking_pool(), [] { return std::this_thread::get_id(); });
        const int value = co_await run_blocking(rt.blocking_pool(), [] { return 41 + 1; });
        done.set_value(
            {blocking_thread != worker && rt.io().get_executor().running_in_this_thread(), value});
      },
      asio::detached);
  const auto [moved, value] = done.get_future().get();
  EXPECT_TRUE(moved);
  EXPECT_EQ(value, 42);
}

TEST(Runtime, EscapingExceptionOfASpawnedTaskIsLogged) {
  log::CaptureSink capture;
  auto runtime = Runtime::create();
  ASSERT_TRUE(runtime.has_value());
  std::promise<void> thrown;
  auto failing = [](Runtime& rt, std::promise<void>& signal) -> asio::awaitable<void> {
    co_await run_blocking(rt.blocking_pool(), [] {});
    signal.set_value();
    throw std::runtime_error("boom");
  };
  spawn((*runtime)->executor(), failing(**runtime, thrown), "test-task");
  thrown.get_future().wait();
  auto events = capture.with_message("task ended with an exception");
  // The signal is set just before the throw, so the log line may still be on its way; poll for up
  // to 500 × 10 ms, five seconds.
  for (int i = 0; i < 500 && events.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    events = capture.with_message("task ended with an exception");
  }
  ASSERT_EQ(events.size(), 1u);
  // Field values are compared in their rendered form, quotes included.
  EXPECT_EQ(*events[0].field("task"), "\"test-task\"");
  EXPECT_EQ(*events[0].field("error"), "\"boom\"");
}

}  // namespace
}  // namespace hollesmirn::core::platform
