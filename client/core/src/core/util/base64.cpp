/*
 * Encodes three bytes at a time into four symbols of the standard alphabet, padding the last group
 * with "=". Decoding looks up each symbol in a 256-entry table, where bytes outside the alphabet
 * are marked invalid. It accepts "=" only at the end of the last quartet and requires the bits
 * left over by padding to be zero. On any fault the output string is restored to its earlier size.
 */
#include "core/util/base64.hpp"

#include <array>
#include <cstdint>

namespace hollesmirn::core::util {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xff;

constexpr std::array<std::uint8_t, 256> make_values() {
  std::array<std::uint8_t, 256> values{};
  // Every byte outside the alphabet, "=" included, stays kInvalid.
  values.fill(kInvalid);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return values;
}
constexpr std::array<std::uint8_t, 256> kValues = make_values();

std::string invalid_byte(unsigned char byte, std::size_t offset) {
  return "invalid byte " + std::to_string(byte) + " at offset " + std::to_string(offset);
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  // Rounded up to whole quartets: 4 bytes give (6 / 3) * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  const auto at = [&](std::size_t k) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k]));
  };
  for (; i + 3 <= bytes.size(); i += 3) {
    // The 24 bits are split into four 6-bit indexes, high bits first.
    const std::uint32_t n = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += kAlphabet[n >> 6 & 63];
    out += kAlphabet[n & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // "M" (1 byte) encodes as "TQ==" and "Ma" (2 bytes) as "TWE=".
    const std::uint32_t n = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += rest == 2 ? kAlphabet[n >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

Expected<void, std::string> base64_decode_append(std::string_view text, std::string& out) {
  // The empty text passes and decodes to nothing.
  if (text.size() % 4 != 0) return unexpected("invalid length " + std::to_string(text.size()));
  const std::size_t kept = out.size();
  // Sized for the worst case up front, then cut down to the bytes actually written.
  out.resize(kept + base64_decoded_capacity(text.size()));
  std::size_t written = kept;
  const auto fail = [&](std::string why) -> Expected<void, std::string> {
    out.resize(kept);
    return unexpected(std::move(why));
  };
  for (std::size_t i = 0; i < text.size(); i += 4) {
    std::size_t padding = 0;
    // Padding is recognised only in the last quartet; a "=" anywhere else reaches the table as
    // invalid and is reported as bad padding.
    if (i + 4 == text.size() && text[i + 3] == '=') padding = text[i + 2] == '=' ? 2 : 1;
    std::uint32_t n = 0;
    for (std::size_t k = 0; k < 4 - padding; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      const std::uint8_t value = kValues[c];
      if (value == kInvalid) {
        return fail(c == '=' ? "invalid padding at offset " + std::to_string(i + k)
                             : invalid_byte(c, i + k));
      }
      // Symbol k fills bits 18 - 6k up to 23 - 6k of the 24-bit group.
      n |= static_cast<std::uint32_t>(value) << (18 - 6 * k);
    }
    // Bits the padding leaves unused must be zero, or two texts would give one document.
    const std::uint32_t unused = padding == 2 ? 0xffffu : padding == 1 ? 0xffu : 0u;
    // With two padding symbols, "TQ==" is accepted but "TR==" is rejected, because R leaves a 1 in
    // the unused low bits.
    if ((n & unused) != 0) {
      // This is the offset of the last symbol that carries data, just before the padding.
      const std::size_t last = i + 3 - padding;
      return fail("invalid last symbol " + std::to_string(static_cast<unsigned char>(text[last])) +
                  " at offset " + std::to_string(last));
    }
    out[written++] = static_cast<char>(n >> 16 & 0xff);
    // Two padding symbols leave one byte, one padding symbol leaves two, and none leaves three.
    if (padding < 2) out[written++] = static_cast<char>(n >> 8 & 0xff);
    if (padding < 1) out[written++] = static_cast<char>(n & 0xff);
  }
  out.resize(written);
  return {};
}

Expected<std::string, std::string> base64_decode(std::string_view text) {
  std::string out;
  auto decoded = base64_decode_append(text, out);
  if (!decoded) return unexpected(std::move(decoded.error()));
  return out;
}

}  // namespace hollesmirn::core::util
