/*
 * Keeps the lock state behind a shared pointer held by guards and pending waiters, with a
 * std::mutex protecting the flag and two waiter queues. A request either takes a free lock at once
 * or joins the Ahead or InTurn queue under its id. Unlock passes the lock straight to the front of
 * the Ahead queue, else the InTurn queue, and clears the flag only when both are empty.
 * Cancellation finds a waiter by id and completes it with operation_aborted and an empty guard.
 * Completions always run after the internal mutex is released.
 */
#include "core/platform/async_mutex.hpp"

#include <deque>
#include <mutex>

namespace hollesmirn::core::platform {

namespace detail {

class AsyncMutexState : public std::enable_shared_from_this<AsyncMutexState> {
 public:
  using LockCompletion = Completion<asio::error_code, AsyncMutex::Guard>;

  std::uint64_t next_id() {
    std::lock_guard lock(mutex_);
    // Ids start at 1 and serve only to find a waiter again on cancellation.
    return ++last_id_;
  }

  std::optional<AsyncMutex::Guard> try_lock() {
    std::lock_guard lock(mutex_);
    // Checking the flag alone is enough: while anyone waits, locked_ stays true, because unlock
    // hands the lock over without clearing it.
    if (locked_) return std::nullopt;
    locked_ = true;
    return AsyncMutex::Guard(shared_from_this());
  }

  void lock(std::shared_ptr<LockCompletion> completion, std::uint64_t id, LockOrder order) {
    {
      std::lock_guard lock(mutex_);
      if (locked_) {
        line(order).push_back(Waiter{id, std::move(completion)});
        return;
      }
      locked_ = true;
    }
    // The completion runs outside the internal mutex, so a handler that unlocks or locks again
    // does not deadlock.
    completion->complete({}, AsyncMutex::Guard(shared_from_this()));
  }

  // Hands the lock straight to the next waiter, so nobody can barge in between.
  void unlock() {
    std::shared_ptr<LockCompletion> next;
    {
      std::lock_guard lock(mutex_);
      // Ahead waiters are served first; within each queue, service follows arrival order.
      auto& waiters = ahead_.empty() ? in_turn_ : ahead_;
      if (waiters.empty()) {
        locked_ = false;
        return;
      }
      next = std::move(waiters.front().completion);
      waiters.pop_front();
    }
    // locked_ stays true, and ownership passes to the new guard.
    next->complete({}, AsyncMutex::Guard(shared_from_this()));
  }

  void cancel(std::uint64_t id) {
    std::shared_ptr<LockCompletion> cancelled;
    {
      std::lock_guard lock(mutex_);
      auto taken = take_waiter(ahead_, id);
      if (!taken) taken = take_waiter(in_turn_, id);
      if (taken) cancelled = std::move(taken->completion);
    }
    // When the waiter was already served or cancelled, no id matches and nothing happens.
    if (cancelled) cancelled->complete(asio::error::operation_aborted, AsyncMutex::Guard());
  }

 private:
  struct Waiter {
    std::uint64_t id;
    std::shared_ptr<LockCompletion> completion;
  };

  std::deque<Waiter>& line(LockOrder order) {
    return order == LockOrder::Ahead ? ahead_ : in_turn_;
  }

  std::mutex mutex_;
  bool locked_ = false;
  std::deque<Waiter> ahead_;
  std::deque<Waiter> in_turn_;
  std::uint64_t last_id_ = 0;
};

}  // namespace detail

AsyncMutex::Guard& AsyncMutex::Guard::operator=(Guard&& other) noexcept {
  if (this != &other) {
    // Assigning over a guard releases the lock it held before taking the other one.
    unlock();
    state_ = std::move(other.state_);
  }
  return *this;
}

void AsyncMutex::Guard::unlock() {
  // state_ is moved out first, so a second unlock, or the destructor after an explicit unlock,
  // finds it empty and does nothing.
  if (auto state = std::move(state_)) state->unlock();
}

AsyncMutex::AsyncMutex() : state_(std::make_shared<detail::AsyncMutexState>()) {}

asio::awaitable<AsyncMutex::Guard> AsyncMutex::lock(LockOrder order) {
  // The uncontended case returns without creating a completion or an id.
  if (auto guard = try_lock()) co_return std::move(*guard);
  co_return co_await async_lock(asio::use_awaitable, order);
}

std::optional<AsyncMutex::Guard> AsyncMutex::try_lock() { return state_->try_lock(); }

std::uint64_t AsyncMutex::next_id(detail::AsyncMutexState& state) { return state.next_id(); }

void AsyncMutex::start_lock(detail::AsyncMutexState& state,
                            std::shared_ptr<LockCompletion> completion, std::uint64_t id,
                            LockOrder order) {
  state.lock(std::move(completion), id, order);
}

void AsyncMutex::cancel(detail::AsyncMutexState& state, std::uint64_t id) { state.cancel(id); }

}  // namespace hollesmirn::core::platform
