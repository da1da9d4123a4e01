#pragma once
// Suspended operations of the platform layer's own primitives (queues, pipes, locks, latches).
//
// A pending operation holds one completion handler until its result is known, then posts the
// handler to the handler's own executor, so a coroutine on a strand resumes on that strand.
// Plain threads wait on a promise instead. As with Asio's own operations, handlers still
// pending when their execution context shuts down are dropped, so a task suspended forever
// cannot keep itself alive through a reference cycle.

#include <asio/any_io_executor.hpp>
#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/cancellation_type.hpp>
#include <asio/execution_context.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>

#include <algorithm>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace hollesmirn::core::platform::detail {

// The receiving side of one operation's result. Only the first delivery has an effect; a
// result delivered to an abandoned operation is destroyed.
template <typename... Args>
class Completion {
 public:
  virtual ~Completion() = default;
  virtual void complete(Args... args) = 0;
};

class Abandonable {
 public:
  virtual ~Abandonable() = default;
  virtual void abandon() noexcept = 0;
};

// Per execution context: the handlers waiting on platform primitives, dropped at shutdown.
class PendingOperations final : public asio::execution_context::service {
 public:
  static asio::execution_context::id id;

  explicit PendingOperations(asio::execution_context& context);

  // False when the context is shutting down already.
  bool add(const std::shared_ptr<Abandonable>& operation);
  void remove(const Abandonable* operation);

 private:
  void shutdown() override;

  std::mutex mutex_;
  bool shut_down_ = false;
  std::unordered_map<const Abandonable*, std::weak_ptr<Abandonable>> operations_;
};

template <typename Handler, typename... Args>
class HandlerCompletion final : public Completion<Args...>, public Abandonable {
 public:
  using Executor = asio::associated_executor_t<Handler, asio::any_io_executor>;

  HandlerCompletion(Handler handler, const asio::any_io_executor& fallback)
      : executor_(asio::get_associated_executor(handler, fallback)),
        registry_(&asio::use_service<PendingOperations>(
            asio::query(executor_, asio::execution::context))) {
    held_.emplace(Held{std::move(handler), asio::make_work_guard(executor_)});
  }
  ~HandlerCompletion() override {
    if (held_) registry_->remove(this);
  }

  void complete(Args... args) override {
    auto held = take(true);
    if (!held) return;
    asio::post(executor_, [handler = std::move(held->handler),
                           results = std::make_tuple(std::move(args)...)]() mutable {
      std::apply(std::move(handler), std::move(results));
    });
  }

  // Called by the registry at shutdown; the registry has forgotten this operation already.
  void abandon() noexcept override { auto dropped = take(false); }

  PendingOperations& registry() { return *registry_; }

 private:
  struct Held {
    Handler handler;
    asio::executor_work_guard<Executor> work;
  };

  std::optional<Held> take(bool unregister) {
    std::lock_guard lock(mutex_);
    std::optional<Held> out = std::move(held_);
    held_.reset();
    if (out && unregister) registry_->remove(this);
    return out;
  }

  Executor executor_;
  PendingOperations* registry_;
  std::mutex mutex_;
  std::optional<Held> held_;
};

// Wraps an Asio completion handler; `fallback` serves handlers without an executor of their own.
template <typename... Args, typename Handler>
std::shared_ptr<Completion<Args...>> make_completion(Handler handler,
                                                     const asio::any_io_executor& fallback) {
  auto completion =
      std::make_shared<HandlerCompletion<Handler, Args...>>(std::move(handler), fallback);
  completion->registry().add(completion);
  return completion;
}

// Completion for a plain thread that waits on the future.
template <typename... Args>
class PromiseCompletion final : public Completion<Args...> {
 public:
  std::future<std::tuple<Args...>> future() { return promise_.get_future(); }

  void complete(Args... args) override {
    std::lock_guard lock(mutex_);
    if (done_) return;
    done_ = true;
    promise_.set_value(std::make_tuple(std::move(args)...));
  }

 private:
  std::mutex mutex_;
  bool done_ = false;
  std::promise<std::tuple<Args...>> promise_;
};

// Calls `cancel` when the handler's cancellation slot is signalled. `cancel` must be harmless
// once the operation has finished: the slot may outlive it.
template <typename Handler, typename Cancel>
void on_cancellation(const Handler& handler, Cancel cancel) {
  auto slot = asio::get_associated_cancellation_slot(handler);
  if (!slot.is_connected()) return;
  slot.assign([cancel = std::move(cancel)](asio::cancellation_type type) mutable {
    if (type != asio::cancellation_type::none) cancel();
  });
}

// Takes the parked waiter of operation `id` out of `waiters` (anything with an `id` member);
// nothing when it has left already, resumed or cancelled before.
template <typename Waiters>
[[nodiscard]] std::optional<typename Waiters::value_type> take_waiter(Waiters& waiters,
                                                                      std::uint64_t id) {
  const auto found = std::find_if(waiters.begin(), waiters.end(),
                                  [id](const auto& waiter) { return waiter.id == id; });
  if (found == waiters.end()) return std::nullopt;
  std::optional<typename Waiters::value_type> taken(std::move(*found));
  waiters.erase(found);
  return taken;
}

}  // namespace hollesmirn::core::platform::detail
