/*
 * Reads environment variables as raw bytes, or as text that must be well-formed UTF-8, and decides
 * whether a variable counts as a switch that is on. switch_value_is_on checks the whole value
 * first, then trims Unicode White_Space from both ends and lowercases ASCII letters before it
 * compares. The private decoder takes the length from the lead byte and does not check
 * continuation bytes, so trimming gives exact results only on text that is_valid_utf8 accepts.
 * temporary_folder falls back to /tmp when TMPDIR is unset or empty.
 */
#include "platform/environment.hpp"

#include <array>
#include <cstdint>
#include <cstdlib>

namespace hollesmirn::platform {
namespace {

// Decodes the code point at `at`; sets `length`. A truncated sequence reads as U+FFFD.
char32_t decode_at(std::string_view text, std::size_t at, std::size_t& length) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) {
    length = 1;
    return lead;
  }
  // Any lead from 0x80 up to 0xDF counts as two bytes, stray continuation bytes included; 0xE2
  // needs three.
  const std::size_t needed = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // A sequence cut off by the end reads as one byte of U+FFFD, so the scan still moves forward.
  if (text.size() - at < needed) {
    length = 1;
    return 0xFFFD;
  }
  if (lead < 0xE0) {
    length = 2;
    return (char32_t(lead & 0x1F) << 6) | (byte(1) & 0x3F);
  }
  if (lead < 0xF0) {
    length = 3;
    // Example: E2 80 A8 gives (0x2 << 12) | (0x00 << 6) | 0x28 = U+2028, which counts as
    // whitespace.
    return (char32_t(lead & 0x0F) << 12) | (char32_t(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
  }
  length = 4;
  return (char32_t(lead & 0x07) << 18) | (char32_t(byte(1) & 0x3F) << 12) |
         (char32_t(byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
}

// Unicode White_Space property.
bool is_unicode_whitespace(char32_t c) {
  if ((c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680) return true;
  if (c >= 0x2000 && c <= 0x200A) return true;
  return c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Start of the code point that ends just before `end`.
std::size_t previous_start(std::string_view text, std::size_t end) {
  // Needs end > 0. It steps back over 10xxxxxx bytes but never goes before index 0.
  std::size_t at = end - 1;
  while (at > 0 && (static_cast<std::uint8_t>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    std::size_t extra = 0;
    char32_t minimum = 0;
    char32_t value = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1, minimum = 0x80, value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2, minimum = 0x800, value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3, minimum = 0x10000, value = lead & 0x07;
    } else {
      return false;
    }
    // Needs extra + 1 bytes from i, so a 3-byte lead with only 2 bytes left fails here.
    if (text.size() - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<std::uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      value = (value << 6) | (next & 0x3F);
    }
    // The minimum rejects overlong forms such as E0 80 80; surrogates and values past U+10FFFF
    // fail too.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t length = 0;
    if (!is_unicode_whitespace(decode_at(text, begin, length))) break;
    begin += length;
  }
  std::size_t end = text.size();
  // The backward scan stops at begin, so an all-whitespace string gives an empty view and the two
  // scans never cross.
  while (end > begin) {
    const std::size_t start = previous_start(text, end);
    std::size_t length = 0;
    if (!is_unicode_whitespace(decode_at(text, start, length))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool switch_value_is_on(std::string_view value) {
  // Malformed bytes count as off. Example: " YES" with a trailing newline trims to "YES", lowers
  // to "yes" and is on, while "Yes please" is off.
  if (!is_valid_utf8(value)) return false;
  std::string lowered(trim_unicode_whitespace(value));
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered == "1" || lowered == "on" || lowered == "yes" || lowered == "true";
}

bool environment_switch(const char* name) {
  const auto value = environment_bytes(name);
  return value && switch_value_is_on(*value);
}

std::optional<std::string> environment_bytes(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// Unset and malformed both give nullopt, so the caller cannot tell which one happened.
std::optional<std::string> environment_text(const char* name) {
  auto value = environment_bytes(name);
  if (!value || !is_valid_utf8(*value)) return std::nullopt;
  return value;
}

std::filesystem::path temporary_folder() {
  const auto folder = environment_bytes("TMPDIR");
  return folder && !folder->empty() ? std::filesystem::path(*folder)
                                    : std::filesystem::path("/tmp");
}

}  // namespace hollesmirn::platform
