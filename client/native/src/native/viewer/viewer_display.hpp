#pragma once
// Where the remote image goes in the viewer area and which remote pixel a local point hits.
// Pure functions of sizes in points; the drawing and the pointer handling share them.
//
// Sections: monitor layout; zoom and pan; single image; all screens; pointer mapping.

#include <cstdint>
#include <optional>
#include <vector>

#include "window_input/render/pixel_rect.hpp"
#include "window_input/shared/geometry.hpp"

namespace hollesmirn::native {

using window_input::Vec2;

// ---- monitor layout -----------------------------------------------------------------------------

// One local monitor and its share of the remote desktop.
struct MonitorPlacement {
  std::int32_t local_x = 0;  // relative to the layout's bounds
  std::int32_t local_y = 0;
  std::uint16_t remote_x = 0;
  std::uint16_t remote_y = 0;
  std::uint16_t width = 0;  // at least 1
  std::uint16_t height = 0;
};

struct ViewerLayout {
  std::vector<MonitorPlacement> screens;  // left to right on the remote desktop
  Vec2 local_bounds_size;                 // pixels
  Vec2 remote_size;                       // pixels; may exceed 65535
};

// ---- zoom and pan -------------------------------------------------------------------------------

inline constexpr float kMinZoom = 1.0F;
inline constexpr float kMaxZoom = 4.0F;

// Within 1..4; a value that is not finite counts as 1.
[[nodiscard]] float clamp_zoom(float zoom);

// The zoom after a frame's zoom factor, or nullopt when the factor is to be ignored
// (not finite, or within 0.001 of 1).
[[nodiscard]] std::optional<float> zoomed(float zoom, float factor);

// The pan limited to the overflow of the Pixel100 image; (0, 0) without a usable
// framebuffer or area.
[[nodiscard]] Vec2 clamp_viewer_pan(std::uint32_t fb_width, std::uint32_t fb_height, float pan_x,
                                    float pan_y, float area_width, float area_height, float zoom);

// ---- single image -------------------------------------------------------------------------------

// Top-left offset from the viewer area's top-left, and drawn size, in points.
struct ImagePlacement {
  Vec2 offset;
  Vec2 size;
  friend bool operator==(const ImagePlacement&, const ImagePlacement&) = default;
};

// True when both sides are positive and finite.
[[nodiscard]] bool usable_area(Vec2 area);

// The largest size with the framebuffer's proportions that fits `area`, centred in it.
[[nodiscard]] ImagePlacement fitted_placement(std::uint32_t fb_width, std::uint32_t fb_height,
                                              Vec2 area);

// Pixel100: fitted size times zoom, centred where it overflows and moved by the clamped pan.
[[nodiscard]] ImagePlacement pixel100_placement(std::uint32_t fb_width, std::uint32_t fb_height,
                                                Vec2 area, float zoom, Vec2 pan);

// ---- all screens --------------------------------------------------------------------------------

// One monitor's part of the remote image, in its pixels, and where it is painted (relative to the
// area's top-left).
struct MonitorTile {
  window_input::PixelRect source;
  Vec2 offset;
  Vec2 size;
};

// Every monitor scaled per axis so that the layout's bounds fill `area`.
[[nodiscard]] std::vector<MonitorTile> monitor_tiles(const ViewerLayout& layout,
                                                     std::uint32_t fb_width,
                                                     std::uint32_t fb_height, Vec2 area);

// ---- pointer mapping ----------------------------------------------------------------------------

struct RemotePoint {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  friend bool operator==(const RemotePoint&, const RemotePoint&) = default;
};

// The framebuffer pixel under `position` for an image drawn at `image_min` with `size`;
// positions outside the image (reached while dragging) clamp to its edge pixels.
[[nodiscard]] RemotePoint map_to_image(Vec2 position, Vec2 image_min, Vec2 size,
                                       std::uint32_t fb_width, std::uint32_t fb_height);

// The remote pixel under `position` in the all-screens arrangement (the layout's bounds
// drawn over `area` from `area_min`); nullopt when no monitor's column holds the point.
[[nodiscard]] std::optional<RemotePoint> map_to_layout(Vec2 position, Vec2 area_min, Vec2 area,
                                                       const ViewerLayout& layout);

}  // namespace hollesmirn::native
