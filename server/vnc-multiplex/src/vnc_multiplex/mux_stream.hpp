#pragma once
// The frame reader and writer over any Asio byte stream (plain TCP or TLS over TCP). They
// keep no state between frames. One writer at a time per write side (the caller serialises
// whole frames) and one reader per read side; reading and writing may run at the same time.

#include <asio/awaitable.hpp>
#include <asio/buffer.hpp>
#include <asio/error.hpp>
#include <asio/read.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "base/util/expected.hpp"
#include "vnc_multiplex/connect_error.hpp"
#include "vnc_multiplex/mux_frame.hpp"

namespace hollesmirn::vnc_multiplex {

[[nodiscard]] inline IoFailure early_eof_failure(std::string text) {
  return IoFailure{asio::error::make_error_code(asio::error::eof), std::move(text)};
}

// Sends one frame: header and payload as one gathered write, so a frame costs no copy.
// A payload over the limit is refused before any byte leaves, keeping the stream aligned.
template <typename AsyncWriteStream>
asio::awaitable<Expected<void, ConnectError>> write_mux_frame(AsyncWriteStream& stream,
                                                              MuxFrame frame) {
  const std::size_t length = frame.payload.size();
  if (length > kMaxMuxPayload) {
    co_return unexpected(
        connect_frame_error(MuxFrameError{MuxFrameError::PayloadTooLarge{length, frame.channel}}));
  }
  const auto header = encode_mux_header(
      MuxHeader{frame.version, frame.channel, static_cast<std::uint32_t>(length)});
  const std::array<asio::const_buffer, 2> buffers{asio::buffer(header),
                                                  asio::buffer(frame.payload)};
  std::error_code ec;
  auto token = asio::redirect_error(asio::use_awaitable, ec);
  const std::size_t written = co_await asio::async_write(stream, buffers, token);
  if (ec) {
    co_return unexpected(connect_io_error(IoFailure::from(ec)));
  }
  if (written != kMuxHeaderSize + length) {
    // The stream accepted nothing more and reported no error.
    co_return unexpected(
        connect_io_error(IoFailure{std::make_error_code(std::errc::io_error), "write zero"}));
  }
  co_return Expected<void, ConnectError>{};
}

// Reads one frame; an empty result is the peer's clean close at a frame boundary.
template <typename AsyncReadStream>
asio::awaitable<Expected<std::optional<MuxFrame>, ConnectError>> read_mux_frame(
    AsyncReadStream& stream) {
  std::array<std::uint8_t, kMuxHeaderSize> header_bytes{};
  std::error_code ec;
  auto header_buffer = asio::buffer(header_bytes);
  auto header_token = asio::redirect_error(asio::use_awaitable, ec);
  const std::size_t got = co_await asio::async_read(stream, header_buffer, header_token);
  if (ec == asio::error::eof) {
    if (got == 0) {
      co_return std::optional<MuxFrame>{};
    }
    co_return unexpected(connect_io_error(early_eof_failure("EOF in header")));
  }
  if (ec) {
    co_return unexpected(connect_io_error(IoFailure::from(ec)));
  }
  auto header = decode_mux_header(header_bytes);
  if (!header) {
    co_return unexpected(connect_frame_error(std::move(header).error()));
  }

  MuxFrame frame{std::vector<std::uint8_t>(header->length), header->version, header->channel};
  if (header->length > 0) {
    auto payload_buffer = asio::buffer(frame.payload);
    auto payload_token = asio::redirect_error(asio::use_awaitable, ec);
    co_await asio::async_read(stream, payload_buffer, payload_token);
    if (ec == asio::error::eof) {
      co_return unexpected(connect_io_error(early_eof_failure("early eof")));
    }
    if (ec) {
      co_return unexpected(connect_io_error(IoFailure::from(ec)));
    }
  }
  co_return std::optional<MuxFrame>{std::move(frame)};
}

}  // namespace hollesmirn::vnc_multiplex
