#pragma once
// An in-memory duplex byte pipe: two ends, each a stream Asio's async_read / async_write /
// async_read_some / async_write_some accept, holding at most `capacity` bytes in each
// direction (a writer waits while its direction is full).
//
//   auto [client, session] = DuplexPipe::create(executor);
//   auto [reader, writer] = std::move(session).split();   // for one reader and one writer task
//
// When an end is gone (destroyed, or close()), the peer still reads what was written, then
// gets asio::error::eof; the peer's writes fail with asio::error::broken_pipe; operations
// pending on the closed end itself finish with asio::error::operation_aborted. An end split
// into halves is gone once both halves are. One read and one write may be pending per end.

#include <asio/any_io_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/buffer.hpp>
#include <asio/error.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/platform/pending_operation.hpp"

namespace hollesmirn::core::platform {

class PipeEnd;

namespace detail {

class PipeCore;
using PipeCompletion = Completion<asio::error_code, std::size_t>;

// One side of the pipe; closing it when the last handle to it goes.
class PipeSide {
 public:
  PipeSide(std::shared_ptr<PipeCore> core, int index, asio::any_io_executor executor);
  ~PipeSide();
  PipeSide(const PipeSide&) = delete;
  PipeSide& operator=(const PipeSide&) = delete;

  const asio::any_io_executor& executor() const { return executor_; }
  void close();
  void shutdown_write();
  std::uint64_t next_id();
  void start_read(std::vector<asio::mutable_buffer> buffers,
                  std::shared_ptr<PipeCompletion> completion, std::uint64_t id);
  void start_write(std::vector<asio::const_buffer> buffers,
                   std::shared_ptr<PipeCompletion> completion, std::uint64_t id);
  std::weak_ptr<PipeCore> core() const { return core_; }
  int index() const { return index_; }

 private:
  std::shared_ptr<PipeCore> core_;
  int index_;
  asio::any_io_executor executor_;
};

void cancel_pipe_operation(const std::weak_ptr<PipeCore>& core, std::uint64_t id);

template <typename Buffer, typename Sequence>
std::vector<Buffer> buffer_list(const Sequence& buffers) {
  return std::vector<Buffer>(asio::buffer_sequence_begin(buffers),
                             asio::buffer_sequence_end(buffers));
}

template <typename Token, typename MutableBufferSequence>
auto async_pipe_read(std::shared_ptr<PipeSide> side, const MutableBufferSequence& buffers,
                     Token&& token) {
  return asio::async_initiate<Token, void(asio::error_code, std::size_t)>(
      [side = std::move(side)](auto handler, std::vector<asio::mutable_buffer> list) {
        const auto id = side->next_id();
        on_cancellation(handler, [core = side->core(), id] { cancel_pipe_operation(core, id); });
        auto done =
            make_completion<asio::error_code, std::size_t>(std::move(handler), side->executor());
        side->start_read(std::move(list), std::move(done), id);
      },
      token, buffer_list<asio::mutable_buffer>(buffers));
}

template <typename Token, typename ConstBufferSequence>
auto async_pipe_write(std::shared_ptr<PipeSide> side, const ConstBufferSequence& buffers,
                      Token&& token) {
  return asio::async_initiate<Token, void(asio::error_code, std::size_t)>(
      [side = std::move(side)](auto handler, std::vector<asio::const_buffer> list) {
        const auto id = side->next_id();
        on_cancellation(handler, [core = side->core(), id] { cancel_pipe_operation(core, id); });
        auto done =
            make_completion<asio::error_code, std::size_t>(std::move(handler), side->executor());
        side->start_write(std::move(list), std::move(done), id);
      },
      token, buffer_list<asio::const_buffer>(buffers));
}

}  // namespace detail

// The reading half of a split end.
class PipeReadHalf {
 public:
  using executor_type = asio::any_io_executor;

  PipeReadHalf(PipeReadHalf&&) noexcept = default;
  PipeReadHalf& operator=(PipeReadHalf&&) noexcept = default;
  PipeReadHalf(const PipeReadHalf&) = delete;
  PipeReadHalf& operator=(const PipeReadHalf&) = delete;

  executor_type get_executor() const { return side_->executor(); }

  template <typename MutableBufferSequence, typename Token>
  auto async_read_some(const MutableBufferSequence& buffers, Token&& token) {
    return detail::async_pipe_read(side_, buffers, std::forward<Token>(token));
  }

 private:
  friend class PipeEnd;
  explicit PipeReadHalf(std::shared_ptr<detail::PipeSide> side) : side_(std::move(side)) {}
  std::shared_ptr<detail::PipeSide> side_;
};

// The writing half of a split end.
class PipeWriteHalf {
 public:
  using executor_type = asio::any_io_executor;

  PipeWriteHalf(PipeWriteHalf&&) noexcept = default;
  PipeWriteHalf& operator=(PipeWriteHalf&&) noexcept = default;
  PipeWriteHalf(const PipeWriteHalf&) = delete;
  PipeWriteHalf& operator=(const PipeWriteHalf&) = delete;

  executor_type get_executor() const { return side_->executor(); }

  template <typename ConstBufferSequence, typename Token>
  auto async_write_some(const ConstBufferSequence& buffers, Token&& token) {
    return detail::async_pipe_write(side_, buffers, std::forward<Token>(token));
  }

  // The peer reads what is buffered, then end of file; reading on this end goes on.
  void shutdown() { side_->shutdown_write(); }

 private:
  friend class PipeEnd;
  explicit PipeWriteHalf(std::shared_ptr<detail::PipeSide> side) : side_(std::move(side)) {}
  std::shared_ptr<detail::PipeSide> side_;
};

// One end of a DuplexPipe. Move-only; destroying it closes it.
class PipeEnd {
 public:
  using executor_type = asio::any_io_executor;

  PipeEnd(PipeEnd&&) noexcept = default;
  PipeEnd& operator=(PipeEnd&&) noexcept = default;
  PipeEnd(const PipeEnd&) = delete;
  PipeEnd& operator=(const PipeEnd&) = delete;
  ~PipeEnd() = default;

  executor_type get_executor() const { return side_->executor(); }

  template <typename MutableBufferSequence, typename Token>
  auto async_read_some(const MutableBufferSequence& buffers, Token&& token) {
    return detail::async_pipe_read(side_, buffers, std::forward<Token>(token));
  }
  template <typename ConstBufferSequence, typename Token>
  auto async_write_some(const ConstBufferSequence& buffers, Token&& token) {
    return detail::async_pipe_write(side_, buffers, std::forward<Token>(token));
  }

  // Closes this end now, even while halves of it live.
  void close() { side_->close(); }
  // Half-close: the peer reads what is buffered, then end of file.
  void shutdown_write() { side_->shutdown_write(); }

  // Hands the end over to two halves; the end is closed when both are gone.
  [[nodiscard]] std::pair<PipeReadHalf, PipeWriteHalf> split() && {
    auto side = std::move(side_);
    return {PipeReadHalf(side), PipeWriteHalf(side)};
  }

 private:
  friend struct DuplexPipe;
  explicit PipeEnd(std::shared_ptr<detail::PipeSide> side) : side_(std::move(side)) {}
  std::shared_ptr<detail::PipeSide> side_;
};

struct DuplexPipe {
  static constexpr std::size_t kDefaultCapacity = 65536;

  PipeEnd first;
  PipeEnd second;

  // Both ends use `executor` for handlers that have no executor of their own.
  [[nodiscard]] static DuplexPipe create(asio::any_io_executor executor,
                                         std::size_t capacity_each_way = kDefaultCapacity);
};

}  // namespace hollesmirn::core::platform
