#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "rfb/pixel_convert.hpp"

namespace hollesmirn::core {
namespace {

// Lengths around every vector width (4 and 8 pixels) and a full tile row.
constexpr std::size_t kMaxPixels = 70;
constexpr std::uint8_t kGuard = 0xA5;

std::vector<std::uint8_t> pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
  return bytes;
}

TEST(PixelConvert, EveryPathExpandsCpixelsAndWritesNothingPastTheEnd) {
  for (const PixelConvertPath& path : pixel_convert_paths()) {
    // Wire order keeps blue, green, red; the framebuffer order swaps red and blue.
    const struct {
      const char* order;
      void (*expand)(const std::uint8_t*, std::uint8_t*, std::size_t);
      bool swapped;
    } orders[] = {{"wire", path.expand_cpixels, false}, {"rgba", path.cpixels_to_rgba, true}};
    for (const auto& order : orders) {
      for (std::size_t n = 0; n <= kMaxPixels; ++n) {
        // Exactly the 4 readable bytes past the pixels that the contract allows.
        const std::vector<std::uint8_t> src = pattern(n * 3 + 4);
        std::vector<std::uint8_t> dst(n * 4 + 32, kGuard);
        order.expand(src.data(), dst.data(), n);
        for (std::size_t i = 0; i < n; ++i) {
          const std::uint8_t first = src[i * 3 + (order.swapped ? 2 : 0)];
          const std::uint8_t third = src[i * 3 + (order.swapped ? 0 : 2)];
          const std::vector<std::uint8_t> want = {first, src[i * 3 + 1], third, 255};
          ASSERT_EQ(std::vector<std::uint8_t>(dst.begin() + i * 4, dst.begin() + i * 4 + 4), want)
              << path.name << " " << order.order << " n=" << n << " pixel " << i;
        }
        for (std::size_t i = n * 4; i < dst.size(); ++i) {
          ASSERT_EQ(dst[i], kGuard) << path.name << " " << order.order << " n=" << n
                                    << " wrote byte " << i;
        }
      }
    }
  }
}

// Checks one red/blue swap at every destination offset within a 32-byte line and that no
// byte around the pixels changes.
void check_swap(std::string_view name, void (*swap)(const std::uint8_t*, std::uint8_t*,
                                                    std::size_t)) {
  for (std::size_t shift = 0; shift < 32; shift += 4) {
    for (std::size_t n = 0; n <= kMaxPixels; ++n) {
      const std::vector<std::uint8_t> src = pattern(n * 4);
      std::vector<std::uint8_t> buffer(n * 4 + 96, kGuard);
      const std::size_t start =
          32 - reinterpret_cast<std::uintptr_t>(buffer.data()) % 32 + shift;
      swap(src.data(), buffer.data() + start, n);
      for (std::size_t i = 0; i < buffer.size(); ++i) {
        std::uint8_t want = kGuard;
        if (i >= start && i < start + n * 4) {
          const std::size_t at = (i - start) & ~std::size_t{3};
          const std::uint8_t rgba[4] = {src[at + 2], src[at + 1], src[at], 255};
          want = rgba[(i - start) % 4];
        }
        ASSERT_EQ(buffer[i], want) << name << " shift=" << shift << " n=" << n << " byte " << i;
      }
    }
  }
}

TEST(PixelConvert, EveryPathSwapsRedAndBlueAndSetsAlpha) {
  for (const PixelConvertPath& path : pixel_convert_paths()) {
    check_swap(path.name, path.bgrx_to_rgba);
  }
}

}  // namespace
}  // namespace hollesmirn::core
