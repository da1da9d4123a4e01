#include "native/viewer/viewer_display.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace hollesmirn::native {
namespace {

constexpr float kIgnoredZoomChange = 0.001F;
constexpr double kMaxCoordinate = 65535.0;

bool positive_finite(float value) { return std::isfinite(value) && value > 0.0F; }

Vec2 fitted_size(std::uint32_t fb_width, std::uint32_t fb_height, Vec2 area) {
  const float fw = static_cast<float>(fb_width);
  const float fh = static_cast<float>(fb_height);
  // The limiting side takes the area's extent exactly (fw * (area.x / fw) may miss it).
  if (area.x / fw <= area.y / fh) return {area.x, fh * area.x / fw};
  return {fw * area.y / fh, area.y};
}

// The Pixel100 image size S and the pan limit L.
struct Overflow {
  Vec2 image;
  Vec2 limit;
};

Overflow pixel100_overflow(std::uint32_t fb_width, std::uint32_t fb_height, Vec2 area, float zoom) {
  const float z = clamp_zoom(zoom);
  const Vec2 fitted = fitted_size(fb_width, fb_height, area);
  const Vec2 image{fitted.x * z, fitted.y * z};
  const Vec2 shown{std::min(area.x, image.x), std::min(area.y, image.y)};
  return {image,
          {std::max(0.0F, (image.x - shown.x) / 2.0F), std::max(0.0F, (image.y - shown.y) / 2.0F)}};
}

std::uint16_t to_coordinate(double value) {
  if (!(value > 0.0)) return 0;  // NaN too
  return static_cast<std::uint16_t>(std::min(value, kMaxCoordinate));
}

}  // namespace

float clamp_zoom(float zoom) {
  if (!std::isfinite(zoom)) return kMinZoom;
  return std::clamp(zoom, kMinZoom, kMaxZoom);
}

std::optional<float> zoomed(float zoom, float factor) {
  if (!std::isfinite(factor) || std::fabs(factor - 1.0F) <= kIgnoredZoomChange) {
    return std::nullopt;
  }
  const float product = zoom * factor;
  if (!std::isfinite(product)) return kMinZoom;
  return std::clamp(product, kMinZoom, kMaxZoom);
}

bool usable_area(Vec2 area) { return positive_finite(area.x) && positive_finite(area.y); }

Vec2 clamp_viewer_pan(std::uint32_t fb_width, std::uint32_t fb_height, float pan_x, float pan_y,
                      float area_width, float area_height, float zoom) {
  const Vec2 area{area_width, area_height};
  if (fb_width == 0 || fb_height == 0 || !usable_area(area)) return {};
  const Overflow overflow = pixel100_overflow(fb_width, fb_height, area, zoom);
  // A pan that is not a number would poison every later frame.
  const auto clamp_axis = [](float pan, float limit) {
    return std::isnan(pan) ? 0.0F : std::clamp(pan, -limit, limit);
  };
  return {clamp_axis(pan_x, overflow.limit.x), clamp_axis(pan_y, overflow.limit.y)};
}

ImagePlacement fitted_placement(std::uint32_t fb_width, std::uint32_t fb_height, Vec2 area) {
  if (fb_width == 0 || fb_height == 0 || !usable_area(area)) return {};
  // Centred: a desktop of other proportions than the window (the first frames of a session,
  // before the remote takes the window's size) is letterboxed evenly, not pushed to one side.
  // Whole points, so that an image drawn 1:1 a pixel smaller than the area stays on whole
  // pixels rather than being sampled half a pixel off.
  const Vec2 size = fitted_size(fb_width, fb_height, area);
  return {{std::floor((area.x - size.x) / 2.0F), std::floor((area.y - size.y) / 2.0F)}, size};
}

ImagePlacement pixel100_placement(std::uint32_t fb_width, std::uint32_t fb_height, Vec2 area,
                                  float zoom, Vec2 pan) {
  if (fb_width == 0 || fb_height == 0 || !usable_area(area)) return {};
  const Overflow overflow = pixel100_overflow(fb_width, fb_height, area, zoom);
  const Vec2 clamped = clamp_viewer_pan(fb_width, fb_height, pan.x, pan.y, area.x, area.y, zoom);
  const Vec2 shown{std::min(area.x, overflow.image.x), std::min(area.y, overflow.image.y)};
  return {{(shown.x - overflow.image.x) / 2.0F + clamped.x,
           (shown.y - overflow.image.y) / 2.0F + clamped.y},
          overflow.image};
}

std::vector<MonitorTile> monitor_tiles(const ViewerLayout& layout, std::uint32_t fb_width,
                                       std::uint32_t fb_height, Vec2 area) {
  std::vector<MonitorTile> tiles;
  if (fb_width == 0 || fb_height == 0) return tiles;
  const float sx = area.x / std::max(layout.local_bounds_size.x, 1.0F);
  const float sy = area.y / std::max(layout.local_bounds_size.y, 1.0F);
  tiles.reserve(layout.screens.size());
  for (const MonitorPlacement& screen : layout.screens) {
    const int x = screen.remote_x;
    const int y = screen.remote_y;
    tiles.push_back(
        {{x, y, x + screen.width, y + screen.height},
         {static_cast<float>(screen.local_x) * sx, static_cast<float>(screen.local_y) * sy},
         {static_cast<float>(screen.width) * sx, static_cast<float>(screen.height) * sy}});
  }
  return tiles;
}

RemotePoint map_to_image(Vec2 position, Vec2 image_min, Vec2 size, std::uint32_t fb_width,
                         std::uint32_t fb_height) {
  const auto axis = [](float pos, float min, float extent, std::uint32_t pixels) {
    if (pixels == 0 || !positive_finite(extent)) return std::uint16_t{0};
    const double offset = std::clamp(static_cast<double>(pos) - min, 0.0, double{extent});
    // Scaled before dividing: offset × pixels is exact, so an image drawn at its own size maps
    // every local pixel onto itself (offset ÷ extent first rounds 123 ÷ 1920 down, to 122.99…).
    const double remote = offset * pixels / extent;
    // The right or bottom edge itself is the last pixel, not one past it.
    return to_coordinate(std::min(remote, static_cast<double>(pixels) - 1.0));
  };
  return {axis(position.x, image_min.x, size.x, fb_width),
          axis(position.y, image_min.y, size.y, fb_height)};
}

std::optional<RemotePoint> map_to_layout(Vec2 position, Vec2 area_min, Vec2 area,
                                         const ViewerLayout& layout) {
  if (!usable_area(area) || layout.screens.empty()) return std::nullopt;
  // Scaled before dividing, as in map_to_image: drawn 1:1, every pixel lands on itself.
  const double px =
      (static_cast<double>(position.x) - area_min.x) * layout.local_bounds_size.x / area.x;
  const double py =
      (static_cast<double>(position.y) - area_min.y) * layout.local_bounds_size.y / area.y;
  const auto in_column = [px](const MonitorPlacement& s) {
    return px >= s.local_x && px < static_cast<double>(s.local_x) + s.width;
  };
  const MonitorPlacement* chosen = nullptr;
  for (const MonitorPlacement& screen : layout.screens) {
    if (in_column(screen) && py >= screen.local_y &&
        py < static_cast<double>(screen.local_y) + screen.height) {
      chosen = &screen;
      break;
    }
  }
  if (chosen == nullptr) {
    for (const MonitorPlacement& screen : layout.screens) {
      if (in_column(screen)) chosen = &screen;
    }
  }
  if (chosen == nullptr) return std::nullopt;
  const double x = std::clamp(px - chosen->local_x, 0.0, static_cast<double>(chosen->width) - 1.0);
  const double y = std::clamp(py - chosen->local_y, 0.0, static_cast<double>(chosen->height) - 1.0);
  return RemotePoint{to_coordinate(x + chosen->remote_x), to_coordinate(y + chosen->remote_y)};
}

}  // namespace hollesmirn::native
