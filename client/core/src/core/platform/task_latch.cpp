/*
 * Holds the state that every copy of a TaskLatch shares: a flag set once, a list of waiting
 * coroutines keyed by id, and a condition variable for plain threads. set() completes each pending
 * waiter, and wait() either queues a waiter or completes it at once. cancel() removes one waiter
 * by id and fails it with operation_aborted. TaskLatch reaches this state only through static
 * helpers, so its header needs just a forward declaration.
 */
#include "core/platform/task_latch.hpp"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace hollesmirn::core::platform {

namespace detail {

class TaskLatchState {
 public:
  using WaitCompletion = Completion<asio::error_code>;

  std::uint64_t next_id() {
    std::lock_guard lock(mutex_);
    // Ids start at 1, and each async_wait gets a fresh one.
    return ++last_id_;
  }

  void set() {
    std::vector<Waiter> woken;
    {
      std::lock_guard lock(mutex_);
      // A second set() returns here, so no waiter is completed twice.
      if (set_) return;
      set_ = true;
      woken.swap(waiters_);
    }
    changed_.notify_all();
    // Completions run after the lock is released, so a handler that calls wait() or set() again
    // cannot deadlock on the mutex.
    for (auto& waiter : woken) waiter.completion->complete({});
  }

  bool is_set() {
    std::lock_guard lock(mutex_);
    return set_;
  }

  void wait(std::shared_ptr<WaitCompletion> completion, std::uint64_t id) {
    {
      // The check and the push happen under one lock, so a set() cannot slip in between and leave
      // this waiter stranded.
      std::lock_guard lock(mutex_);
      if (!set_) {
        waiters_.push_back(Waiter{id, std::move(completion)});
        return;
      }
    }
    completion->complete({});
  }

  bool wait_blocking(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return set_; });
  }

  void cancel(std::uint64_t id) {
    std::shared_ptr<WaitCompletion> cancelled;
    {
      std::lock_guard lock(mutex_);
      // An id that set() already took is no longer in the list, so a late cancel does nothing.
      if (auto taken = take_waiter(waiters_, id)) cancelled = std::move(taken->completion);
    }
    if (cancelled) cancelled->complete(asio::error::operation_aborted);
  }

 private:
  struct Waiter {
    std::uint64_t id;
    std::shared_ptr<WaitCompletion> completion;
  };

  std::mutex mutex_;
  std::condition_variable changed_;
  bool set_ = false;
  std::vector<Waiter> waiters_;
  std::uint64_t last_id_ = 0;
};

}  // namespace detail

TaskLatch::TaskLatch() : state_(std::make_shared<detail::TaskLatchState>()) {}

void TaskLatch::set() { state_->set(); }

bool TaskLatch::is_set() const { return state_->is_set(); }

asio::awaitable<void> TaskLatch::wait() const {
  // The fast path skips allocating a completion when the flag is already up.
  if (is_set()) co_return;
  co_await async_wait(asio::use_awaitable);
}

bool TaskLatch::wait_blocking(std::chrono::milliseconds timeout) const {
  return state_->wait_blocking(timeout);
}

std::uint64_t TaskLatch::next_id(detail::TaskLatchState& state) { return state.next_id(); }

void TaskLatch::start_wait(detail::TaskLatchState& state, std::shared_ptr<WaitCompletion> done,
                           std::uint64_t id) {
  state.wait(std::move(done), id);
}

void TaskLatch::cancel(detail::TaskLatchState& state, std::uint64_t id) { state.cancel(id); }

}  // namespace hollesmirn::core::platform
