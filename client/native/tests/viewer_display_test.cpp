// Where the remote image is drawn and which remote pixel a local point hits.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "native/viewer/viewer_display.hpp"

namespace hollesmirn::native {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

ViewerLayout two_monitors() {
  // 2560x1440 at (0,0) and 1920x1080 at (2560,0), side by side.
  return {{{0, 0, 0, 0, 2560, 1440}, {2560, 0, 2560, 0, 1920, 1080}}, {4480, 1440}, {4480, 1440}};
}

TEST(ViewerDisplay, FittedImageKeepsAspectCentred) {
  EXPECT_EQ(fitted_placement(1920, 1080, {1000, 1000}), (ImagePlacement{{0, 218}, {1000, 562.5F}}));
  // A desktop one pixel lower than the area stays on whole pixels.
  EXPECT_EQ(fitted_placement(1024, 818, {1024, 819}), (ImagePlacement{{0, 0}, {1024, 818}}));
  EXPECT_EQ(fitted_placement(1000, 2000, {800, 600}), (ImagePlacement{{250, 0}, {300, 600}}));
  // The old desktop in a wide full-screen window before the remote takes its size.
  EXPECT_EQ(fitted_placement(1024, 768, {1920, 1080}), (ImagePlacement{{240, 0}, {1440, 1080}}));
  EXPECT_EQ(fitted_placement(1920, 1080, {1920, 1080}), (ImagePlacement{{0, 0}, {1920, 1080}}));
  EXPECT_EQ(fitted_placement(0, 1080, {800, 600}), ImagePlacement{});
  EXPECT_EQ(fitted_placement(1920, 1080, {kInf, 600}), ImagePlacement{});
}

TEST(ViewerDisplay, Pixel100ZoomCentresAndPansWithinOverflow) {
  struct Case {
    float zoom;
    Vec2 pan;
    ImagePlacement expected;
  };
  const Case cases[] = {
      {2.0F, {0, 0}, {{-480, -270}, {1920, 1080}}},      // centre on the area's centre
      {2.0F, {1000, -1000}, {{0, -540}, {1920, 1080}}},  // pan limited to ±480, ±270
      {1.0F, {300, 300}, {{0, 0}, {960, 540}}},          // fits: pan has no effect
      {9.0F, {0, 0}, {{-1440, -810}, {3840, 2160}}},     // zoom clamped to 4
      {kNaN, {kNaN, 5}, {{0, 0}, {960, 540}}},           // NaN zoom counts as 1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pixel100_placement(1920, 1080, {960, 540}, c.zoom, c.pan), c.expected)
        << "zoom " << c.zoom << " pan " << c.pan.x << "," << c.pan.y;
  }
}

TEST(ViewerDisplay, PanClampAndZoomSteps) {
  EXPECT_EQ(clamp_viewer_pan(1920, 1080, 1000, -1000, 960, 540, 2), (Vec2{480, -270}));
  EXPECT_EQ(clamp_viewer_pan(1920, 1080, 100, 100, 960, 540, 1), (Vec2{0, 0}));
  EXPECT_EQ(clamp_viewer_pan(0, 1080, 100, 100, 960, 540, 2), (Vec2{0, 0}));
  EXPECT_EQ(clamp_viewer_pan(1920, 1080, 100, 100, 0, 540, 2), (Vec2{0, 0}));
  EXPECT_EQ(clamp_viewer_pan(1920, 1080, kNaN, 10, 960, 540, 2), (Vec2{0, 10}));

  EXPECT_EQ(zoomed(1.0F, 1.0005F), std::nullopt);
  EXPECT_EQ(zoomed(1.0F, kNaN), std::nullopt);
  EXPECT_EQ(zoomed(3.5F, 1.5F), 4.0F);
  EXPECT_EQ(zoomed(1.2F, 0.5F), 1.0F);
  EXPECT_FLOAT_EQ(*zoomed(2.0F, 1.25F), 2.5F);
  EXPECT_EQ(zoomed(std::numeric_limits<float>::max(), 2.0F), 1.0F);  // product not finite
}

TEST(ViewerDisplay, PointerMapsToFramebufferPixelClamped) {
  struct Case {
    Vec2 position;
    RemotePoint expected;
  };
  // 1920x1080 drawn at 960x540 points from (0, 0).
  const Case cases[] = {
      {{480, 270}, {960, 540}},   {{959.9F, 539.9F}, {1919, 1079}}, {{-20, -3}, {0, 0}},
      {{960, 540}, {1919, 1079}}, {{5000, 20}, {1919, 40}},         {{kNaN, 1}, {0, 2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(map_to_image(c.position, {0, 0}, {960, 540}, 1920, 1080), c.expected)
        << c.position.x << "," << c.position.y;
  }
  // Offset image (Pixel100 pan): top-left at (-480, -270), drawn 1920x1080.
  EXPECT_EQ(map_to_image({0, 0}, {-480, -270}, {1920, 1080}, 1920, 1080), (RemotePoint{480, 270}));
  EXPECT_EQ(map_to_image({10, 10}, {0, 0}, {0, 0}, 1920, 1080), (RemotePoint{0, 0}));
}

// Every local pixel of whole rows and columns hits the remote pixel that integer arithmetic
// gives: (local offset × framebuffer) ÷ drawn size, rounded down.
TEST(ViewerDisplay, PointerMapsEveryLocalPixelExactly) {
  struct Case {
    const char* name;
    std::uint32_t fb_width;
    std::uint32_t fb_height;
    ImagePlacement image;  // in points
    std::int64_t pixels_per_point;
    std::int64_t drawn_width;  // the image in local pixels, and its offset
    std::int64_t drawn_height;
    std::int64_t offset_x;
    std::int64_t offset_y;
  };
  const Case cases[] = {
      {"1x", 1920, 1080, fitted_placement(1920, 1080, {1920, 1080}), 1, 1920, 1080, 0, 0},
      {"1x at 2 pixels per point", 1920, 1080, fitted_placement(1920, 1080, {960, 540}), 2, 1920,
       1080, 0, 0},
      {"zoomed 2x", 1920, 1080, pixel100_placement(1920, 1080, {1920, 1080}, 2.0F, {}), 1, 3840,
       2160, -960, -540},
      {"zoomed 2x and panned", 1920, 1080,
       pixel100_placement(1920, 1080, {1920, 1080}, 2.0F, {-960, 540}), 1, 3840, 2160, -1920, 0},
      {"fitted 1.5:1", 1920, 1080, fitted_placement(1920, 1080, {1280, 800}), 1, 1280, 720, 0, 40},
      {"fitted 4:3", 2560, 1440, fitted_placement(2560, 1440, {1920, 1080}), 1, 1920, 1080, 0, 0},
  };
  for (const Case& c : cases) {
    // The local pixels of a 1920 x 1080 screen that show the image.
    const auto top = std::max(c.offset_y, std::int64_t{0});
    const auto left = std::max(c.offset_x, std::int64_t{0});
    const auto bottom = std::min(c.offset_y + c.drawn_height, std::int64_t{1080});
    const auto right = std::min(c.offset_x + c.drawn_width, std::int64_t{1920});
    int misses = 0;
    for (std::int64_t y = top; y < bottom; ++y) {
      for (std::int64_t x = left; x < right; ++x) {
        const float ppp = static_cast<float>(c.pixels_per_point);
        const Vec2 position{static_cast<float>(x) / ppp, static_cast<float>(y) / ppp};
        const RemotePoint expected{
            static_cast<std::uint16_t>((x - c.offset_x) * c.fb_width / c.drawn_width),
            static_cast<std::uint16_t>((y - c.offset_y) * c.fb_height / c.drawn_height)};
        const RemotePoint got =
            map_to_image(position, c.image.offset, c.image.size, c.fb_width, c.fb_height);
        if (got != expected && ++misses <= 3) {
          ADD_FAILURE() << c.name << ": local " << x << "," << y << " -> " << got.x << "," << got.y
                        << ", wanted " << expected.x << "," << expected.y;
        }
      }
    }
    EXPECT_EQ(misses, 0) << c.name;
  }
  // All screens, the layout drawn 1:1: every column of the top row, and every row of a
  // column of each monitor.
  const ViewerLayout layout = two_monitors();
  for (std::uint16_t x = 0; x < 4480; ++x) {
    EXPECT_EQ(map_to_layout({static_cast<float>(x), 0}, {0, 0}, {4480, 1440}, layout),
              (RemotePoint{x, 0}))
        << x;
  }
  for (std::uint16_t y = 0; y < 1080; ++y) {
    for (const float x : {1.0F, 2561.0F}) {
      EXPECT_EQ(map_to_layout({x, static_cast<float>(y)}, {0, 0}, {4480, 1440}, layout),
                (RemotePoint{static_cast<std::uint16_t>(x), y}))
          << y;
    }
  }
}

TEST(ViewerDisplay, PointerMapsThroughMonitorLayout) {
  const ViewerLayout layout = two_monitors();
  struct Case {
    Vec2 position;
    std::optional<RemotePoint> expected;
  };
  // The layout drawn 1:1 over a 4480x1440 area from (100, 50).
  const Case cases[] = {
      {{100 + 10, 50 + 20}, RemotePoint{10, 20}},
      {{100 + 3000, 50 + 1300}, RemotePoint{3000, 1079}},  // below the second monitor
      {{100 + 2560, 50 + 0}, RemotePoint{2560, 0}},
      {{100 + 5000, 50 + 10}, std::nullopt},  // right of every monitor
      {{100 - 1, 50 + 10}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(map_to_layout(c.position, {100, 50}, {4480, 1440}, layout), c.expected)
        << c.position.x << "," << c.position.y;
  }
  // Scaled to half size: local pixel = 2 x point.
  EXPECT_EQ(map_to_layout({1500, 100}, {0, 0}, {2240, 720}, layout), (RemotePoint{3000, 200}));
  EXPECT_EQ(map_to_layout({1, 1}, {0, 0}, {0, 720}, layout), std::nullopt);
  EXPECT_EQ(map_to_layout({1, 1}, {0, 0}, {10, 10}, ViewerLayout{}), std::nullopt);
}

TEST(ViewerDisplay, MonitorTilesFillTheAreaPerAxis) {
  const auto tiles = monitor_tiles(two_monitors(), 4480, 1440, {2240, 1440});
  ASSERT_EQ(tiles.size(), 2U);
  EXPECT_EQ(tiles[0].source, (window_input::PixelRect{0, 0, 2560, 1440}));
  EXPECT_EQ(tiles[0].size, (Vec2{1280, 1440}));
  EXPECT_EQ(tiles[1].source, (window_input::PixelRect{2560, 0, 4480, 1080}));
  EXPECT_EQ(tiles[1].offset, (Vec2{1280, 0}));
  EXPECT_EQ(tiles[1].size, (Vec2{960, 1080}));
  EXPECT_TRUE(monitor_tiles(two_monitors(), 0, 1440, {2240, 1440}).empty());
}

}  // namespace
}  // namespace hollesmirn::native
