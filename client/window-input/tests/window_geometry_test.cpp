/*
 * Unit tests for helpers of the window system. They convert floats to window sizes and positions
 * with rounding and clamping, and derive window extents from viewport sizes and a scale. They read
 * the scale from an Xft.dpi value, convert icon pixels and decide which web addresses may be
 * opened. A desktop clipboard opened with no handles must still keep text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "base/log/log_sink.hpp"
#include "window_input/window_system/desktop_clipboard.hpp"
#include "window_input/window_system/native_window.hpp"
#include "window_input/window_system/viewport_command_runner.hpp"
#include "window_input/window_system/web_address.hpp"
#include "window_input/window_system/x11_window_system.hpp"

namespace hollesmirn::window_input {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// 10.4 rounds down to 10. A negative size clamps to 0. Infinities clamp to the int limits, and a
// NaN position becomes 0.
TEST(WindowGeometry, ConversionsRoundAndClamp) {
  EXPECT_EQ(to_window_size(1040.0F), 1040);
  EXPECT_EQ(to_window_size(10.4F), 10);
  EXPECT_EQ(to_window_size(-5.0F), 0);
  EXPECT_EQ(to_window_size(kInf), std::numeric_limits<int>::max());
  EXPECT_EQ(to_window_position(160.0F), 160);
  EXPECT_EQ(to_window_position(-kInf), std::numeric_limits<int>::min());
  EXPECT_EQ(to_window_position(std::nanf("")), 0);
}

TEST(WindowGeometry, SizeLimitsOfViewportCommands) {
  EXPECT_EQ(minimum_extent({480, 680}), (WindowExtent{480, 680}));
  // A zero or infinite limit means no limit at all (nullopt). An inner size of zero is raised to
  // 1×1.
  EXPECT_FALSE(minimum_extent({0, 0}).has_value());
  EXPECT_FALSE(minimum_extent({kInf, 5}).has_value());
  EXPECT_FALSE(maximum_extent({kInf, kInf}).has_value());
  EXPECT_EQ(maximum_extent({200, 100}), (WindowExtent{200, 100}));
  EXPECT_EQ(inner_extent({0, 0}), (WindowExtent{1, 1}));
  EXPECT_EQ(inner_extent({520, 700}), (WindowExtent{520, 700}));
  // Points to the window system's coordinates, where those are device pixels.
  EXPECT_EQ(minimum_extent({480, 680}, 2.0F), (WindowExtent{960, 1360}));
  EXPECT_EQ(inner_extent({520, 700}, 1.5F), (WindowExtent{780, 1050}));
}

TEST(WindowGeometry, TheScaleAnnouncedAsXftDpi) {
  // The scale is dpi/96, for example 144/96 = 1.5. Surrounding whitespace is allowed. 72 gives 1.0
  // rather than 0.75, and 384 (scale 4) is accepted while 385 is not. Trailing text, nan, inf and
  // huge values give nullopt.
  const std::pair<const char*, std::optional<float>> cases[] = {
      {"96", 1.0F},
      {"192", 2.0F},
      {"144", 1.5F},
      {" 192\t", 2.0F},
      {"120.5", 120.5F / 96.0F},
      {"72", 1.0F},
      {"384", 4.0F},
      {"385", std::nullopt},
      {"0", std::nullopt},
      {"-192", std::nullopt},
      {"", std::nullopt},
      {"192dpi", std::nullopt},
      {"nan", std::nullopt},
      {"inf", std::nullopt},
      {"1e300", std::nullopt},
  };
  for (const auto& [value, scale] : cases) {
    EXPECT_EQ(scale_from_xft_dpi(value), scale) << '"' << value << '"';
  }
}

TEST(WindowGeometry, IconsWithoutPixelsOrWithTheWrongByteCountAreDropped) {
  log::CaptureSink capture;
  // Empty pixels are dropped without a log. Fifteen bytes for a 2×2 icon, which needs sixteen, are
  // dropped with one warning.
  EXPECT_FALSE(icon_from_rgba(WindowIcon{2, 2, {}}).has_value());
  EXPECT_TRUE(capture.events().empty());
  EXPECT_FALSE(icon_from_rgba(WindowIcon{2, 2, std::vector<std::uint8_t>(15)}).has_value());
  ASSERT_EQ(capture.events().size(), 1U);
  EXPECT_EQ(capture.events()[0].level, log::Level::Warn);
  const auto icon = icon_from_rgba(WindowIcon{2, 1, {1, 2, 3, 4, 5, 6, 7, 8}});
  ASSERT_TRUE(icon.has_value());
  // The eight bytes of a 2×1 icon are kept in order, so byte 4 is 5.
  EXPECT_EQ(static_cast<const std::uint8_t*>((*icon)->pixels)[4], 5);
}

TEST(WebAddress, OnlyHttpAndHttpsAddressesAreOpened) {
  // Only http and https with a host and no whitespace pass, and the scheme's case does not matter.
  // An IPv6 host with a port passes, and non-ASCII is accepted in the path. The fullwidth,
  // soft-hyphen and circled-letter cases show non-ASCII in the host is refused.
  const std::pair<const char*, bool> cases[] = {
      {"https://example.org/path?q=1", true},
      {"HTTP://example.org", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"--help", false},
      {"https://", false},
      {"https:///nohost", false},
      {"https://example.org/a b", false},
      {"https://example.org/\n", false},
      {"example.org", false},
      {"https://[2001:db8::1]:8443/", true},
      {"https://example.org/caf\u00E9", true},
      {"https://\uFF45xample.org/", false},  // a host a browser maps to another first
      {"https://exa\u00ADmple.org/", false},
      {"https://user@\u24D4xample.org/", false},
  };
  for (const auto& [url, accepted] : cases) {
    EXPECT_EQ(validate_web_address(url).has_value(), accepted) << url;
  }
  // An opener that would open anything: the refusal comes before it.
  const AddressOpener opens_anything = [](const std::string&, AddressOpenerEnded) {
    return Expected<void, std::string>{};
  };
  // The refusal comes from validation, since this opener reports success for anything.
  EXPECT_FALSE(open_web_address(opens_anything, "file:///etc/passwd").has_value());
}

TEST(DesktopClipboard, FallbackTextWhenNoDesktopClipboardOpened) {
  // With null handles, set keeps the text locally and get returns it. Before any set, get returns
  // an empty string.
  DesktopClipboard clipboard(nullptr, nullptr);
  EXPECT_EQ(clipboard.get(), std::string());
  clipboard.set("kept");
  EXPECT_EQ(clipboard.get(), "kept");
}

}  // namespace
}  // namespace hollesmirn::window_input
