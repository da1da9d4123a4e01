/*
 * Walks UTF-8 text one step at a time through decode_utf8_at, which checks each lead byte against
 * the length and second-byte range that lead_byte gives it. is_valid_utf8 and utf8_lossy both walk
 * the text with that step, so they agree on where each malformed stretch starts and ends.
 * shorten_utf8, utf8_character_count and first_utf8_characters never decode; they only tell
 * continuation bytes from the others. append_utf8 goes the other way, from a code point to bytes.
 * No state is shared between calls.
 */
#include "base/text/utf8.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace hollesmirn::text {
namespace {

// What utf8_lossy writes in place of each malformed stretch, whatever that stretch's length.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// What a lead byte promises: the length of its sequence and the range its second byte must
// fall in. The narrower ranges after E0, ED, F0 and F4 are what rule out overlong forms,
// surrogates and code points above U+10FFFF. Length 0: the byte cannot start a sequence.
struct LeadByte {
  std::size_t length;
  // Inclusive bounds for the second byte only; decode_utf8_at checks every later byte against
  // 0x80..0xBF.
  std::uint8_t second_low;
  std::uint8_t second_high;
};

// Example: 0xE0 gives {3, 0xA0, 0xBF}, so the overlong E0 80 80 fails at its second byte.
// 0x80..0xC1 and 0xF5..0xFF all fall through to length 0.
constexpr LeadByte lead_byte(std::uint8_t lead) {
  if (lead < 0x80) return {1, 0, 0};
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead >= 0xE0 && lead <= 0xEF) {
    // ED 9F BF still decodes, to U+D7FF: (0xD << 12) | (0x1F << 6) | 0x3F.
    return {3, std::uint8_t(lead == 0xE0 ? 0xA0 : 0x80), std::uint8_t(lead == 0xED ? 0x9F : 0xBF)};
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    // F4 8F BF BF decodes to U+10FFFF, the highest value this allows: (4 << 18) | (0x0F << 12) |
    // (0x3F << 6) | 0x3F.
    return {4, std::uint8_t(lead == 0xF0 ? 0x90 : 0x80), std::uint8_t(lead == 0xF4 ? 0x8F : 0xBF)};
  }
  return {0, 0, 0};
}

// The bytes 0x80..0xBF, whose top two bits are 10.
constexpr bool is_continuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

Utf8Step decode_utf8_at(std::string_view text, std::size_t at) {
  // Offsets are relative to `at`. The check in the loop below reads byte(i) only when i <
  // available, so a sequence cut short by the end of the text is never read past it.
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
  const LeadByte lead = lead_byte(byte(0));
  if (lead.length == 1) return {byte(0), 1};
  if (lead.length == 0) return {std::nullopt, 1};
  const std::size_t available = text.size() - at;
  // The lead byte's payload: 5, 4 or 3 bits after its length marker.
  char32_t code_point = byte(0) & (0x7Fu >> lead.length);
  for (std::size_t i = 1; i < lead.length; ++i) {
    const std::uint8_t low = i == 1 ? lead.second_low : 0x80;
    const std::uint8_t high = i == 1 ? lead.second_high : 0xBF;
    // The stretch ends before the byte that failed, so that byte is read again as the start of the
    // next step. Example: E2 82 41 gives {none, 2}, and 0x41 then decodes as 'A'.
    if (i >= available || byte(i) < low || byte(i) > high) return {std::nullopt, i};
    code_point = (code_point << 6) | (byte(i) & 0x3Fu);
  }
  // No later range check is needed, because the narrowed second-byte range of lead_byte already
  // excludes overlong, surrogate and out-of-range values.
  return {code_point, lead.length};
}

// An empty text is valid.
bool is_valid_utf8(std::string_view text) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  std::size_t at = 0;
  while (at < text.size()) {
    // Eight ASCII bytes at a time: most texts checked here are mostly ASCII.
    if (text.size() - at >= 8) {
      // memcpy reads the eight bytes whatever their alignment. The mask tests the high bit of each
      // byte. A word with any non-ASCII byte falls through to a single decode step, and the word
      // check resumes after it.
      std::uint64_t word;
      std::memcpy(&word, text.data() + at, sizeof word);
      if ((word & kHighBits) == 0) {
        at += 8;
        continue;
      }
    }
    const Utf8Step step = decode_utf8_at(text, at);
    if (!step.code_point) return false;
    at += step.length;
  }
  return true;
}

// The form is chosen by range alone. Example: U+20AC is below 0x10000, so it becomes E2 82 AC.
void append_utf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

// Well-formed characters are copied byte for byte. A malformed stretch of one or more bytes
// becomes a single replacement, so "\xE2\x82" followed by "A" yields U+FFFD then "A".
std::string utf8_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    const Utf8Step step = decode_utf8_at(bytes, at);
    if (step.code_point) {
      text.append(bytes.substr(at, step.length));
    } else {
      text.append(kReplacement);
    }
    at += step.length;
  }
  return text;
}

std::string utf8_lossy(std::span<const std::uint8_t> bytes) {
  return utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Here text[max_bytes] exists because the text is longer than max_bytes. The cut steps back over
// continuation bytes until it sits before a lead byte. Example: "ab€cd" with max_bytes 3 gives
// "ab", because text[3] continues the euro sign that starts at 2.
std::string_view shorten_utf8(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t cut = max_bytes;
  while (cut > 0 && is_continuation(static_cast<std::uint8_t>(text[cut]))) --cut;
  return text.substr(0, cut);
}

// A stray 0xFF counts as one character, and a stray continuation byte counts as none.
std::size_t utf8_character_count(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return !is_continuation(static_cast<std::uint8_t>(c));
  }));
}

// The result ends just before the lead byte of character limit + 1. Example: "éé" with limit 1
// stops at offset 2 and gives "é".
std::string_view first_utf8_characters(std::string_view text, std::size_t limit) {
  std::size_t seen = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (is_continuation(static_cast<std::uint8_t>(text[at]))) continue;
    if (seen == limit) return text.substr(0, at);
    ++seen;
  }
  return text;
}

}  // namespace hollesmirn::text
