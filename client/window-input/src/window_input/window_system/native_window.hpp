#pragma once
// The SDL window from viewport settings, and viewport information read back from it.
// Sizes and positions are points. Where the window system scales windows itself (Wayland) a
// point is one SDL window coordinate; on X11 SDL's coordinates are pixels, and a point is as
// many of them as the desktop's announced scale says.

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/util/expected.hpp"
#include "window_input/shared/geometry.hpp"
#include "window_input/shared/window_icon.hpp"
#include "window_input/window_system/viewport_info.hpp"

namespace hollesmirn::window_input {

struct ViewportSettings {
  std::optional<std::string> title;
  std::optional<Vec2> position;
  std::optional<Vec2> inner_size;
  std::optional<Vec2> min_inner_size;
  std::optional<Vec2> max_inner_size;
  bool fullscreen = false;
  bool maximized = false;
  bool resizable = true;
  bool decorations = true;
  bool visible = true;
  std::optional<WindowIcon> icon;
  // When the inner size does not fit the work area of the monitor the window opens on, it
  // opens maximised instead, without a minimum size: the window system then fits it.
  bool fit_work_area = false;
};

struct SdlWindowDeleter {
  void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
using WindowHandle = std::unique_ptr<SDL_Window, SdlWindowDeleter>;

struct SdlSurfaceDeleter {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfaceHandle = std::unique_ptr<SDL_Surface, SdlSurfaceDeleter>;

// round(size), clamped to 0 .. 2^32-1 (and to SDL's int range).
[[nodiscard]] int to_window_size(float points);
// round(position), clamped to the signed 32-bit range; NaN gives 0.
[[nodiscard]] int to_window_position(float points);

// The icon as an SDL surface; none for empty pixels, and none with a WARN when the byte
// count does not match width * height * 4.
[[nodiscard]] std::optional<SurfaceHandle> icon_from_rgba(const WindowIcon& icon);

// Creates the (OpenGL) window; the SDL error text on failure.
[[nodiscard]] Expected<WindowHandle, std::string> create_native_window(
    const ViewportSettings& settings);

// SDL window coordinates per point: the desktop's announced scale where the window system
// gives the window none of its own (X11: drawable and window sizes agree), else 1.
[[nodiscard]] float window_coordinates_per_point(SDL_Window* window);
// Physical pixels per point: the window's own scale (drawable / window size) times the above.
[[nodiscard]] float window_scale_factor(SDL_Window* window);
// The window's inner size in points.
[[nodiscard]] Vec2 window_size_in_points(SDL_Window* window);

// Inner rectangle in points; none when the window system gives no position.
[[nodiscard]] std::optional<Rect> window_inner_rect(SDL_Window* window);
[[nodiscard]] std::optional<Rect> window_outer_rect(SDL_Window* window);

// What the window system says of the window where SDL 2 does not follow it (X11; elsewhere
// nothing is known). SDL keeps a size it asked for as the window's size when the window manager
// refuses it (one that keeps the window full screen, a tiling one), and would then draw, and
// take clicks, for a window that is not there; nor does it see the window manager set or take
// away the full-screen state.
class WindowSystemWatch {
 public:
  // How long a size SDL asked for may wait for the window manager.
  static constexpr double kLongestWaitSeconds = 1.0;

  // Once per frame, before the window's size is read. When the window has kept another size
  // than SDL's for kLongestWaitSeconds, SDL is given the size the window has. `now`: seconds on
  // a steady clock.
  void refresh(SDL_Window* window, double now);
  // The window manager's full-screen state at the last refresh.
  [[nodiscard]] std::optional<bool> full_screen() const { return full_screen_; }

 private:
  std::optional<double> differs_since_;
  std::optional<bool> full_screen_;
};

// Refreshes `info` from the window. `full_screen`, when known, is the window manager's state,
// which holds over SDL's flag.
void update_viewport_info(ViewportInfo& info, SDL_Window* window,
                          std::optional<bool> full_screen = std::nullopt);

}  // namespace hollesmirn::window_input
