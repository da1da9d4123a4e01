/*
 * Checks TaskLatch, a flag that is set when a task started by spawn_with_latch ends normally,
 * throws, or is destroyed unfinished by its context. Copies of a latch share one state: awaiters
 * take a copy by value and are woken through wait(), while threads poll with
 * wait_blocking(timeout). Tasks are kept open by waiting on a Queue, whose receive() completes
 * only once a value arrives or the sender closes.
 */
#include "core/platform/task_latch.hpp"

#include <gtest/gtest.h>

#include <asio/detached.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <atomic>
#include <stdexcept>

#include "base/log/log_sink.hpp"
#include "core/platform/queue.hpp"

namespace hollesmirn::core::platform {
namespace {

using namespace std::chrono_literals;

// Counts each item received. The loop ends when receive() yields an empty result after the sender
// closes.
asio::awaitable<void> run_until_closed(Queue<int>::Receiver rx,
                                       std::shared_ptr<std::atomic<int>> seen) {
  // Bound to a name: g++ 12 miscompiles a bare `while (co_await ...)` condition.
  while (auto item = co_await rx.receive()) ++*seen;
}

asio::awaitable<void> await_latch(TaskLatch latch, std::shared_ptr<std::atomic<int>> woken) {
  co_await latch.wait();
  ++*woken;
}

TEST(TaskLatch, EveryAwaiterWakesWhenTheTaskEndsAndWaitingDoesNotCancelIt) {
  auto runtime = Runtime::create();
  ASSERT_TRUE(runtime.has_value());
  auto executor = (*runtime)->executor();
  auto [tx, rx] = Queue<int>::bounded(4);
  auto seen = std::make_shared<std::atomic<int>>(0);
  auto woken = std::make_shared<std::atomic<int>>(0);

  auto done = spawn_with_latch(executor, run_until_closed(std::move(rx), seen), "worker");
  for (int i = 0; i < 3; ++i) spawn(executor, await_latch(done, woken), "awaiter");
  // The worker is still parked in receive(). The send that follows still succeeds, so a timed-out
  // wait does not cancel the task.
  EXPECT_FALSE(done.wait_blocking(30ms));
  ASSERT_TRUE(tx.send_blocking(1).has_value()) << "the task still runs";
  // Closing the sender ends the worker's loop, which sets the latch and wakes the three awaiters.
  tx.close();
  EXPECT_TRUE(done.wait_blocking(5s));
  EXPECT_EQ(seen->load(), 1);
  // An awaiter arriving after the latch is set returns at once. The poll allows up to 500 × 2 ms,
  // about a second, for all four awaiters.
  spawn(executor, await_latch(done, woken), "late awaiter");
  for (int i = 0; i < 500 && woken->load() < 4; ++i) std::this_thread::sleep_for(2ms);
  EXPECT_EQ(woken->load(), 4);
}

asio::awaitable<void> fail_now() {
  // Posting first means the throw happens only once io runs the coroutine, not while it is being
  // spawned.
  co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
  throw std::runtime_error("broken");
}

TEST(TaskLatch, IsSetWhenTheTaskThrowsAndTheFailureIsLogged) {
  log::CaptureSink capture;
  asio::io_context io;
  auto done = spawn_with_latch(io.get_executor(), fail_now(), "failing");
  io.run();
  EXPECT_TRUE(done.is_set());
  auto events = capture.with_message("task ended with an exception");
  ASSERT_EQ(events.size(), 1u);
  // The task name is logged as a quoted string.
  EXPECT_EQ(*events[0].field("task"), "\"failing\"");
}

// The coroutine holds the only sender of its own queue, so receive() never completes and the task
// stays suspended.
asio::awaitable<void> park_forever(Queue<int>::Sender keep, Queue<int>::Receiver rx) {
  co_await rx.receive();
  keep.close();
}

TEST(TaskLatch, IsSetWhenTheTasksContextDropsIt) {
  auto io = std::make_unique<asio::io_context>();
  auto [tx, rx] = Queue<int>::bounded(1);
  auto done =
      spawn_with_latch(io->get_executor(), park_forever(std::move(tx), std::move(rx)), "parked");
  io->run_for(10ms);
  EXPECT_FALSE(done.is_set());
  // Destroying the io_context destroys the suspended coroutine, and that alone sets the latch.
  io.reset();
  EXPECT_TRUE(done.is_set());
}

asio::awaitable<void> stop_waiting(TaskLatch latch, std::shared_ptr<bool> timed_out) {
  using namespace asio::experimental::awaitable_operators;
  asio::steady_timer timer(co_await asio::this_coro::executor, 5ms);
  // The latch wait races a 5 ms timer. Index 1 means the timer won, and the cancelled latch wait
  // leaves the latch unset.
  auto outcome = co_await (latch.wait() || timer.async_wait(asio::use_awaitable));
  *timed_out = outcome.index() == 1;
}

TEST(TaskLatch, AnAwaiterCanStopWaitingWithoutSettingIt) {
  asio::io_context io;
  TaskLatch latch;
  auto timed_out = std::make_shared<bool>(false);
  asio::co_spawn(io, stop_waiting(latch, timed_out), asio::detached);
  io.run();
  EXPECT_TRUE(*timed_out);
  EXPECT_FALSE(latch.is_set());
  // Setting twice is allowed. Once set, even a zero timeout reports true.
  latch.set();
  latch.set();
  EXPECT_TRUE(latch.wait_blocking(0ms));
}

}  // namespace
}  // namespace hollesmirn::core::platform
