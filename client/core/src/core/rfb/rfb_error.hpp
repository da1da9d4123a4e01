#pragma once
// The error of the RFB client (handshake, update pump, input writer, ZRLE decoder), with its
// display texts kept in rfb_error.cpp.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/text/bounded_text.hpp"

namespace hollesmirn::core::rfb {

struct RfbError {
  static constexpr std::string_view kEndOfStreamText = "unexpected end of file";

  enum class Kind { Io, Protocol, ServerReason, UnsupportedEncoding };

  Kind kind = Kind::Io;
  std::string text;           // Io, Protocol, ServerReason
  std::int32_t encoding = 0;  // UnsupportedEncoding

  [[nodiscard]] static RfbError io(std::string text) { return {Kind::Io, std::move(text), 0}; }
  // The stream ended: at every session's end the core closes the pipe, or the server left.
  [[nodiscard]] static RfbError end_of_stream() { return io(std::string(kEndOfStreamText)); }
  [[nodiscard]] static RfbError protocol(std::string text) {
    return {Kind::Protocol, std::move(text), 0};
  }
  // The server's reason, kept to kKeptTextBytes.
  [[nodiscard]] static RfbError server_reason(std::string_view reason) {
    return {Kind::ServerReason, text::cut_with_ellipsis(reason, text::kKeptTextBytes), 0};
  }
  [[nodiscard]] static RfbError unsupported_encoding(std::int32_t encoding) {
    return {Kind::UnsupportedEncoding, {}, encoding};
  }

  // "I/O: {}", "protocol: {}", "server reason: {}", "unsupported encoding: {}".
  [[nodiscard]] std::string display() const;

  [[nodiscard]] bool is_end_of_stream() const {
    return kind == Kind::Io && text == kEndOfStreamText;
  }

  bool operator==(const RfbError&) const = default;
};

}  // namespace hollesmirn::core::rfb
