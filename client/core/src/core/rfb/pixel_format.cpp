/*
 * Converts the 16-byte PixelFormat record to and from its wire form. Bytes 0 to 3 are single-byte
 * fields, and the three colour maxima are big-endian 16-bit values at offsets 4, 6 and 8. The
 * shifts sit at 10 to 12, and 13 to 15 are padding that parsing ignores.
 */
#include "core/rfb/pixel_format.hpp"

#include "base/util/big_endian.hpp"

namespace hollesmirn::core::rfb {

using hollesmirn::util::load_be16;

PixelFormat parse_pixel_format(std::span<const std::uint8_t, kPixelFormatWireSize> wire) {
  const std::uint8_t* p = wire.data();
  return PixelFormat{
      p[0],  p[1],  p[2] != 0, p[3] != 0, load_be16(p + 4), load_be16(p + 6), load_be16(p + 8),
      p[10], p[11], p[12]};
}

std::array<std::uint8_t, kPixelFormatWireSize> encode_pixel_format(const PixelFormat& f) {
  auto hi = [](std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); };
  auto lo = [](std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); };
  // Padding is written as zeros; a red_max of 255 encodes as 0x00, 0xFF.
  return {f.bits_per_pixel,
          f.depth,
          static_cast<std::uint8_t>(f.big_endian ? 1 : 0),
          static_cast<std::uint8_t>(f.true_colour ? 1 : 0),
          hi(f.red_max),
          lo(f.red_max),
          hi(f.green_max),
          lo(f.green_max),
          hi(f.blue_max),
          lo(f.blue_max),
          f.red_shift,
          f.green_shift,
          f.blue_shift,
          0,
          0,
          0};
}

}  // namespace hollesmirn::core::rfb
