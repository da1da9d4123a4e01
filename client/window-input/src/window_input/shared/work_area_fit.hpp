#pragma once
// Whether a window of a given inner size fits the work area of its monitor (the monitor less
// the desktop's panels, in points). Neither the window's frame nor, on Wayland, the panels are
// known before the window is shown, so room is kept for both.

#include "window_input/shared/geometry.hpp"

namespace hollesmirn::window_input {

// A title bar with its border, and on a desktop that does not tell its work area a panel.
inline constexpr Vec2 kFrameAndPanelRoom{16.0F, 64.0F};

[[nodiscard]] constexpr bool fits_work_area(Vec2 inner_size, Vec2 work_area) {
  return inner_size.x + kFrameAndPanelRoom.x <= work_area.x &&
         inner_size.y + kFrameAndPanelRoom.y <= work_area.y;
}

}  // namespace hollesmirn::window_input
