#include "window_input/render/window_order_pixels.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace hollesmirn::window_input {
namespace {

// Every length around the four-pixel steps, each pixel distinct and its alpha anything: blue,
// green, red and an opaque alpha come out, and nothing past the last pixel is written.
TEST(WindowOrderPixels, SwapsRedAndBlueAndMakesEveryPixelOpaque) {
  for (const std::size_t pixels : {0U, 1U, 3U, 4U, 5U, 8U, 17U, 1921U}) {
    SCOPED_TRACE(pixels);
    std::vector<std::uint8_t> rgba(pixels * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 37 + 11);
    std::vector<std::uint8_t> out(pixels * 4 + 4, 0xAB);
    swap_red_and_blue(rgba.data(), out.data(), pixels);
    for (std::size_t p = 0; p < pixels; ++p) {
      ASSERT_EQ(out[p * 4 + 0], rgba[p * 4 + 2]) << "pixel " << p;
      ASSERT_EQ(out[p * 4 + 1], rgba[p * 4 + 1]) << "pixel " << p;
      ASSERT_EQ(out[p * 4 + 2], rgba[p * 4 + 0]) << "pixel " << p;
      ASSERT_EQ(out[p * 4 + 3], 0xFF) << "pixel " << p;
    }
    for (std::size_t i = pixels * 4; i < out.size(); ++i) EXPECT_EQ(out[i], 0xAB);
  }
}

}  // namespace
}  // namespace hollesmirn::window_input
