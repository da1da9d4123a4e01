#include "core/platform/async_mutex.hpp"

#include <gtest/gtest.h>

#include <asio/detached.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <future>
#include <mutex>
#include <vector>

#include "core/platform/runtime.hpp"

namespace hollesmirn::core::platform {
namespace {

using namespace std::chrono_literals;

struct Journal {
  std::mutex mutex;
  std::vector<int> order;
  int holders = 0;
  int most_holders = 0;
};

// Asks for the lock, then holds it across a suspension so that others queue up behind it.
asio::awaitable<void> take_turn(std::shared_ptr<AsyncMutex> lock, int who,
                                std::shared_ptr<Journal> journal,
                                std::shared_ptr<std::promise<void>> done,
                                LockOrder order = LockOrder::InTurn) {
  auto guard = co_await lock->lock(order);
  {
    std::lock_guard hold(journal->mutex);
    journal->order.push_back(who);
    journal->most_holders = std::max(journal->most_holders, ++journal->holders);
  }
  asio::steady_timer pause(co_await asio::this_coro::executor, 1ms);
  co_await pause.async_wait(asio::use_awaitable);
  {
    std::lock_guard hold(journal->mutex);
    --journal->holders;
  }
  guard.unlock();
  done->set_value();
}

TEST(AsyncMutex, ServesWaitersInRequestOrderAcrossTwoWorkerThreads) {
  auto runtime = Runtime::create();
  ASSERT_TRUE(runtime.has_value());
  auto lock = std::make_shared<AsyncMutex>();
  auto journal = std::make_shared<Journal>();
  auto first = lock->try_lock();
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(lock->try_lock().has_value());

  // Each waiter starts on its own strand, so the two workers run them in parallel; the
  // next one starts only once the previous one is queued (try_lock sees the line).
  constexpr int kWaiters = 40;
  std::vector<std::future<void>> finished;
  for (int who = 0; who < kWaiters; ++who) {
    auto done = std::make_shared<std::promise<void>>();
    finished.push_back(done->get_future());
    auto strand = asio::make_strand((*runtime)->executor());
    auto queued = std::make_shared<std::promise<void>>();
    auto queued_future = queued->get_future();
    asio::post(strand, [lock, who, journal, done, strand, queued] {
      spawn(strand, take_turn(lock, who, journal, done), "waiter");
      asio::post(strand, [queued] { queued->set_value(); });
    });
    queued_future.wait();
  }
  first->unlock();
  for (auto& f : finished) ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
  std::vector<int> expected(kWaiters);
  for (int i = 0; i < kWaiters; ++i) expected[i] = i;
  EXPECT_EQ(journal->order, expected);
  EXPECT_EQ(journal->most_holders, 1);
  EXPECT_TRUE(lock->try_lock().has_value()) << "free again after the last guard";
}

TEST(AsyncMutex, WaitersAheadOvertakeTheOnesInTurnAndKeepTheirOwnOrder) {
  asio::io_context io;
  auto lock = std::make_shared<AsyncMutex>();
  auto journal = std::make_shared<Journal>();
  auto held = lock->try_lock();
  ASSERT_TRUE(held.has_value());
  // (who, order) as they ask; the ones ahead ask last.
  const std::vector<std::pair<int, LockOrder>> asking{{0, LockOrder::InTurn},
                                                      {1, LockOrder::InTurn},
                                                      {10, LockOrder::Ahead},
                                                      {2, LockOrder::InTurn},
                                                      {11, LockOrder::Ahead}};
  std::vector<std::future<void>> finished;
  for (const auto& [who, order] : asking) {
    auto done = std::make_shared<std::promise<void>>();
    finished.push_back(done->get_future());
    spawn(io.get_executor(), take_turn(lock, who, journal, done, order), "waiter");
    io.poll();  // queued before the next one asks
  }
  held->unlock();
  io.run();
  for (auto& f : finished) ASSERT_EQ(f.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(journal->order, (std::vector<int>{10, 11, 0, 1, 2}));
  EXPECT_EQ(journal->most_holders, 1);
}

asio::awaitable<void> give_up_waiting(std::shared_ptr<AsyncMutex> lock,
                                      std::shared_ptr<std::promise<bool>> out) {
  using namespace asio::experimental::awaitable_operators;
  asio::steady_timer timer(co_await asio::this_coro::executor, 10ms);
  auto outcome = co_await (lock->lock() || timer.async_wait(asio::use_awaitable));
  out->set_value(outcome.index() == 1);
}

TEST(AsyncMutex, AWaiterThatGivesUpLeavesTheLine) {
  asio::io_context io;
  auto lock = std::make_shared<AsyncMutex>();
  auto held = lock->try_lock();
  auto out = std::make_shared<std::promise<bool>>();
  auto timed_out = out->get_future();
  asio::co_spawn(io, give_up_waiting(lock, out), asio::detached);
  io.run();
  EXPECT_TRUE(timed_out.get());
  held->unlock();
  EXPECT_TRUE(lock->try_lock().has_value()) << "the cancelled waiter was not handed the lock";
}

}  // namespace
}  // namespace hollesmirn::core::platform
