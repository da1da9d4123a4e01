#pragma once
// Whole multiplexer frames as bytes in memory, for the tests and the fuzzer. The client itself
// reads and writes frames over a stream (mux_stream.hpp); these build a peer's bytes and check
// them against the same header codec.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/util/expected.hpp"
#include "vnc_multiplex/mux_frame.hpp"

namespace hollesmirn::vnc_multiplex {

// The whole frame as it goes on the wire; refuses a payload over the limit.
[[nodiscard]] inline Expected<std::vector<std::uint8_t>, MuxFrameError> encode_mux_frame(
    const MuxFrame& frame) {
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

struct ParsedMuxFrame {
  MuxFrame frame;
  std::size_t consumed = 0;  // header plus payload
};

// Splits the first frame off the front of `bytes`; an empty result means more bytes are
// needed. A bad header fails as soon as its 6 bytes are there, before any payload.
[[nodiscard]] inline Expected<std::optional<ParsedMuxFrame>, MuxFrameError> parse_mux_frame(
    std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kMuxHeaderSize) {
    return std::optional<ParsedMuxFrame>{};
  }
  auto header = decode_mux_header(bytes.first<kMuxHeaderSize>());
  if (!header) {
    return unexpected(std::move(header).error());
  }
  const std::size_t total = kMuxHeaderSize + header->length;
  if (bytes.size() < total) {
    return std::optional<ParsedMuxFrame>{};
  }
  const auto payload = bytes.subspan(kMuxHeaderSize, header->length);
  return std::optional<ParsedMuxFrame>{
      ParsedMuxFrame{MuxFrame{std::vector<std::uint8_t>(payload.begin(), payload.end()),
                              header->version, header->channel},
                     total}};
}

}  // namespace hollesmirn::vnc_multiplex
