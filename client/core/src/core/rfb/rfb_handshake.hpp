/*
 * Runs the handshake as one coroutine over a stream, reading through the shared RfbReader and
 * writing each reply with write_rfb_bytes. The steps follow the protocol's fixed order: banner,
 * security types, security result, ClientInit, ServerInit, then the two setup messages. Every
 * failure is thrown rather than returned.
 */
#pragma once
// The RFB 3.8 client handshake with security type None, up to SetPixelFormat and
// SetEncodings. Its reader is handed on to the pump, so bytes buffered past ServerInit are
// not lost.

#include <asio/awaitable.hpp>
#include <asio/buffer.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "base/text/utf8.hpp"
#include "core/rfb/pixel_format.hpp"
#include "core/rfb/rfb_client_messages.hpp"
#include "core/rfb/rfb_limits.hpp"
#include "core/rfb/rfb_numbers.hpp"
#include "core/rfb/rfb_reader.hpp"

namespace hollesmirn::core::rfb {

// What ServerInit reports: the desktop size, checked against the cap, the server's own pixel
// format rather than the one the client then requests, and the name decoded with replacement.
struct ServerInit {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  PixelFormat pixel_format;
  std::string name;
};

// Sent after whatever 3.x banner the server gave; 12 bytes with the newline.
inline constexpr std::string_view kRfbClientVersion = "RFB 003.008\n";

// Checks a banner's first 8 bytes; fails with "unexpected banner: {}".
void check_rfb_banner(std::span<const std::uint8_t, 12> banner);
// Fails unless a ServerInit size is within the framebuffer cap.
void check_framebuffer_size(std::uint32_t width, std::uint32_t height);

template <typename Stream>
asio::awaitable<void> write_rfb_bytes(Stream& stream, std::span<const std::uint8_t> bytes) {
  // as_tuple hands the error back instead of throwing, so it goes to throw_rfb_io; the count goes
  // unused because async_write either writes the whole buffer or reports an error.
  auto [ec, n] = co_await asio::async_write(stream, asio::buffer(bytes.data(), bytes.size()),
                                            asio::experimental::as_tuple(asio::use_awaitable));
  (void)n;
  if (ec) throw_rfb_io(ec);
}

// Reads a length-prefixed text of at most 1 MiB and decodes it as UTF-8 with replacement.
template <typename Stream>
asio::awaitable<std::string> read_server_text(RfbReader<Stream>& reader, const char* what) {
  const std::uint32_t length = co_await reader.u32();
  // Checked before the body is read, so a peer's length cannot force a large read; a length of
  // 2000000 fails as "reason length 2000000 exceeds 1 MiB cap".
  if (length > kMaxServerText) {
    throw RfbFailure{RfbError::protocol(std::string(what) + " length " + std::to_string(length) +
                                        " exceeds 1 MiB cap")};
  }
  const auto bytes = co_await reader.bytes(length);
  co_return text::utf8_lossy(bytes);
}

template <typename Stream>
asio::awaitable<ServerInit> rfb_handshake(Stream& stream, RfbReader<Stream>& reader) {
  std::array<std::uint8_t, 12> banner{};
  co_await reader.read_exact(banner);
  check_rfb_banner(banner);
  const auto version = std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(kRfbClientVersion.data()), kRfbClientVersion.size());
  co_await write_rfb_bytes(stream, version);

  const std::uint8_t type_count = co_await reader.u8();
  // Zero types means the server refused the connection and sends its reason next.
  if (type_count == 0) {
    std::string reason = co_await read_server_text(reader, "reason");
    throw RfbFailure{RfbError::server_reason(std::move(reason))};
  }
  const auto types = co_await reader.bytes(type_count);
  constexpr auto kNone = static_cast<std::uint8_t>(SecurityType::None);
  // Any other offered type is ignored; the client answers with None alone.
  if (std::find(types.begin(), types.end(), kNone) == types.end()) {
    throw RfbFailure{RfbError::protocol(
        "server doesn't offer security type None \xE2\x80\x94 not supported in v0.1")};
  }
  const std::array<std::uint8_t, 1> none{kNone};
  co_await write_rfb_bytes(stream, none);

  const std::uint32_t security_result = co_await reader.u32();
  // A non-zero result is followed by the server's reason, which becomes the error.
  if (security_result != kSecurityResultOk) {
    std::string reason = co_await read_server_text(reader, "reason");
    throw RfbFailure{RfbError::server_reason(std::move(reason))};
  }
  const std::array<std::uint8_t, 1> shared{kClientInitShared};
  co_await write_rfb_bytes(stream, shared);

  ServerInit init;
  init.width = co_await reader.u16();
  init.height = co_await reader.u16();
  // Checked before the pixel format and name are read; 16-bit sides allow 65535 x 65535, far past
  // the 64 Mpixel cap.
  check_framebuffer_size(init.width, init.height);
  std::array<std::uint8_t, kPixelFormatWireSize> format{};
  co_await reader.read_exact(format);
  init.pixel_format = parse_pixel_format(format);
  init.name = co_await read_server_text(reader, "desktop name");

  // Sent last, so later updates use kClientPixelFormat, not init.pixel_format.
  const Bytes set_pixel_format = encode_set_pixel_format();
  co_await write_rfb_bytes(stream, set_pixel_format);
  const Bytes set_encodings = encode_set_encodings();
  co_await write_rfb_bytes(stream, set_encodings);
  co_return init;
}

}  // namespace hollesmirn::core::rfb
