#pragma once
// Multi-producer, single-consumer queues, bounded or unbounded, usable from coroutines on any
// executor (strands included) and from plain threads.
//
//   auto [tx, rx] = Queue<Frame>::bounded(32);
//   co_await tx.send(frame);                   // waits for room; fails once rx is gone
//   while (auto frame = co_await rx.receive()) // nullopt: every sender gone, buffer drained
//
// A queue of byte buffers may also be bounded by the bytes it holds (`bounded_by_size`).
//
// Unlike Asio's concurrent_channel: the receiver still gets every buffered item after the last
// sender is gone, blocked senders wake and fail when the receiver goes, and try_send tells a
// full queue from a closed one and hands the value back.
//
// Sections: errors and send results; the shared state; Queue; the sender; the receiver.

#include <asio/any_io_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/error.hpp>
#include <asio/system_executor.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/util/expected.hpp"
#include "core/platform/pending_operation.hpp"

namespace hollesmirn::core::platform {

// ---- errors and send results --------------------------------------------------------------------

enum class QueueError {
  Full,    // "no available capacity"
  Closed,  // "channel closed"
};
std::string_view display_text(QueueError error);

// A failed send gives the value back.
template <typename T>
struct SendFailure {
  QueueError error = QueueError::Closed;
  T value;

  std::string_view text() const { return display_text(error); }
};

enum class ReceiveError {
  Empty,  // "receiving on an empty channel": nothing there (yet, or within the time limit)
  Ended,  // "receiving on a closed channel": every sender is gone and the buffer is drained
};
std::string_view display_text(ReceiveError error);

// ---- the shared state ---------------------------------------------------------------------------

namespace detail {

template <typename T>
using SendResult = Expected<void, SendFailure<T>>;

// The bytes an item counts for in a size-bounded queue; items without a size count nothing.
template <typename T>
std::size_t item_bytes(const T& item) {
  if constexpr (requires { item.size(); }) {
    return item.size();
  } else {
    return 0;
  }
}

template <typename T>
class QueueState {
 public:
  using SendCompletion = Completion<asio::error_code, SendResult<T>>;
  using ReceiveCompletion = Completion<asio::error_code, std::optional<T>>;

  QueueState(std::size_t capacity, std::size_t max_bytes)
      : capacity_(capacity), max_bytes_(max_bytes) {}

  void add_sender() {
    std::lock_guard lock(mutex_);
    ++senders_;
  }

  void remove_sender() {
    std::shared_ptr<ReceiveCompletion> ended;
    std::function<void()> watch;
    {
      std::lock_guard lock(mutex_);
      if (--senders_ == 0) {
        if (waiting_receiver_) ended = take_waiting_receiver();
        watch = std::exchange(arrival_watch_, nullptr);
      }
    }
    if (ended) ended->complete({}, std::nullopt);
    if (watch) watch();
  }

  // `watch` once an item or the end is there to take: at once, or from the sender's thread.
  void watch_arrival(std::function<void()> watch) {
    {
      std::lock_guard lock(mutex_);
      if (items_.empty() && !ended()) {
        arrival_watch_ = std::move(watch);
        return;
      }
    }
    watch();
  }

  // The receiver stops taking new items; what is buffered can still be received.
  void close_receiving() {
    std::deque<BlockedSender> refused;
    {
      std::lock_guard lock(mutex_);
      receiving_closed_ = true;
      refused.swap(blocked_senders_);
    }
    for (auto& sender : refused) fail_closed(sender);
  }

  void drop_receiver() {
    std::deque<T> discarded;
    std::shared_ptr<ReceiveCompletion> aborted;
    std::function<void()> watch;
    close_receiving();
    {
      std::lock_guard lock(mutex_);
      discarded.swap(items_);
      if (waiting_receiver_) aborted = take_waiting_receiver();
      watch.swap(arrival_watch_);  // dropped, not called: nobody receives any more
    }
    if (aborted) aborted->complete(asio::error::operation_aborted, std::nullopt);
  }

  bool receiver_closed() const {
    std::lock_guard lock(mutex_);
    return receiving_closed_;
  }

  std::size_t buffered() const {
    std::lock_guard lock(mutex_);
    return items_.size();
  }

  SendResult<T> try_send(T value) {
    std::shared_ptr<ReceiveCompletion> receiver;
    std::function<void()> watch;
    {
      std::lock_guard lock(mutex_);
      if (receiving_closed_)
        return unexpected(SendFailure<T>{QueueError::Closed, std::move(value)});
      if (full(value) || !blocked_senders_.empty()) {
        return unexpected(SendFailure<T>{QueueError::Full, std::move(value)});
      }
      if (!waiting_receiver_) {
        push_back(std::move(value));
        watch = std::exchange(arrival_watch_, nullptr);
      } else {
        receiver = take_waiting_receiver();
      }
    }
    if (watch) watch();
    if (!receiver) return {};
    receiver->complete({}, std::optional<T>(std::move(value)));
    return {};
  }

  // Sends or parks the sender; `completion` always gets the outcome.
  void send(T value, std::shared_ptr<SendCompletion> completion, std::uint64_t id) {
    auto outcome = try_send_or_park(std::move(value), completion, id);
    if (outcome) completion->complete({}, std::move(*outcome));
  }

  Expected<T, ReceiveError> try_receive() {
    Admitted admitted;
    std::optional<T> item;
    {
      std::lock_guard lock(mutex_);
      if (items_.empty()) {
        return unexpected(ended() ? ReceiveError::Ended : ReceiveError::Empty);
      }
      item = pop_front(admitted);
    }
    complete_admitted(admitted);
    return std::move(*item);
  }

  // Receives or parks the receiver; `completion` always gets the outcome.
  void receive(std::shared_ptr<ReceiveCompletion> completion, std::uint64_t id) {
    Admitted admitted;
    std::optional<T> item;
    asio::error_code error;
    {
      std::lock_guard lock(mutex_);
      if (!items_.empty()) {
        item = pop_front(admitted);
      } else if (waiting_receiver_) {
        error = asio::error::already_started;  // one receive at a time
      } else if (!ended()) {
        waiting_receiver_ = Parked<ReceiveCompletion>{id, std::move(completion)};
        return;
      }
    }
    complete_admitted(admitted);
    completion->complete(error, std::move(item));
  }

  void cancel(std::uint64_t id) {
    std::shared_ptr<SendCompletion> sender;
    std::shared_ptr<ReceiveCompletion> receiver;
    std::optional<T> value;
    {
      std::lock_guard lock(mutex_);
      if (waiting_receiver_ && waiting_receiver_->id == id) receiver = take_waiting_receiver();
      if (auto taken = take_waiter(blocked_senders_, id)) {
        sender = std::move(taken->completion);
        value.emplace(std::move(taken->value));
      }
    }
    if (receiver) receiver->complete(asio::error::operation_aborted, std::nullopt);
    if (sender) {
      sender->complete(asio::error::operation_aborted,
                       unexpected(SendFailure<T>{QueueError::Closed, std::move(*value)}));
    }
  }

  std::uint64_t next_id() {
    std::lock_guard lock(mutex_);
    return ++last_id_;
  }

 private:
  template <typename C>
  struct Parked {
    std::uint64_t id;
    std::shared_ptr<C> completion;
  };
  struct BlockedSender {
    std::uint64_t id;
    T value;
    std::shared_ptr<SendCompletion> completion;
  };

  using Admitted = std::vector<std::shared_ptr<SendCompletion>>;

  // No room for `incoming`. An empty queue takes any one item, however large, so an item
  // above the byte bound still gets through on its own.
  bool full(const T& incoming) const {
    if (capacity_ != 0 && items_.size() >= capacity_) return true;
    return max_bytes_ != 0 && !items_.empty() && bytes_ + item_bytes(incoming) > max_bytes_;
  }
  bool ended() const { return senders_ == 0 || receiving_closed_; }

  void push_back(T value) {
    bytes_ += item_bytes(value);
    items_.push_back(std::move(value));
  }

  static void complete_admitted(Admitted& admitted) {
    for (auto& sender : admitted) sender->complete({}, SendResult<T>{});
  }

  std::shared_ptr<ReceiveCompletion> take_waiting_receiver() {
    auto completion = std::move(waiting_receiver_->completion);
    waiting_receiver_.reset();
    return completion;
  }

  // Takes the oldest item; the longest-waiting senders' values fill the freed room, in the
  // order they asked.
  std::optional<T> pop_front(Admitted& admitted) {
    std::optional<T> item(std::move(items_.front()));
    items_.pop_front();
    bytes_ -= item_bytes(*item);
    while (!blocked_senders_.empty() && !full(blocked_senders_.front().value)) {
      BlockedSender& sender = blocked_senders_.front();
      push_back(std::move(sender.value));
      admitted.push_back(std::move(sender.completion));
      blocked_senders_.pop_front();
    }
    return item;
  }

  // The outcome when the send finished at once; nullopt when the sender was parked.
  std::optional<SendResult<T>> try_send_or_park(T value,
                                                const std::shared_ptr<SendCompletion>& completion,
                                                std::uint64_t id) {
    std::shared_ptr<ReceiveCompletion> receiver;
    std::function<void()> watch;
    {
      std::lock_guard lock(mutex_);
      if (receiving_closed_) {
        return SendResult<T>(unexpected(SendFailure<T>{QueueError::Closed, std::move(value)}));
      }
      // Behind a sender already waiting, a smaller value waits too: order is kept.
      if (full(value) || !blocked_senders_.empty()) {
        blocked_senders_.push_back(BlockedSender{id, std::move(value), completion});
        return std::nullopt;
      }
      if (!waiting_receiver_) {
        push_back(std::move(value));
        watch = std::exchange(arrival_watch_, nullptr);
      } else {
        receiver = take_waiting_receiver();
      }
    }
    if (watch) watch();
    if (!receiver) return SendResult<T>{};
    receiver->complete({}, std::optional<T>(std::move(value)));
    return SendResult<T>{};
  }

  void fail_closed(BlockedSender& sender) {
    sender.completion->complete(
        {}, unexpected(SendFailure<T>{QueueError::Closed, std::move(sender.value)}));
  }

  mutable std::mutex mutex_;
  const std::size_t capacity_;   // 0: unbounded
  const std::size_t max_bytes_;  // 0: no bound on the bytes held
  std::deque<T> items_;
  std::size_t bytes_ = 0;  // of the items held
  std::size_t senders_ = 1;
  bool receiving_closed_ = false;
  std::deque<BlockedSender> blocked_senders_;
  std::optional<Parked<ReceiveCompletion>> waiting_receiver_;
  // Called once at the next arrival or the end, for a receiver on a plain thread.
  std::function<void()> arrival_watch_;
  std::uint64_t last_id_ = 0;
};

}  // namespace detail

// ---- Queue --------------------------------------------------------------------------------------

template <typename T>
class Queue {
 public:
  class Sender;
  class Receiver;

  // A queue holding at most `capacity` items (at least 1); senders wait for room.
  [[nodiscard]] static std::pair<Sender, Receiver> bounded(std::size_t capacity) {
    return make(capacity == 0 ? 1 : capacity);
  }
  // A queue whose sends never wait.
  [[nodiscard]] static std::pair<Sender, Receiver> unbounded() { return make(0); }
  // At most `capacity` items holding at most `max_bytes` bytes together (by their size()),
  // except that an empty queue takes one item of any size.
  [[nodiscard]] static std::pair<Sender, Receiver> bounded_by_size(std::size_t capacity,
                                                                   std::size_t max_bytes) {
    return make(capacity == 0 ? 1 : capacity, max_bytes);
  }

  // ---- the sender -------------------------------------------------------------------------------

  // Copyable; the queue ends for the receiver once every copy is gone.
  class Sender {
   public:
    Sender() = default;
    Sender(const Sender& other) : state_(other.state_) {
      if (state_) state_->add_sender();
    }
    Sender(Sender&& other) noexcept = default;
    Sender& operator=(const Sender& other) {
      if (this != &other) *this = Sender(other);
      return *this;
    }
    Sender& operator=(Sender&& other) noexcept {
      if (this != &other) {
        close();
        state_ = std::move(other.state_);
      }
      return *this;
    }
    ~Sender() { close(); }

    // Gives up this handle (the queue stays open for other senders).
    void close() {
      if (auto state = std::move(state_)) state->remove_sender();
    }

    // True once the receiver is gone or has closed: sends can only fail.
    [[nodiscard]] bool is_closed() const { return !state_ || state_->receiver_closed(); }

    // Items sent and not yet received.
    [[nodiscard]] std::size_t buffered() const { return state_ ? state_->buffered() : 0; }

    // Never waits: fails with `full` or `closed`, giving the value back.
    [[nodiscard]] Expected<void, SendFailure<T>> try_send(T value) {
      if (!state_) return unexpected(SendFailure<T>{QueueError::Closed, std::move(value)});
      return state_->try_send(std::move(value));
    }

    // Waits for room; fails only with `closed`. Cancellation throws operation_aborted.
    [[nodiscard]] asio::awaitable<Expected<void, SendFailure<T>>> send(T value) {
      auto attempt = try_send(std::move(value));
      if (attempt || attempt.error().error == QueueError::Closed) co_return attempt;
      co_return co_await async_send(std::move(attempt.error().value), asio::use_awaitable);
    }

    // For plain threads: blocks until there is room or the receiver is gone.
    [[nodiscard]] Expected<void, SendFailure<T>> send_blocking(T value) {
      if (!state_) return unexpected(SendFailure<T>{QueueError::Closed, std::move(value)});
      auto waiter =
          std::make_shared<detail::PromiseCompletion<asio::error_code, detail::SendResult<T>>>();
      auto outcome = waiter->future();
      state_->send(std::move(value), waiter, state_->next_id());
      return std::get<1>(outcome.get());
    }

    // Completion signature void(asio::error_code, Expected<void, SendFailure<T>>).
    template <typename Token>
    auto async_send(T value, Token&& token) {
      return asio::async_initiate<Token, void(asio::error_code, detail::SendResult<T>)>(
          [state = state_](auto handler, T item) mutable {
            start_send(std::move(state), std::move(handler), std::move(item));
          },
          token, std::move(value));
    }

   private:
    friend class Queue;
    explicit Sender(std::shared_ptr<detail::QueueState<T>> state) : state_(std::move(state)) {}

    template <typename Handler>
    static void start_send(std::shared_ptr<detail::QueueState<T>> state, Handler handler, T value) {
      const asio::any_io_executor fallback = asio::system_executor();
      if (!state) {
        auto done = detail::make_completion<asio::error_code, detail::SendResult<T>>(
            std::move(handler), fallback);
        done->complete({}, unexpected(SendFailure<T>{QueueError::Closed, std::move(value)}));
        return;
      }
      const auto id = state->next_id();
      detail::on_cancellation(handler, [weak = std::weak_ptr(state), id] {
        if (auto live = weak.lock()) live->cancel(id);
      });
      auto done = detail::make_completion<asio::error_code, detail::SendResult<T>>(
          std::move(handler), fallback);
      state->send(std::move(value), std::move(done), id);
    }

    std::shared_ptr<detail::QueueState<T>> state_;
  };

  // ---- the receiver -----------------------------------------------------------------------------

  // Move-only; one receive at a time. Dropping it closes the queue for every sender.
  class Receiver {
   public:
    Receiver() = default;
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
      if (this != &other) {
        drop();
        state_ = std::move(other.state_);
      }
      return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { drop(); }

    // Refuses further sends and wakes blocked senders; buffered items can still be received.
    void close() {
      if (state_) state_->close_receiving();
    }

    // The next item, or nullopt at the end. Cancellation throws operation_aborted.
    [[nodiscard]] asio::awaitable<std::optional<T>> receive() {
      auto item = try_receive();
      if (item) co_return std::optional<T>(std::move(*item));
      if (item.error() == ReceiveError::Ended) co_return std::nullopt;
      co_return co_await async_receive(asio::use_awaitable);
    }

    [[nodiscard]] Expected<T, ReceiveError> try_receive() {
      if (!state_) return unexpected(ReceiveError::Ended);
      return state_->try_receive();
    }

    // For a plain thread that sleeps on something else as well: `arrived` is called once, as
    // soon as an item or the end is there for try_receive: at once when one is, else on the
    // sending thread, outside the queue's lock. It must not block; a later call replaces it.
    void on_next_arrival(std::function<void()> arrived) {
      if (!state_) {
        arrived();
        return;
      }
      state_->watch_arrival(std::move(arrived));
    }

    // For plain threads: waits at most `timeout`; `empty` when nothing came in time.
    [[nodiscard]] Expected<T, ReceiveError> receive_blocking(std::chrono::milliseconds timeout) {
      if (!state_) return unexpected(ReceiveError::Ended);
      auto waiter =
          std::make_shared<detail::PromiseCompletion<asio::error_code, std::optional<T>>>();
      auto outcome = waiter->future();
      const auto id = state_->next_id();
      state_->receive(waiter, id);
      if (outcome.wait_for(timeout) != std::future_status::ready) {
        state_->cancel(id);  // delivers operation_aborted unless an item won the race
      }
      auto [error, item] = outcome.get();
      if (item) return std::move(*item);
      if (error) return unexpected(ReceiveError::Empty);
      return unexpected(ReceiveError::Ended);
    }

    // Completion signature void(asio::error_code, std::optional<T>).
    template <typename Token>
    auto async_receive(Token&& token) {
      return asio::async_initiate<Token, void(asio::error_code, std::optional<T>)>(
          [state = state_](auto handler) mutable {
            start_receive(std::move(state), std::move(handler));
          },
          token);
    }

   private:
    friend class Queue;
    explicit Receiver(std::shared_ptr<detail::QueueState<T>> state) : state_(std::move(state)) {}

    void drop() {
      if (auto state = std::move(state_)) state->drop_receiver();
    }

    template <typename Handler>
    static void start_receive(std::shared_ptr<detail::QueueState<T>> state, Handler handler) {
      const asio::any_io_executor fallback = asio::system_executor();
      if (!state) {
        auto done = detail::make_completion<asio::error_code, std::optional<T>>(std::move(handler),
                                                                                fallback);
        done->complete({}, std::nullopt);
        return;
      }
      const auto id = state->next_id();
      detail::on_cancellation(handler, [weak = std::weak_ptr(state), id] {
        if (auto live = weak.lock()) live->cancel(id);
      });
      auto done =
          detail::make_completion<asio::error_code, std::optional<T>>(std::move(handler), fallback);
      state->receive(std::move(done), id);
    }

    std::shared_ptr<detail::QueueState<T>> state_;
  };

 private:
  static std::pair<Sender, Receiver> make(std::size_t capacity, std::size_t max_bytes = 0) {
    auto state = std::make_shared<detail::QueueState<T>>(capacity, max_bytes);
    return {Sender(state), Receiver(state)};
  }
};

}  // namespace hollesmirn::core::platform
