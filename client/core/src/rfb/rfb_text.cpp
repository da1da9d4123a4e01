/*
 * Converts text between Latin-1, UTF-8 and untrusted bytes. A strict private decoder reads one
 * UTF-8 sequence at a time. utf8_to_latin1 and utf8_lossy both skip a single byte after a failed
 * decode, so a truncated E2 80 becomes two replacement characters, not one.
 */
#include "rfb/rfb_text.hpp"

#include <optional>

namespace hollesmirn::core {

namespace {

struct Decoded {
  char32_t code_point;
  std::size_t length;
};

// Decodes one well-formed UTF-8 sequence (no overlongs, no surrogates, at most U+10FFFF).
std::optional<Decoded> decode_one(std::span<const std::uint8_t> in) {
  const std::uint8_t lead = in[0];
  if (lead < 0x80) return Decoded{lead, 1};
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t min = 0;
  // C0 and C1 pass this mask but then fail the minimum as overlong; F5 to F7 pass but then exceed
  // U+10FFFF.
  if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return std::nullopt;
  }
  // A sequence cut off by the end of the input fails as a whole.
  if (in.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((in[i] & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (in[i] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return Decoded{cp, length};
}

// Expects cp to be at most U+10FFFF. Example: 0xE9 gives C3 A9.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::string latin1_to_utf8(std::span<const std::uint8_t> latin1) {
  std::string out;
  // Bytes of 0x80 and above take two output bytes, so this reserve is only a lower bound.
  out.reserve(latin1.size());
  for (std::uint8_t byte : latin1) append_utf8(out, byte);
  return out;
}

std::vector<std::uint8_t> utf8_to_latin1(std::string_view utf8) {
  std::vector<std::uint8_t> out;
  out.reserve(utf8.size());
  auto rest = as_bytes(utf8);
  while (!rest.empty()) {
    auto decoded = decode_one(rest);
    if (!decoded) {
      out.push_back('?');
      rest = rest.subspan(1);
      continue;
    }
    // C3 A9 decodes to 0xE9 and stays one byte; E2 82 AC decodes to U+20AC and becomes '?'.
    out.push_back(decoded->code_point < 256 ? static_cast<std::uint8_t>(decoded->code_point)
                                            : std::uint8_t{'?'});
    rest = rest.subspan(decoded->length);
  }
  return out;
}

std::string utf8_lossy(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    auto decoded = decode_one(bytes);
    if (!decoded) {
      append_utf8(out, 0xFFFD);
      bytes = bytes.subspan(1);
      continue;
    }
    append_utf8(out, decoded->code_point);
    bytes = bytes.subspan(decoded->length);
  }
  return out;
}

}  // namespace hollesmirn::core
