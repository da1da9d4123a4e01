/*
 * Tests Queue, a channel made as a pair of a copyable Sender and a Receiver, with a count bound, a
 * byte-size bound or no bound. Sends go through try_send, a coroutine send or send_blocking;
 * receives go through try_receive, a coroutine receive or receive_blocking with a timeout. A
 * failed try_send returns the value together with the reason. The queue closes when the receiver
 * goes or the last sender goes, and buffered items still reach the receiver after that. The tests
 * check ordering, the order in which parked senders get in, strand resumption, cancellation,
 * arrival watches and teardown under asio.
 */
#include "core/platform/queue.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <atomic>
#include <future>
#include <string>
#include <thread>

#include "core/platform/runtime.hpp"
#include "core/platform/strand.hpp"

namespace hollesmirn::core::platform {
namespace {

using namespace std::chrono_literals;

// Gives a shared Runtime whose executor hosts the coroutines the strand tests spawn.
std::shared_ptr<Runtime> make_runtime() {
  auto runtime = Runtime::create();
  EXPECT_TRUE(runtime.has_value());
  return std::move(*runtime);
}

// try_send reports a full queue and a closed queue with different texts and hands the refused
// value back inside the error, so the caller keeps it. Dropping the receiver alone is enough to
// close the queue for senders.
TEST(Queue, TrySendTellsFullFromClosedAndGivesTheValueBack) {
  auto [tx, rx] = Queue<std::string>::bounded(2);
  ASSERT_TRUE(tx.try_send("a").has_value());
  ASSERT_TRUE(tx.try_send("b").has_value());
  auto full = tx.try_send("c");
  ASSERT_FALSE(full.has_value());
  EXPECT_EQ(full.error().text(), "no available capacity");
  EXPECT_EQ(full.error().value, "c");

  EXPECT_FALSE(tx.is_closed());
  { auto dropped = std::move(rx); }
  EXPECT_TRUE(tx.is_closed());
  auto closed = tx.try_send("d");
  ASSERT_FALSE(closed.has_value());
  EXPECT_EQ(closed.error().text(), "channel closed");
  EXPECT_EQ(closed.error().value, "d");
}

// Items from two copies of the sender arrive in send order, and buffered counts what the queue
// holds, though a closed handle reports 0. The receiver gets Empty while senders remain, and Ended
// only once the last sender is gone and every buffered item has been taken.
TEST(Queue, ReceiverGetsEveryBufferedItemAfterTheLastSenderThenTheEnd) {
  auto [tx, rx] = Queue<int>::bounded(4);
  auto second = tx;
  EXPECT_EQ(rx.try_receive().error(), ReceiveError::Empty);
  ASSERT_TRUE(tx.try_send(1).has_value());
  ASSERT_TRUE(second.try_send(2).has_value());
  EXPECT_EQ(rx.try_receive().value(), 1);
  ASSERT_TRUE(second.try_send(3).has_value());
  EXPECT_EQ(tx.buffered(), 2U);
  EXPECT_EQ(second.buffered(), 2U);
  tx.close();
  EXPECT_EQ(tx.buffered(), 0U);  // a closed handle sees nothing
  // Resetting second removes the last open sender, because tx was already closed.
  second = {};
  EXPECT_EQ(rx.try_receive().value(), 2);
  EXPECT_EQ(rx.try_receive().value(), 3);
  EXPECT_EQ(rx.try_receive().error(), ReceiveError::Ended);
  EXPECT_EQ(display_text(ReceiveError::Ended), "receiving on a closed channel");
}

// Closing from the receiver side refuses new sends at once but keeps the 1000 items already
// queued, in order, until Ended; the unbounded queue accepted all of them.
TEST(Queue, ReceiverCloseKeepsBufferedItemsButRefusesNewOnes) {
  auto [tx, rx] = Queue<int>::unbounded();
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(tx.try_send(i).has_value());
  rx.close();
  EXPECT_EQ(tx.try_send(7).error().error, QueueError::Closed);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(rx.try_receive().value(), i);
  EXPECT_EQ(rx.try_receive().error(), ReceiveError::Ended);
}

// Three tasks block on a full queue; they must get in in the order they asked, and a
// fourth must wake and fail as closed once the receiver goes.
asio::awaitable<void> send_one(Queue<int>::Sender tx, int value,
                               std::shared_ptr<std::promise<bool>> result) {
  // The promise carries whether the send succeeded, so the test thread can tell which parked
  // senders got in and which failed.
  auto sent = co_await tx.send(value);
  result->set_value(sent.has_value());
}

// bounded_by_size(3, 10) allows at most three items and 10 bytes, so 4 + 4 + 2 fits and 4 + 4 + 3
// does not. An item over the byte bound is taken only into an empty queue, after which nothing
// else fits, and three zero-byte items still use up the count bound.
TEST(Queue, ASizeBoundedQueueCountsBytesAndTakesOneLargeItemWhenEmpty) {
  using Bytes = std::vector<std::uint8_t>;
  const struct {
    const char* name;
    std::vector<std::size_t> held;  // sizes already queued
    std::size_t offered;
    bool taken;
  } cases[] = {
      {"fits the bytes left", {4, 4}, 2, true},
      {"one byte over", {4, 4}, 3, false},
      {"larger than the bound, queue empty", {}, 100, true},
      {"anything after a large item", {100}, 1, false},
      {"count bound still holds", {0, 0, 0}, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [tx, rx] = Queue<Bytes>::bounded_by_size(3, 10);
    for (std::size_t size : c.held) ASSERT_TRUE(tx.try_send(Bytes(size)).has_value());
    auto offered = tx.try_send(Bytes(c.offered));
    EXPECT_EQ(offered.has_value(), c.taken);
    if (!c.taken) {
      EXPECT_EQ(offered.error().error, QueueError::Full);
    }
  }

  // Receiving frees bytes; a waiting sender's item takes the room once it fits, and a smaller
  // item offered meanwhile does not overtake it.
  auto [tx, rx] = Queue<Bytes>::bounded_by_size(8, 10);
  // 6 + 4 fills the 10 bytes, so the 8-byte send has to wait. Receiving the 6 frees six bytes, but
  // the 1-byte try_send is still refused because the parked 8 bytes come first; they fit once the
  // 4 is received as well.
  ASSERT_TRUE(tx.try_send(Bytes(6)).has_value());
  ASSERT_TRUE(tx.try_send(Bytes(4)).has_value());
  std::thread blocked([sender = tx]() mutable { EXPECT_TRUE(sender.send_blocking(Bytes(8))); });
  std::this_thread::sleep_for(200ms);  // lets the sender park
  EXPECT_EQ(rx.receive_blocking(2s)->size(), 6U);
  EXPECT_EQ(tx.try_send(Bytes(1)).error().error, QueueError::Full);
  EXPECT_EQ(rx.receive_blocking(2s)->size(), 4U);
  blocked.join();
  EXPECT_EQ(rx.receive_blocking(2s)->size(), 8U);
}

// Item 0 fills the single place, so senders 1 to 4 park in the order the strand starts them. Each
// receive frees the place for the next sender in line, so after 0, 1 and 2 are taken, sender 3 is
// in and sender 4 still waits; dropping the receiver then wakes 4 with a failed send.
TEST(Queue, BlockedSendersGetInInRequestOrderAndFailWhenTheReceiverGoes) {
  auto runtime = make_runtime();
  auto strand = asio::make_strand(runtime->executor());
  auto [tx, rx] = Queue<int>::bounded(1);
  ASSERT_TRUE(tx.try_send(0).has_value());

  std::vector<std::future<bool>> results;
  for (int value = 1; value <= 4; ++value) {
    auto result = std::make_shared<std::promise<bool>>();
    results.push_back(result->get_future());
    // The strand starts the senders in this order, and each parks before the next starts.
    spawn(strand, send_one(tx, value, result), "sender");
  }
  EXPECT_EQ(tx.try_send(-1).error().error, QueueError::Full);
  for (int expected = 0; expected <= 2; ++expected) {
    auto item = rx.receive_blocking(2s);
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(*item, expected);
  }
  EXPECT_TRUE(results[0].get());
  EXPECT_TRUE(results[1].get());
  ASSERT_EQ(results[2].wait_for(2s), std::future_status::ready) << "3 took the free place";
  EXPECT_TRUE(results[2].get());
  EXPECT_EQ(results[3].wait_for(50ms), std::future_status::timeout) << "4 still waits";
  { auto dropped = std::move(rx); }
  ASSERT_EQ(results[3].wait_for(2s), std::future_status::ready);
  EXPECT_FALSE(results[3].get());
}

// Collects items until receive gives an empty result, which happens once every sender is gone and
// the queue is drained.
asio::awaitable<void> receive_all(Queue<std::uint64_t>::Receiver rx,
                                  std::shared_ptr<std::promise<std::vector<std::uint64_t>>> out) {
  std::vector<std::uint64_t> items;
  while (auto item = co_await rx.receive()) items.push_back(*item);
  out->set_value(std::move(items));
}

// Four threads each send t * 5000 + i through a queue of 8 while a strand coroutine receives.
// Dividing by kPerThread recovers the thread, and the remainder must rise by one per item; for
// example, 10003 is thread 2's fourth item. The total count shows nothing was lost.
TEST(Queue, ManyThreadsAndAStrandLoseNothingAndKeepEachSendersOrder) {
  constexpr std::uint64_t kThreads = 4;
  constexpr std::uint64_t kPerThread = 5000;
  auto runtime = make_runtime();
  auto [tx, rx] = Queue<std::uint64_t>::bounded(8);
  auto out = std::make_shared<std::promise<std::vector<std::uint64_t>>>();
  auto received = out->get_future();
  spawn(asio::make_strand(runtime->executor()), receive_all(std::move(rx), out), "receiver");
  {
    std::vector<std::jthread> threads;
    for (std::uint64_t t = 0; t < kThreads; ++t) {
      threads.emplace_back([sender = tx, t]() mutable {
        for (std::uint64_t i = 0; i < kPerThread; ++i) {
          ASSERT_TRUE(sender.send_blocking(t * kPerThread + i).has_value());
        }
      });
    }
    // Closes the test's own sender, so the queue ends once the thread copies finish and the
    // jthreads join at the end of this block.
    tx.close();
  }
  const auto items = received.get();
  ASSERT_EQ(items.size(), kThreads * kPerThread);
  std::vector<std::uint64_t> next(kThreads, 0);
  for (auto item : items) {
    const auto thread = item / kPerThread;
    ASSERT_EQ(item % kPerThread, next[thread]) << "thread " << thread;
    ++next[thread];
  }
}

// Records whether every resumption after a receive ran on the given strand.
asio::awaitable<void> receive_on(SessionStrand strand, Queue<int>::Receiver rx,
                                 std::shared_ptr<std::promise<bool>> out) {
  bool on_strand = true;
  while (auto item = co_await rx.receive())
    on_strand = on_strand && strand.running_in_this_thread();
  out->set_value(on_strand);
}

// The sends come from a plain thread, yet every resumed receive must run on the strand the
// coroutine was spawned on.
TEST(Queue, AWaiterResumesOnItsStrandWhateverThreadSends) {
  auto runtime = make_runtime();
  auto strand = make_session_strand(runtime->executor());
  auto [tx, rx] = Queue<int>::bounded(1);
  auto out = std::make_shared<std::promise<bool>>();
  auto result = out->get_future();
  spawn(strand, receive_on(strand, std::move(rx), out), "receiver");
  std::jthread sender([sender = std::move(tx)]() mutable {
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(sender.send_blocking(i).has_value());
  });
  sender.join();
  EXPECT_TRUE(result.get());
}

// An empty queue times out with Empty. A send from another thread 30 ms later is picked up within
// the 5 s wait, and once that thread's sender is gone, the next wait returns Ended instead of
// timing out.
TEST(Queue, BlockingReceiveTimesOutThenSeesTheEnd) {
  auto [tx, rx] = Queue<int>::bounded(1);
  EXPECT_EQ(rx.receive_blocking(30ms).error(), ReceiveError::Empty);
  std::jthread later([sender = std::move(tx)]() mutable {
    std::this_thread::sleep_for(30ms);
    ASSERT_TRUE(sender.send_blocking(5).has_value());
  });
  EXPECT_EQ(rx.receive_blocking(5s).value(), 5);
  EXPECT_EQ(rx.receive_blocking(5s).error(), ReceiveError::Ended);
}

// A plain thread that sleeps on other things too is told once of the next item or the end.
TEST(Queue, AnArrivalWatchIsCalledOnceForTheNextItemOrTheEnd) {
  // The watch is one-shot and must be registered again after each call. It fires at once if an
  // item is already waiting or the queue has ended, and it fires when the last sender closes, but
  // not when the receiver itself is dropped; the count goes 1, 2, 3, 4, 5 and stays at 5.
  auto [tx, rx] = Queue<int>::bounded(2);
  std::atomic<int> calls{0};
  const auto count = [&calls] { ++calls; };
  rx.on_next_arrival(count);
  ASSERT_TRUE(tx.try_send(1).has_value());
  ASSERT_TRUE(tx.try_send(2).has_value());
  EXPECT_EQ(calls, 1) << "once, not once per item";
  rx.on_next_arrival(count);
  EXPECT_EQ(calls, 2) << "at once while an item waits";
  // Drains both items, so the next registration finds nothing waiting and has to wait for a send.
  while (rx.try_receive()) {
  }

  // From another thread's blocking send, and at the end.
  rx.on_next_arrival(count);
  // The thread owns the last sender, so once it has finished, the queue ends after item 3.
  std::jthread([sender = std::move(tx)]() mutable {
    ASSERT_TRUE(sender.send_blocking(3).has_value());
  }).join();
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(rx.try_receive().value(), 3);
  EXPECT_EQ(rx.try_receive().error(), ReceiveError::Ended);
  rx.on_next_arrival(count);
  EXPECT_EQ(calls, 4) << "at once once the queue has ended";

  auto [other_tx, other_rx] = Queue<int>::bounded(2);
  other_rx.on_next_arrival(count);
  other_tx.close();
  EXPECT_EQ(calls, 5) << "the last sender gone";
  auto [unread_tx, unread_rx] = Queue<int>::bounded(2);
  unread_rx.on_next_arrival(count);
  { auto dropped = std::move(unread_rx); }
  EXPECT_FALSE(unread_tx.try_send(1).has_value());
  EXPECT_EQ(calls, 5) << "called for a receiver that is gone";
}

// A receive that loses a race against a timer must not swallow the item sent afterwards.
asio::awaitable<void> receive_with_timeout(Queue<int>::Receiver& rx,
                                           std::shared_ptr<std::promise<int>> out) {
  using namespace asio::experimental::awaitable_operators;
  asio::steady_timer timer(co_await asio::this_coro::executor, 20ms);
  // The || operator cancels whichever operation loses, so the cancelled receive must leave the
  // queue untouched for the receive that follows.
  auto first = co_await (rx.receive() || timer.async_wait(asio::use_awaitable));
  EXPECT_EQ(first.index(), 1u) << "the timer wins on an empty queue";
  auto item = co_await rx.receive();
  out->set_value(item.value_or(-1));
}

// On one io_context, the 20 ms timer cancels the first receive and the second receive parks. At 60
// ms, try_send puts 9 in, and it must reach that second receive rather than be lost to the
// cancelled one.
TEST(Queue, CancelledReceiveLeavesTheNextItemInPlace) {
  asio::io_context io;
  auto [tx, rx] = Queue<int>::bounded(1);
  auto out = std::make_shared<std::promise<int>>();
  auto result = out->get_future();
  asio::co_spawn(io, receive_with_timeout(rx, out), asio::detached);
  asio::steady_timer later(io, 60ms);
  later.async_wait([&tx = tx](asio::error_code) { ASSERT_TRUE(tx.try_send(9).has_value()); });
  io.run();
  EXPECT_EQ(result.get(), 9);
}

// With capacity 1 the first send completes without waiting. The following try_send finds the queue
// full and hands the unique_ptr back in the error, still owning 5, and the receive then yields 4.
asio::awaitable<void> pass_move_only(std::shared_ptr<std::promise<int>> out) {
  auto [tx, rx] = Queue<std::unique_ptr<int>>::bounded(1);
  auto first = std::make_unique<int>(4);
  auto sent = co_await tx.send(std::move(first));
  EXPECT_TRUE(sent.has_value());
  auto second = std::make_unique<int>(5);
  auto full = tx.try_send(std::move(second));
  EXPECT_EQ(*full.error().value, 5);
  auto item = co_await rx.receive();
  out->set_value(item ? **item : -1);
}

TEST(Queue, CarriesMoveOnlyValues) {
  asio::io_context io;
  auto out = std::make_shared<std::promise<int>>();
  auto result = out->get_future();
  asio::co_spawn(io, pass_move_only(out), asio::detached);
  io.run();
  EXPECT_EQ(result.get(), 4);
}

// A task parked forever on a queue it keeps alive itself is dropped with its context.
asio::awaitable<void> wait_forever(Queue<int>::Sender tx, Queue<int>::Receiver rx) {
  // The task holds its own sender, so the queue never ends, and this receive can only be left by
  // the frame being destroyed.
  auto item = co_await rx.receive();
  ADD_FAILURE() << "unexpected wake-up " << item.has_value() << tx.is_closed();
}

// run_for lets the coroutine start and park. Destroying the io_context must then destroy the
// parked frame, together with the sender and receiver it owns.
TEST(Queue, PendingReceiveIsDroppedWhenTheContextShutsDown) {
  auto io = std::make_unique<asio::io_context>();
  {
    auto [tx, rx] = Queue<int>::bounded(1);
    asio::co_spawn(*io, wait_forever(std::move(tx), std::move(rx)), asio::detached);
  }
  io->run_for(20ms);
  io.reset();  // the sanitizer build reports a leak if the frame survived
}

}  // namespace
}  // namespace hollesmirn::core::platform
