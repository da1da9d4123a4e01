#pragma once
// What the window currently is, refreshed before every frame.

#include <optional>
#include <string>

#include "window_input/shared/geometry.hpp"

namespace hollesmirn::window_input {

struct ViewportInfo {
  std::string title;
  float scale_factor = 1.0F;
  std::optional<Vec2> monitor_size;  // points; none without a current monitor
  // The monitor less the desktop's panels, where the window system tells (X11); else the
  // monitor. Points; none without a current monitor.
  std::optional<Vec2> work_area_size;
  std::optional<Rect> inner_rect;  // points; none while minimised or position unknown
  std::optional<Rect> outer_rect;
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  bool focused = false;
};

}  // namespace hollesmirn::window_input
