#pragma once
// The small bar in the top-right corner of a session that picks the viewer's display mode
// and zoom.

#include <cstdint>

#include "native/viewer/display_mode.hpp"
#include "window_input/shared/geometry.hpp"

namespace hollesmirn::native {
struct ViewerState;
}  // namespace hollesmirn::native

namespace hollesmirn::native::ui {

inline constexpr float kZoomStep = 1.25f;

// One step in or out, kept to 1..4; anything not finite becomes 1.
[[nodiscard]] float zoom_in(float zoom);
[[nodiscard]] float zoom_out(float zoom);
// round(zoom × 100), saturated to the unsigned 32-bit range (not a number gives 0).
[[nodiscard]] std::uint32_t zoom_percent(float zoom);

// The control row and the mode line. Returns true when something changed that must be
// repainted at once.
[[nodiscard]] bool draw_zoom_window(bool& zoom_window_open, DisplayMode& display_mode, float& zoom,
                                    window_input::Vec2& pan);
// The floating area holding it, anchored to the window's top-right corner.
[[nodiscard]] bool draw_zoom_window_wrapper(bool& zoom_window_open, DisplayMode& display_mode,
                                            float& zoom, window_input::Vec2& pan);
// The same for the session's viewer: its display mode, zoom and pan.
[[nodiscard]] bool draw_zoom_window(bool& zoom_window_open, ViewerState& viewer);

}  // namespace hollesmirn::native::ui
