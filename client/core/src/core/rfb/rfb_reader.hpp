#pragma once
// Buffered reading of the server's RFB byte stream. Every read waits for exactly the bytes
// asked for; the end of the stream before they arrive is an Io failure. Failures are thrown
// as RfbFailure inside the handshake and the pump and turned into values at their edges.

#include <asio/awaitable.hpp>
#include <asio/buffer.hpp>
#include <asio/error.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "base/util/big_endian.hpp"
#include "core/rfb/rfb_error.hpp"

namespace hollesmirn::core::rfb {

struct RfbFailure {
  RfbError error;
};

[[noreturn]] void throw_rfb_io(const asio::error_code& ec);

template <typename Stream>
class RfbReader {
 public:
  static constexpr std::size_t kBufferSize = 65536;

  explicit RfbReader(Stream& stream) : stream_(stream), buffer_(kBufferSize) {}

  asio::awaitable<void> read_exact(std::span<std::uint8_t> out) {
    while (!out.empty()) {
      if (begin_ == end_) {
        // Large reads bypass the buffer.
        if (out.size() >= kBufferSize) {
          const std::size_t n = co_await read_some(out);
          out = out.subspan(n);
          continue;
        }
        co_await fill();
      }
      const std::size_t n = std::min(out.size(), end_ - begin_);
      std::memcpy(out.data(), buffer_.data() + begin_, n);
      begin_ += n;
      out = out.subspan(n);
    }
  }

  // Consumes n bytes without keeping them.
  asio::awaitable<void> skip(std::uint64_t n) {
    while (n > 0) {
      if (begin_ == end_) co_await fill();
      const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, end_ - begin_));
      begin_ += take;
      n -= take;
    }
  }

  asio::awaitable<std::uint8_t> u8() {
    std::uint8_t b[1];
    co_await read_exact(b);
    co_return b[0];
  }
  asio::awaitable<std::uint16_t> u16() {
    std::uint8_t b[2];
    co_await read_exact(b);
    co_return hollesmirn::util::load_be16(b);
  }
  asio::awaitable<std::uint32_t> u32() {
    std::uint8_t b[4];
    co_await read_exact(b);
    co_return hollesmirn::util::load_be32(b);
  }
  asio::awaitable<std::vector<std::uint8_t>> bytes(std::size_t n) {
    std::vector<std::uint8_t> out(n);
    co_await read_exact(out);
    co_return out;
  }

 private:
  asio::awaitable<void> fill() {
    begin_ = 0;
    end_ = co_await read_some(buffer_);
  }

  asio::awaitable<std::size_t> read_some(std::span<std::uint8_t> into) {
    auto [ec, n] = co_await stream_.async_read_some(
        asio::buffer(into.data(), into.size()), asio::experimental::as_tuple(asio::use_awaitable));
    if (ec) throw_rfb_io(ec);
    if (n == 0) throw_rfb_io(asio::error::eof);
    co_return n;
  }

  Stream& stream_;
  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace hollesmirn::core::rfb
