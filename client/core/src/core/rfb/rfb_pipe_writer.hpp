#pragma once
// The write half of the RFB pipe behind one FIFO async lock, shared by the pump and the
// input writer: each holder writes whole client messages, so messages never interleave.
// Once finished, the reader gets what was written and then the end; a later write fails as
// the end of the stream.

#include <asio/awaitable.hpp>
#include <asio/buffer.hpp>
#include <asio/error.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <cstdint>
#include <memory>
#include <span>

#include "core/platform/async_mutex.hpp"

namespace hollesmirn::core::rfb {

template <typename Stream>
class RfbPipeWriter {
 public:
  explicit RfbPipeWriter(std::shared_ptr<Stream> stream) : stream_(std::move(stream)) {}

  [[nodiscard]] asio::awaitable<platform::AsyncMutex::Guard> lock() { return mutex_.lock(); }

  // Writes while the caller holds lock().
  [[nodiscard]] asio::awaitable<asio::error_code> write(std::span<const std::uint8_t> bytes) {
    if (finished_) co_return asio::error_code(asio::error::eof);
    auto [ec, n] = co_await asio::async_write(*stream_, asio::buffer(bytes.data(), bytes.size()),
                                              asio::experimental::as_tuple(asio::use_awaitable));
    (void)n;
    co_return ec;
  }

  // The local side's last word, while the caller holds lock(): nothing more is written.
  void finish() {
    finished_ = true;
    asio::error_code ignored;
    if constexpr (requires { stream_->shutdown_write(); }) {
      stream_->shutdown_write();
    } else {
      stream_->shutdown(Stream::shutdown_send, ignored);
    }
  }

 private:
  std::shared_ptr<Stream> stream_;
  platform::AsyncMutex mutex_;
  bool finished_ = false;  // read and written under the lock
};

}  // namespace hollesmirn::core::rfb
