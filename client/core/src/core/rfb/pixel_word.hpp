#pragma once
// One pixel as a 32-bit word loaded from memory: the wire's blue, green, red (and a byte
// that is not the pixel's) into the forms the framebuffer stores, alpha always 255.

#include <bit>
#include <cstdint>

namespace hollesmirn::core::rfb {

inline constexpr bool kLittleEndian = std::endian::native == std::endian::little;
// The alpha byte (the fourth in memory) of a pixel word.
inline constexpr std::uint32_t kPixelWordAlpha = kLittleEndian ? 0xFF000000u : 0x000000FFu;

// Blue, green, red as they are, the fourth byte opaque.
[[nodiscard]] constexpr std::uint32_t opaque_pixel_word(std::uint32_t v) {
  return (v & ~kPixelWordAlpha) | kPixelWordAlpha;
}

// Blue, green, red to red, green, blue, the fourth byte opaque.
[[nodiscard]] constexpr std::uint32_t swap_red_blue(std::uint32_t v) {
  if constexpr (kLittleEndian) {
    return ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu) | kPixelWordAlpha;
  } else {
    return ((v & 0xFF00u) << 16) | (v & 0xFF0000u) | ((v >> 16) & 0xFF00u) | kPixelWordAlpha;
  }
}

}  // namespace hollesmirn::core::rfb
