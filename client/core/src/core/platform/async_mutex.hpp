#pragma once
// A lock for coroutines that hands itself to waiters strictly in the order they asked, so a
// stream of writers cannot starve one of them. Waiters that ask with `LockOrder::Ahead` are
// served before every plain waiter (in their own request order): latency-critical writers
// overtake bulk ones.
//
//   auto guard = co_await writer_lock.lock();   // released when `guard` goes
//
// The guard may be released on any thread; the lock outlives the AsyncMutex object while a
// guard or waiter still refers to it.

#include <asio/any_io_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/error.hpp>
#include <asio/system_executor.hpp>
#include <asio/use_awaitable.hpp>

#include <cstdint>
#include <memory>
#include <optional>

#include "core/platform/pending_operation.hpp"

namespace hollesmirn::core::platform {

namespace detail {
class AsyncMutexState;
}

// Where a waiter joins the line.
enum class LockOrder : std::uint8_t {
  InTurn,  // behind everyone already waiting
  Ahead,   // behind the other Ahead waiters only
};

class AsyncMutex {
 public:
  // Holds the lock while it lives; an empty guard holds nothing.
  class Guard {
   public:
    Guard() = default;
    Guard(Guard&& other) noexcept = default;
    Guard& operator=(Guard&& other) noexcept;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() { unlock(); }

    void unlock();

   private:
    friend class detail::AsyncMutexState;
    explicit Guard(std::shared_ptr<detail::AsyncMutexState> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::AsyncMutexState> state_;
  };

  AsyncMutex();
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  // Waits for the lock. Cancellation throws operation_aborted and gives up the place in line.
  [[nodiscard]] asio::awaitable<Guard> lock(LockOrder order = LockOrder::InTurn);
  // An empty optional when the lock is held or someone waits for it.
  [[nodiscard]] std::optional<Guard> try_lock();

  // Completion signature void(asio::error_code, Guard).
  template <typename Token>
  auto async_lock(Token&& token, LockOrder order = LockOrder::InTurn) {
    return asio::async_initiate<Token, void(asio::error_code, Guard)>(
        [state = state_, order](auto handler) mutable {
          const asio::any_io_executor fallback = asio::system_executor();
          const auto id = next_id(*state);
          detail::on_cancellation(handler, [weak = std::weak_ptr(state), id] {
            if (auto live = weak.lock()) cancel(*live, id);
          });
          start_lock(*state,
                     detail::make_completion<asio::error_code, Guard>(std::move(handler), fallback),
                     id, order);
        },
        token);
  }

 private:
  using LockCompletion = detail::Completion<asio::error_code, Guard>;
  static std::uint64_t next_id(detail::AsyncMutexState& state);
  static void start_lock(detail::AsyncMutexState& state, std::shared_ptr<LockCompletion> completion,
                         std::uint64_t id, LockOrder order);
  static void cancel(detail::AsyncMutexState& state, std::uint64_t id);

  std::shared_ptr<detail::AsyncMutexState> state_;
};

}  // namespace hollesmirn::core::platform
