/*
 * Trims Unicode White_Space code points from both ends of UTF-8 text and returns a view into the
 * same buffer. The front is walked forward with decode_at. The back is walked backward with
 * previous_start, and each candidate is re-decoded. Trimming stops at the first byte that is not
 * valid UTF-8 or is not white space, so invalid bytes are kept.
 */
#include "ui/unicode_trim.hpp"

#include <cstdint>
#include <optional>

namespace hollesmirn::native::ui {
namespace {

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      // Covers the range U+2000 to U+200A.
      return c >= 0x2000 && c <= 0x200A;
  }
}

struct Decoded {
  char32_t code_point;
  std::size_t length;
};

// The code point starting at `at`; none for a byte that does not start valid UTF-8.
std::optional<Decoded> decode_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  std::size_t length = 0;
  char32_t value = 0;
  // A byte below 0x80 is ASCII and stands alone.
  if (lead < 0x80) return Decoded{lead, 1};
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
  } else {
    return std::nullopt;
  }
  // A sequence cut short by the end of the text is treated as invalid.
  if (at + length > text.size()) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  return Decoded{value, length};
}

// Start of the code point that ends just before `end`.
std::size_t previous_start(std::string_view text, std::size_t end) {
  // Steps back over at most three continuation bytes, which is enough for a four-byte sequence,
  // and never goes past index 0.
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) {
    --start;
  }
  return start;
}

}  // namespace

std::string_view trim_unicode_whitespace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto decoded = decode_at(text, begin);
    if (!decoded || !is_white_space(decoded->code_point)) break;
    begin += decoded->length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = previous_start(text, end);
    const auto decoded = decode_at(text, start);
    // The length check rejects a start whose decoded sequence does not end exactly at end. This
    // happens when previous_start stops on a lead byte that does not own the trailing bytes.
    if (!decoded || start + decoded->length != end || !is_white_space(decoded->code_point)) {
      break;
    }
    end = start;
  }
  // The result points into the caller's buffer, so that buffer must outlive the view.
  return text.substr(begin, end - begin);
}

}  // namespace hollesmirn::native::ui
