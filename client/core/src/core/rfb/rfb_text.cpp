/*
 * Converts cut text between Latin-1 bytes and UTF-8: Latin-1 to UTF-8 widens each byte to the code
 * point of the same value, and the reverse narrows each decoded character to one byte or "?",
 * which latin1_carries says whether it would avoid.
 */
#include "core/rfb/rfb_text.hpp"

#include <algorithm>

#include "base/text/utf8.hpp"

namespace hollesmirn::core::rfb {

// Counting first lets one reserve fit exactly: 4 Latin-1 bytes with one at 0xE9 reserve 5.
std::string latin1_to_utf8(std::span<const std::uint8_t> latin1) {
  // Sized once: bytes from 0x80 on take two.
  const auto high = static_cast<std::size_t>(
      std::count_if(latin1.begin(), latin1.end(), [](std::uint8_t byte) { return byte >= 0x80; }));
  std::string out;
  out.reserve(latin1.size() + high);
  for (std::uint8_t byte : latin1) text::append_utf8(out, byte);
  return out;
}

// Taken by value so all-ASCII text is returned as the same buffer, moved out without a copy.
std::string latin1_to_utf8(std::string latin1) {
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(latin1.data()), latin1.size());
  if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte < 0x80; })) {
    return latin1;
  }
  // The span points into latin1, which lives until this call returns.
  return latin1_to_utf8(bytes);
}

bool latin1_carries(std::string_view utf8) {
  for (std::size_t at = 0; at < utf8.size();) {
    const text::Utf8Step step = text::decode_utf8_at(utf8, at);
    // A malformed stretch gives no code point; U+20AC is above 0xFF; either fails the whole text.
    if (!step.code_point || *step.code_point > 0xFF) return false;
    at += step.length;
  }
  return true;
}

std::vector<std::uint8_t> utf8_to_latin1(std::string_view utf8) {
  std::vector<std::uint8_t> out;
  out.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    const text::Utf8Step step = text::decode_utf8_at(utf8, at);
    // step.length skips the whole malformed stretch, so it yields a single "?".
    const char32_t code_point = step.code_point.value_or(U'?');
    out.push_back(code_point < 256 ? static_cast<std::uint8_t>(code_point) : std::uint8_t{'?'});
    at += step.length;
  }
  return out;
}

}  // namespace hollesmirn::core::rfb
