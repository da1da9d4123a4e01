// Which remote desktop size the viewer asks for, and when it asks.

#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "native/viewer/desktop_sizing.hpp"

namespace hollesmirn::native {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Size {
  std::uint16_t width;
  std::uint16_t height;
};

std::optional<Size> wanted_size(Vec2 area, float pixels_per_point) {
  auto wanted = wanted_desktop_size(area, pixels_per_point, false, nullptr);
  if (!wanted) return std::nullopt;
  EXPECT_TRUE(wanted->screens.empty());
  return Size{wanted->width, wanted->height};
}

TEST(ViewerDesktopSizing, WantedSizeFromViewerArea) {
  struct Case {
    Vec2 area;
    float ppp;
    std::optional<Size> expected;
  };
  const Case cases[] = {
      {{1280.4F, 719.6F}, 1.5F, Size{1920, 1078}},  // 1079.4 rounds to 1079, made even
      {{300, 200}, 1.0F, Size{640, 360}},
      {{5000, 3000}, 2.0F, Size{7680, 4320}},
      {{1001, 701}, 1.0F, Size{1000, 700}},
      {{kNaN, 700}, 1.0F, Size{640, 700}},  // NaN counts as 1
      {{kInf, 700}, 1.0F, std::nullopt},
      {{1000, 700}, 0.0F, std::nullopt},
      {{1000, 700}, kNaN, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = wanted_size(c.area, c.ppp);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.area.x << "x" << c.area.y;
    if (got) {
      EXPECT_EQ(got->width, c.expected->width) << c.area.x;
      EXPECT_EQ(got->height, c.expected->height) << c.area.y;
    }
  }
}

TEST(ViewerDesktopSizing, WantedSizeFromMonitorLayout) {
  ViewerLayout layout{
      {{0, 0, 0, 0, 2560, 1440}, {2560, 0, 2560, 0, 1920, 1080}}, {4480, 1440}, {4480, 1440}};
  auto wanted = wanted_desktop_size({800, 600}, 1.0F, true, &layout);
  ASSERT_TRUE(wanted);
  EXPECT_EQ(wanted->width, 4480);
  EXPECT_EQ(wanted->height, 1440);
  const std::vector<core::rfb::DesktopScreen> screens = {{0, 0, 0, 0, 2560, 1440},
                                                         {1, 0, 2560, 0, 1920, 1080}};
  EXPECT_EQ(wanted->screens, screens);

  layout.remote_size = {67000, 1440.5F};
  wanted = wanted_desktop_size({800, 600}, 1.0F, true, &layout);
  EXPECT_EQ(wanted->width, 65535);
  EXPECT_EQ(wanted->height, 1441);  // halves away from zero, not made even

  // All screens without a layout: the viewer area as usual.
  wanted = wanted_desktop_size({1001, 701}, 1.0F, true, nullptr);
  EXPECT_EQ(wanted->width, 1000);
  EXPECT_TRUE(wanted->screens.empty());
}

core::rfb::RfbSetDesktopSize area_size(std::uint16_t width, std::uint16_t height) {
  return {{}, width, height};
}

TEST(ViewerDesktopSizing, AsksOnceForASizeTheRemoteDiffersFrom) {
  LastSizeRequest last;
  // Differences 8 and 6: not asked, but recorded.
  EXPECT_FALSE(desktop_size_request(area_size(1912, 1074), 1920, 1080, true, last));
  EXPECT_EQ(last, (LastSizeRequest{true, 1912, 1074, 1920, 1080}));

  // Difference 10: asked and recorded; not asked again while the remote has not followed.
  const auto request = desktop_size_request(area_size(1910, 1080), 1920, 1080, true, last);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->width, 1910);
  EXPECT_EQ(last, (LastSizeRequest{true, 1910, 1080, 1920, 1080}));
  EXPECT_FALSE(desktop_size_request(area_size(1910, 1080), 1920, 1080, true, last));

  // A new wanted size is asked for.
  EXPECT_TRUE(desktop_size_request(area_size(1600, 900), 1920, 1080, true, last));
  // The remote followed: the wanted size is recorded again, nothing sent.
  EXPECT_FALSE(desktop_size_request(area_size(1600, 900), 1600, 900, true, last));
  EXPECT_EQ(last, (LastSizeRequest{true, 1600, 900, 1600, 900}));
}

TEST(ViewerDesktopSizing, LayoutAsksOnFirstFrameEvenWhenTheSizeMatches) {
  core::rfb::RfbSetDesktopSize wanted{
      {{0, 0, 0, 0, 2560, 1440}, {1, 0, 2560, 0, 1920, 1080}}, 4480, 1440};
  LastSizeRequest last;
  EXPECT_TRUE(desktop_size_request(wanted, 4480, 1440, true, last));
  EXPECT_FALSE(desktop_size_request(wanted, 4480, 1440, true, last));
  EXPECT_EQ(last, (LastSizeRequest{true, 4480, 1440, 4480, 1440}));
}

// A second sign-in against a remote left at 1920 x 1080 on a 1920 x 1080 screen: the first
// session frames race the window's change from the 520 x 700 sign-in window to full screen.
TEST(ViewerDesktopSizing, SecondSignInEndsAtTheScreenSize) {
  struct Frame {
    const char* what;
    core::rfb::RfbSetDesktopSize wanted;
    bool arranged;
    Size remote;
    std::optional<Size> asked;
  };
  const core::rfb::RfbSetDesktopSize compact = area_size(640, 700);
  const core::rfb::RfbSetDesktopSize screen = area_size(1920, 1080);
  const std::vector<std::vector<Frame>> orders = {
      {
          {"first frame, still the sign-in window", compact, false, {1920, 1080}, std::nullopt},
          {"full screen, as the remote already is", screen, true, {1920, 1080}, std::nullopt},
          {"the remote switches by itself", screen, true, {640, 700}, Size{1920, 1080}},
          {"not asked twice", screen, true, {640, 700}, std::nullopt},
      },
      {
          // The window system took one frame more: the compact size went out.
          {"first frame", compact, false, {1920, 1080}, std::nullopt},
          {"arranged, window not yet resized", compact, true, {1920, 1080}, Size{640, 700}},
          {"full screen, remote not yet changed", screen, true, {1920, 1080}, std::nullopt},
          {"the remote followed the stale request", screen, true, {640, 700}, Size{1920, 1080}},
          {"the remote follows the new one", screen, true, {1920, 1080}, std::nullopt},
      },
  };
  for (const auto& order : orders) {
    LastSizeRequest last;
    for (const Frame& f : order) {
      const auto request =
          desktop_size_request(f.wanted, f.remote.width, f.remote.height, f.arranged, last);
      ASSERT_EQ(request.has_value(), f.asked.has_value()) << f.what;
      if (request) {
        EXPECT_EQ(request->width, f.asked->width) << f.what;
        EXPECT_EQ(request->height, f.asked->height) << f.what;
      }
    }
  }
}

}  // namespace
}  // namespace hollesmirn::native
