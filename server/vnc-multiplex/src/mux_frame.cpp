/*
 * Encodes and decodes multiplex frames. A header holds a version byte, a channel byte and a
 * four-byte big-endian payload length, and the payload follows it. parse_mux_frame takes one frame
 * from the front of a buffer and reports how many bytes it used, so callers can advance. Too few
 * bytes give an empty optional, while a bad header gives an error. encode_mux_frame writes the
 * same layout back, and display turns each error kind into text.
 */
#include "mux_frame.hpp"

#include <algorithm>

namespace hollesmirn::vnc_multiplex {
namespace {

struct DisplayText {
  std::string operator()(const MuxFrameError::Io& e) const { return "I/O: " + e.failure.text; }
  std::string operator()(const MuxFrameError::PayloadTooLarge& e) const {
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
  // The length goes out high byte first, so 0x00000102 becomes 00 00 01 02.
  return {header.version,
          header.channel,
          static_cast<std::uint8_t>(header.length >> 24),
          static_cast<std::uint8_t>(header.length >> 16),
          static_cast<std::uint8_t>(header.length >> 8),
          static_cast<std::uint8_t>(header.length)};
}

Expected<MuxHeader, MuxFrameError> decode_mux_header(
    std::span<const std::uint8_t, kMuxHeaderSize> bytes) {
  // The version is checked before the length, so an unknown version is reported even when its
  // length is also too big.
  if (bytes[0] != kMuxVersion) {
    return unexpected(MuxFrameError{MuxFrameError::UnsupportedVersion{bytes[0]}});
  }
  const std::uint32_t length = (std::uint32_t{bytes[2]} << 24) | (std::uint32_t{bytes[3]} << 16) |
                               (std::uint32_t{bytes[4]} << 8) | std::uint32_t{bytes[5]};
  // Refusing an oversized length here means a parser never waits for more than kMaxMuxPayload
  // bytes of payload.
  if (length > kMaxMuxPayload) {
    return unexpected(MuxFrameError{MuxFrameError::PayloadTooLarge{length, bytes[1]}});
  }
  return MuxHeader{bytes[0], bytes[1], length};
}

Expected<std::vector<std::uint8_t>, MuxFrameError> encode_mux_frame(const MuxFrame& frame) {
  // The size check comes first, so only payloads within the limit reach the 32-bit cast below.
  if (frame.payload.size() > kMaxMuxPayload) {
    return unexpected(
        MuxFrameError{MuxFrameError::PayloadTooLarge{frame.payload.size(), frame.channel}});
  }
  const auto header = encode_mux_header(
      {frame.version, frame.channel, static_cast<std::uint32_t>(frame.payload.size())});
  std::vector<std::uint8_t> out;
  out.reserve(kMuxHeaderSize + frame.payload.size());
  out.insert(out.end(), header.begin(), header.end());
  out.insert(out.end(), frame.payload.begin(), frame.payload.end());
  return out;
}

Expected<std::optional<ParsedMuxFrame>, MuxFrameError> parse_mux_frame(
    std::span<const std::uint8_t> bytes) {
  // Fewer bytes than a header means "need more", not an error.
  if (bytes.size() < kMuxHeaderSize) {
    return std::optional<ParsedMuxFrame>{};
  }
  // The header is judged as soon as it is complete, so a bad one is refused before its payload
  // arrives.
  auto header = decode_mux_header(bytes.first<kMuxHeaderSize>());
  if (!header) {
    return unexpected(std::move(header).error());
  }
  // For example, a length of 10 needs the header plus 10 bytes. Until then the result is an empty
  // optional.
  const std::size_t total = kMuxHeaderSize + header->length;
  if (bytes.size() < total) {
    return std::optional<ParsedMuxFrame>{};
  }
  const auto payload = bytes.subspan(kMuxHeaderSize, header->length);
  // The payload is copied into the frame's vector, so the frame stays valid after the input buffer
  // goes away.
  return std::optional<ParsedMuxFrame>{
      ParsedMuxFrame{MuxFrame{std::vector<std::uint8_t>(payload.begin(), payload.end()),
                              header->version, header->channel},
                     total}};
}

}  // namespace hollesmirn::vnc_multiplex
