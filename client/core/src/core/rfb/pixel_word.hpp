#pragma once
// One pixel as a 32-bit word loaded from memory: the wire's blue, green, red (and a byte
// that is not the pixel's) into the form the framebuffer stores, alpha always 255.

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

}  // namespace hollesmirn::core::rfb
