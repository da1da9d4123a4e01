/*
 * Table-driven tests of parse_xrandr_monitors: each case pairs the raw text of an `xrandr
 * --listmonitors` run with the layout it must give, or with no layout at all. The expected layouts
 * show the rule being tested. Screens are taken in order of their listed x position, with ties
 * kept in listed order. They are laid out in one row on the remote side, so the remote size is the
 * sum of the widths by the tallest height. A bad listing gives no layout, and so does one where a
 * width or a running remote x goes past 65535.
 */
#include "native/monitors/monitor_layout.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace hollesmirn::native {
namespace {

// One listing and its outcome; `name` is streamed with a failing check so the case can be found,
// and an empty `expected` means the parse must give no layout.
struct Case {
  const char* name;
  std::string output;
  std::optional<MonitorLayout> expected;
};

// Positional order: the screens, then the local bounds (left, top, width, height, as the
// offset-origin case shows), then the remote size.
MonitorLayout layout(std::vector<MonitorScreen> screens, LocalBounds bounds, RemoteSize size) {
  return MonitorLayout{std::move(screens), bounds, size};
}

// Shared by two cases, so both listing orders must give the same layout: the remote x of the
// second screen is 2560, the first screen's width, and the remote size is 2560 + 1920 by the
// taller 1440.
const MonitorLayout kSideBySide = layout({{0, 0, 0, 0, 2560, 1440}, {2560, 0, 2560, 0, 1920, 1080}},
                                         {0, 0, 4480, 1440}, {4480, 1440});

// In the vertical case 1920 + 1920 gives a remote width of 3840 even though the screens are
// stacked locally. The 65535 limit holds for a width and for where a screen starts remotely, not
// where it ends: 65000 + 2000 = 67000 passes. A third screen starting at 70000 rejects the whole
// listing, not just that line.
std::vector<Case> cases() {
  return {
      {"xvfb single screen", "Monitors: 1\n 0: +screen 1280/339x1024/271+0+0  screen\n",
       layout({{0, 0, 0, 0, 1280, 1024}}, {0, 0, 1280, 1024}, {1280, 1024})},
      {"two side by side",
       "Monitors: 2\n 0: +*DP-1 2560/597x1440/336+0+0  DP-1\n"
       " 1: +HDMI-1 1920/531x1080/299+2560+0  HDMI-1\n",
       kSideBySide},
      {"listed right to left, crlf",
       "Monitors: 2\r\n 0: +HDMI-1 1920/531x1080/299+2560+0  HDMI-1\r\n"
       " 1: +*DP-1 2560/597x1440/336+0+0  DP-1\r\n",
       kSideBySide},
      {"stacked vertically",
       "Monitors: 2\n 0: +*A 1920/1x1080/1+0+0 A\n 1: +B 1920/1x1080/1+0+1080 B\n",
       layout({{0, 0, 0, 0, 1920, 1080}, {0, 1080, 1920, 0, 1920, 1080}}, {0, 0, 1920, 2160},
              {3840, 1080})},
      {"offset origin",
       "Monitors: 2\n 0: +*A 1280/1x1024/1+3200+0 A\n 1: +B 1280/1x1024/1+1920+0 B\n",
       layout({{0, 0, 0, 0, 1280, 1024}, {1280, 0, 1280, 0, 1280, 1024}}, {1920, 0, 2560, 1024},
              {2560, 1024})},
      {"same position kept in listed order",
       "Monitors: 2\n 0: +*A 800/1x600/1+0+0 A\n 1: +B 1024/1x768/1+0+0 B\n",
       layout({{0, 0, 0, 0, 800, 600}, {0, 0, 800, 0, 1024, 768}}, {0, 0, 1024, 768}, {1824, 768})},
      {"signed position ignored, zero width ignored",
       "Monitors: 3\n 0: +*A 1920/1x1080/1+-1920+0 A\n 1: +B 0/1x1080/1+0+0 B\n"
       " 2: +C 1024/1x768/1+0+0 C\n",
       layout({{0, 0, 0, 0, 1024, 768}}, {0, 0, 1024, 768}, {1024, 768})},
      {"first x-and-plus token is not geometry: line ignored",
       "Monitors: 2\n 0: +box+x 1920/1x1080/1+0+0 A\n 1: +B 1024/1x768/1+0+0 B\n",
       layout({{0, 0, 0, 0, 1024, 768}}, {0, 0, 1024, 768}, {1024, 768})},
      {"last share may reach past 65535",
       "Monitors: 2\n 0: +*A 65000/1x100/1+0+0 A\n 1: +B 2000/1x100/1+65000+0 B\n",
       layout({{0, 0, 0, 0, 65000, 100}, {65000, 0, 65000, 0, 2000, 100}}, {0, 0, 67000, 100},
              {67000, 100})},
      {"monitor wider than 65535", "Monitors: 1\n 0: +*A 70000/1x100/1+0+0 A\n", std::nullopt},
      {"running remote x beyond 65535",
       "Monitors: 3\n 0: +*A 40000/1x100/1+0+0 A\n 1: +B 30000/1x100/1+40000+0 B\n"
       " 2: +C 10/1x100/1+70000+0 C\n",
       std::nullopt},
      {"overlong digit run", "Monitors: 1\n 0: +*A 99999999999/1x100/1+0+0 A\n", std::nullopt},
      {"header only", "Monitors: 0\n", std::nullopt},
      {"no output", "", std::nullopt},
      {"geometry on the header line is skipped", " 0: +*A 800/1x600/1+0+0 A\n", std::nullopt},
      {"not UTF-8", "Monitors: 1\n 0: +*\xff 800/1x600/1+0+0 A\n", std::nullopt},
  };
}

// EXPECT rather than ASSERT, so one failing case does not hide the ones after it.
TEST(MonitorLayout, ParsesXrandrListings) {
  for (const Case& c : cases()) {
    EXPECT_EQ(parse_xrandr_monitors(c.output), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace hollesmirn::native
