#pragma once
// One multiplexer frame and its wire form: version byte (1), channel byte, payload length as
// 32-bit big-endian, payload. The header's pure encoder and decoder live here; the reader and
// writer of whole frames over a byte stream are in mux_stream.hpp.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "base/util/error_variant.hpp"
#include "base/util/expected.hpp"

namespace hollesmirn::vnc_multiplex {

inline constexpr std::uint8_t kMuxVersion = 1;
inline constexpr std::size_t kMuxHeaderSize = 6;
// 16 MiB: a length of exactly this is valid, one more is not.
inline constexpr std::uint64_t kMaxMuxPayload = 16777216;

struct MuxFrame {
  std::vector<std::uint8_t> payload;
  std::uint8_t version = kMuxVersion;
  std::uint8_t channel = 0;

  friend bool operator==(const MuxFrame&, const MuxFrame&) = default;
};

// An I/O failure and the text shown for it ("EOF in header", or the system's own text).
struct IoFailure {
  std::error_code code;
  std::string text;

  [[nodiscard]] static IoFailure from(std::error_code code) { return {code, code.message()}; }
};

// The frame-level failure. Its display texts are kept in mux_frame.cpp.
struct MuxFrameError : ErrorVariant<MuxFrameError> {
  struct Io {
    IoFailure failure;
  };
  struct PayloadTooLarge {
    std::uint64_t length;
    std::uint8_t channel = 0;  // the frame's channel, so a reader can say where it came from
  };
  struct UnsupportedVersion {
    std::uint8_t version;
  };
  using Kind = std::variant<Io, PayloadTooLarge, UnsupportedVersion>;

  explicit MuxFrameError(Kind case_held) : kind(std::move(case_held)) {}

  Kind kind;

  // "I/O: {}", "payload too large: {} > 16777216", "unsupported protocol version: {}".
  [[nodiscard]] std::string display() const;
};

struct MuxHeader {
  std::uint8_t version = kMuxVersion;
  std::uint8_t channel = 0;
  std::uint32_t length = 0;
};

[[nodiscard]] std::array<std::uint8_t, kMuxHeaderSize> encode_mux_header(const MuxHeader& header);

// Checks the version first, then the length against kMaxMuxPayload.
[[nodiscard]] Expected<MuxHeader, MuxFrameError> decode_mux_header(
    std::span<const std::uint8_t, kMuxHeaderSize> bytes);

}  // namespace hollesmirn::vnc_multiplex
