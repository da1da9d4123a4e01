// The built-in logo and the PNG decoder's refusals.

#include <gtest/gtest.h>

#include <vector>

#include "native/assets/embedded_assets.hpp"
#include "native/assets/logo.hpp"

namespace hollesmirn::native {
namespace {

// 512 × 512 pixels of 4 bytes each make 1,048,576 bytes; index 3 is the alpha of the top-left
// pixel, and (256 × 512 + 256) × 4 = 525,312 starts the centre pixel, whose alpha is at +3.
TEST(Logo, DecodesToA512SquareOfRgbaPixels) {
  auto logo = decode_logo();
  ASSERT_TRUE(logo) << logo.error();
  EXPECT_EQ(logo->width, 512u);
  EXPECT_EQ(logo->height, 512u);
  EXPECT_EQ(logo->pixels.size(), 512u * 512u * 4u);
  EXPECT_EQ(logo->pixels[3], 0) << "transparent corner";
  const std::size_t centre = (256u * 512u + 256u) * 4u;
  EXPECT_EQ(logo->pixels[centre + 3], 255) << "opaque middle";
}

// A PNG cut to half its bytes and a few bytes that are not a PNG are refused; a width limit of 511
// refuses the 512-wide logo, while limits of exactly 512 accept it, so the limits are inclusive.
TEST(PngDecode, RefusesBrokenAndOversizedImages) {
  const auto png = assets::logo_png();
  const std::vector<std::uint8_t> truncated(png.begin(), png.begin() + png.size() / 2);
  EXPECT_FALSE(decode_png_rgba(truncated));
  EXPECT_FALSE(decode_png_rgba(std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'p', 'n', 'g'}));
  EXPECT_FALSE(decode_png_rgba(png, PngLimits{.max_width = 511, .max_height = 4096}));
  EXPECT_TRUE(decode_png_rgba(png, PngLimits{.max_width = 512, .max_height = 512}));
}

}  // namespace
}  // namespace hollesmirn::native
