#include "native/viewer/desktop_sizing.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace hollesmirn::native {
namespace {

// The remote desktop differs enough from the wanted size to ask again.
constexpr std::int64_t kResizeThreshold = 9;

constexpr double kMinWidth = 640.0;
constexpr double kMaxWidth = 7680.0;
constexpr double kMinHeight = 360.0;
constexpr double kMaxHeight = 4320.0;

// Rounds halves away from zero and clamps; NaN counts as the lower bound.
std::uint16_t rounded_clamped(double value, double low, double high) {
  const double rounded = std::round(value);
  if (!(rounded >= low)) return static_cast<std::uint16_t>(low);
  return static_cast<std::uint16_t>(std::min(rounded, high));
}

std::uint16_t even(std::uint16_t value) { return static_cast<std::uint16_t>(value & ~1U); }

bool positive_finite(float value) { return std::isfinite(value) && value > 0.0F; }

// A component that is not a number counts as 1, and none is below 1.
float at_least_one(float value) { return std::isnan(value) ? 1.0F : std::max(value, 1.0F); }

}  // namespace

std::optional<core::rfb::RfbSetDesktopSize> wanted_desktop_size(Vec2 area, float pixels_per_point,
                                                                bool all_screens,
                                                                const ViewerLayout* layout) {
  if (all_screens && layout != nullptr) {
    core::rfb::RfbSetDesktopSize wanted;
    wanted.width = rounded_clamped(layout->remote_size.x, 1.0, 65535.0);
    wanted.height = rounded_clamped(layout->remote_size.y, 1.0, 65535.0);
    std::uint32_t id = 0;
    for (const MonitorPlacement& screen : layout->screens) {
      wanted.screens.push_back(
          {id++, 0, screen.remote_x, screen.remote_y, screen.width, screen.height});
    }
    return wanted;
  }
  area = {at_least_one(area.x), at_least_one(area.y)};
  if (!positive_finite(area.x) || !positive_finite(area.y) || !positive_finite(pixels_per_point)) {
    return std::nullopt;
  }
  core::rfb::RfbSetDesktopSize wanted;
  wanted.width = even(rounded_clamped(double{area.x} * pixels_per_point, kMinWidth, kMaxWidth));
  wanted.height = even(rounded_clamped(double{area.y} * pixels_per_point, kMinHeight, kMaxHeight));
  return wanted;
}

std::optional<core::rfb::RfbSetDesktopSize> desktop_size_request(
    const core::rfb::RfbSetDesktopSize& wanted, std::uint32_t fb_width, std::uint32_t fb_height,
    bool window_arranged, LastSizeRequest& last) {
  if (!window_arranged) return std::nullopt;
  const bool changed = std::llabs(std::int64_t{fb_width} - wanted.width) >= kResizeThreshold ||
                       std::llabs(std::int64_t{fb_height} - wanted.height) >= kResizeThreshold;
  const bool layout_in_use = !wanted.screens.empty();
  // A request the remote did not follow is not repeated until the wanted size changes; once
  // the remote's size has changed since, the record is stale and hides nothing.
  const bool asked_already = last.recorded && last.width == wanted.width &&
                             last.height == wanted.height && last.remote_width == fb_width &&
                             last.remote_height == fb_height;
  const LastSizeRequest record{true, wanted.width, wanted.height, fb_width, fb_height};

  if ((changed || (layout_in_use && !last.recorded)) && !asked_already) {
    last = record;
    return wanted;
  }
  if (!changed) last = record;
  return std::nullopt;
}

}  // namespace hollesmirn::native
