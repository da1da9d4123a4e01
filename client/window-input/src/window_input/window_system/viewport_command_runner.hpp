#pragma once
// Carries out queued viewport commands on the SDL window, one at a time, in queue order.

#include <SDL.h>

#include <optional>

#include "window_input/shared/geometry.hpp"
#include "window_input/shared/viewport_commands.hpp"
#include "window_input/window_system/viewport_info.hpp"
#include "window_input/window_system/window_surface.hpp"

namespace hollesmirn::window_input {

struct WindowExtent {
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowExtent&, const WindowExtent&) = default;
};

// Sizes in points become SDL window coordinates at `per_point` of them per point.
// The window's minimum for a minimum-inner-size command; none removes the minimum (a
// non-finite component, or both 0).
[[nodiscard]] std::optional<WindowExtent> minimum_extent(Vec2 size, float per_point = 1.0F);
// The window's maximum; none (an infinite component) removes it.
[[nodiscard]] std::optional<WindowExtent> maximum_extent(Vec2 size, float per_point = 1.0F);
// The requested inner size, each side at least 1 point.
[[nodiscard]] WindowExtent inner_extent(Vec2 size, float per_point = 1.0F);

// A full-screen command goes by the window manager's state where it is known, not SDL's
// flag alone: SDL does nothing when its flag already says what is asked.
void run_viewport_command(SDL_Window* window, WindowSurface& surface,
                          const ViewportCommand& command, ViewportInfo& info);

}  // namespace hollesmirn::window_input
