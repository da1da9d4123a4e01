#pragma once
// The RFB pixel format record (16 bytes on the wire) and the one format this client asks
// for: 32 bits per pixel, depth 24, little-endian true colour, red at bit 16, green at 8,
// blue at 0, so each pixel is the bytes blue, green, red, unused.

#include <array>
#include <cstdint>
#include <span>

namespace hollesmirn::core::rfb {

struct PixelFormat {
  std::uint8_t bits_per_pixel = 0;
  std::uint8_t depth = 0;
  bool big_endian = false;
  bool true_colour = false;
  std::uint16_t red_max = 0;
  std::uint16_t green_max = 0;
  std::uint16_t blue_max = 0;
  std::uint8_t red_shift = 0;
  std::uint8_t green_shift = 0;
  std::uint8_t blue_shift = 0;

  bool operator==(const PixelFormat&) const = default;
};

inline constexpr std::size_t kPixelFormatWireSize = 16;

inline constexpr PixelFormat kClientPixelFormat{32, 24, false, true, 255, 255, 255, 16, 8, 0};

[[nodiscard]] PixelFormat parse_pixel_format(
    std::span<const std::uint8_t, kPixelFormatWireSize> wire);
[[nodiscard]] std::array<std::uint8_t, kPixelFormatWireSize> encode_pixel_format(
    const PixelFormat& format);

}  // namespace hollesmirn::core::rfb
