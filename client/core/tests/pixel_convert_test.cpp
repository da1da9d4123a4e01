#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/rfb/pixel_convert.hpp"

namespace hollesmirn::core::rfb {
namespace {

// Lengths around every vector width (4 and 8 pixels) and a full tile row.
constexpr std::size_t kMaxPixels = 70;
constexpr std::size_t kRows = 3;
constexpr std::uint8_t kGuard = 0xA5;

std::vector<std::uint8_t> pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
  return bytes;
}

// One conversion of a path: how many bytes a source pixel has and which source bytes make
// the first three output bytes (the fourth is always 255).
struct Conversion {
  std::string_view name;
  void (*convert)(const PixelRows&);
  std::size_t src_pixel;
  std::size_t order[3];
};

// Checks `rows` rows of every length at every destination offset within a 32-byte line (the
// destination rows a little wider than the pixels, so every gap shows a stray write) and
// that no byte around or between the pixels changes.
void check_conversion(std::string_view path, const Conversion& c) {
  for (std::size_t shift = 0; shift < 32; shift += 4) {
    for (std::size_t n = 0; n <= kMaxPixels; ++n) {
      // Contiguous source rows plus exactly the 4 readable bytes past the last pixel that the
      // contract allows.
      const std::size_t src_stride = n * c.src_pixel;
      const std::vector<std::uint8_t> src = pattern(src_stride * kRows + 4);
      const std::size_t dst_stride = n * 4 + 8;
      std::vector<std::uint8_t> buffer(dst_stride * kRows + 96, kGuard);
      const std::size_t start = 32 - reinterpret_cast<std::uintptr_t>(buffer.data()) % 32 + shift;
      c.convert(PixelRows{src.data(), src_stride, buffer.data() + start, dst_stride, n, kRows});
      for (std::size_t i = 0; i < buffer.size(); ++i) {
        std::uint8_t want = kGuard;
        const std::size_t row = i >= start ? (i - start) / dst_stride : kRows;
        const std::size_t column = i >= start ? (i - start) % dst_stride : 0;
        if (row < kRows && column < n * 4) {
          const std::size_t pixel = row * src_stride + column / 4 * c.src_pixel;
          want = column % 4 == 3 ? 255 : src[pixel + c.order[column % 4]];
        }
        ASSERT_EQ(buffer[i], want)
            << path << " " << c.name << " shift=" << shift << " n=" << n << " byte " << i;
      }
    }
  }
}

TEST(PixelConvert, EveryPathConvertsEachRowAndWritesNothingAroundIt) {
  for (const PixelConvertPath& path : pixel_convert_paths()) {
    // Both keep the wire's blue, green, red.
    const Conversion conversions[] = {
        {"cpixels", path.expand_cpixels, 3, {0, 1, 2}},
        {"bgrx", path.bgrx_to_opaque, 4, {0, 1, 2}},
    };
    for (const Conversion& c : conversions) check_conversion(path.name, c);
  }
}

}  // namespace
}  // namespace hollesmirn::core::rfb
