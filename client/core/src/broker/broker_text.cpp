/*
 * Makes arbitrary bytes valid UTF-8 by putting one replacement mark in place of each broken
 * sequence, and cuts text at a byte limit without splitting a character. format_error_chain
 * repairs each level of an HTTP error with utf8_lossy before joining the levels, then bounds the
 * joined text with shorten_utf8.
 */
#include "broker/broker_text.hpp"

#include <cstdint>

namespace hollesmirn::core {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::size_t kChainLimit = 400;

// Length of the valid sequence starting at `at`, or of its longest valid prefix (as a
// negative number) when it is broken.
int sequence_length(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) return 1;
  int length = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // The narrowed second-byte ranges follow the UTF-8 standard. After E0 the second byte must be
    // at least A0, which rules out overlong forms. After ED it may be at most 9F, which rules out
    // surrogates.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // After F0 the second byte must be at least 90, which rules out overlong forms. After F4 it
    // may be at most 8F, which keeps the code point at or below U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    const std::size_t next = at + static_cast<std::size_t>(i);
    // Returning -i skips the lead byte and the i-1 continuation bytes already accepted. For E2 28,
    // only E2 is replaced and 28 is then read as ASCII. For a text that ends in E2 82, both bytes
    // become one mark.
    if (next >= bytes.size()) return -i;
    const std::uint8_t c = byte(next);
    if (c < low || c > high) return -i;
    low = 0x80;
    high = 0xBF;
  }
  return length;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    const int length = sequence_length(bytes, at);
    if (length > 0) {
      text.append(bytes.substr(at, static_cast<std::size_t>(length)));
      at += static_cast<std::size_t>(length);
    } else {
      text.append(kReplacement);
      at += static_cast<std::size_t>(-length);
    }
  }
  return text;
}

std::string_view shorten_utf8(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // The loop steps back over continuation bytes so that the cut lands on a lead byte. text[cut]
  // exists here because cut is less than size.
  std::size_t cut = max_bytes;
  while (cut > 0 && (static_cast<std::uint8_t>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

std::string format_error_chain(const http::HttpError& error) {
  std::string joined;
  for (const auto& level : error.chain) {
    if (!joined.empty()) joined.append(" \xE2\x80\x94 ");
    joined.append(utf8_lossy(level));
  }
  if (joined.size() <= kChainLimit) return joined;
  std::string shortened(shorten_utf8(joined, kChainLimit));
  shortened.append("\xE2\x80\xA6");
  return shortened;
}

}  // namespace hollesmirn::core
