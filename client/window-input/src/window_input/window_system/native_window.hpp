#pragma once
// The SDL window from viewport settings, and viewport information read back from it.
// Sizes and positions are points, which are SDL window coordinates (SDL applies the display
// scale itself).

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

// Physical pixels per SDL window coordinate.
[[nodiscard]] float window_scale_factor(SDL_Window* window);

// Inner rectangle in points; none when the window system gives no position.
[[nodiscard]] std::optional<Rect> window_inner_rect(SDL_Window* window);
[[nodiscard]] std::optional<Rect> window_outer_rect(SDL_Window* window);

void update_viewport_info(ViewportInfo& info, SDL_Window* window);

}  // namespace hollesmirn::window_input
