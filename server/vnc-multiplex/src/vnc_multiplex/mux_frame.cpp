/*
 * Encodes and decodes the six-byte multiplexer header and renders MuxFrameError as text. Decoding
 * rejects a wrong version before it reads the length, so a header bad in both ways reports the
 * version.
 */
#include "vnc_multiplex/mux_frame.hpp"

#include "base/util/big_endian.hpp"

namespace hollesmirn::vnc_multiplex {
namespace {

struct DisplayText {
  std::string operator()(const MuxFrameError::Io& e) const { return "I/O: " + e.failure.text; }
  std::string operator()(const MuxFrameError::PayloadTooLarge& e) const {
    // The limit is printed from the constant, so 16777217 reads "payload too large: 16777217 >
    // 16777216".
    return "payload too large: " + std::to_string(e.length) + " > " +
           std::to_string(kMaxMuxPayload);
  }
  std::string operator()(const MuxFrameError::UnsupportedVersion& e) const {
    return "unsupported protocol version: " + std::to_string(e.version);
  }
};

}  // namespace

std::string MuxFrameError::display() const { return std::visit(DisplayText{}, kind); }

std::array<std::uint8_t, kMuxHeaderSize> encode_mux_header(const MuxHeader& header) {
  // The length goes most significant byte first: 0x01020304 becomes 1, 2, 3, 4 after the version
  // and channel bytes.
  return {header.version,
          header.channel,
          static_cast<std::uint8_t>(header.length >> 24),
          static_cast<std::uint8_t>(header.length >> 16),
          static_cast<std::uint8_t>(header.length >> 8),
          static_cast<std::uint8_t>(header.length)};
}

Expected<MuxHeader, MuxFrameError> decode_mux_header(
    std::span<const std::uint8_t, kMuxHeaderSize> bytes) {
  if (bytes[0] != kMuxVersion) {
    return unexpected(MuxFrameError{MuxFrameError::UnsupportedVersion{bytes[0]}});
  }
  // Byte 1, the channel, is not checked here, so any channel number decodes.
  const std::uint32_t length = util::load_be32(&bytes[2]);
  if (length > kMaxMuxPayload) {
    return unexpected(MuxFrameError{MuxFrameError::PayloadTooLarge{length, bytes[1]}});
  }
  return MuxHeader{bytes[0], bytes[1], length};
}

}  // namespace hollesmirn::vnc_multiplex
