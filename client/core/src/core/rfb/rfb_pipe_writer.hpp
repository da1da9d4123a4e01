#pragma once
// The write half of the RFB pipe behind one FIFO async lock, shared by the pump and the
// input writer: each holder writes whole client messages, so messages never interleave.

#include <asio/awaitable.hpp>
#include <asio/buffer.hpp>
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
    auto [ec, n] = co_await asio::async_write(*stream_, asio::buffer(bytes.data(), bytes.size()),
                                              asio::experimental::as_tuple(asio::use_awaitable));
    (void)n;
    co_return ec;
  }

 private:
  std::shared_ptr<Stream> stream_;
  platform::AsyncMutex mutex_;
};

}  // namespace hollesmirn::core::rfb
