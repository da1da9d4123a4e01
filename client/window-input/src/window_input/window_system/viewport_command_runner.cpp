/*
 * Applies one viewport command to the SDL window, turning sizes and positions from points into SDL
 * window coordinates at the window's current ratio. Size limits are mapped to values SDL accepts.
 * A full-screen request falls back to the X11 window manager's own state when SDL's flag already
 * matches. A change of decorations waits briefly for the new frame, so that a position set right
 * after it is not off by the old frame. The maximise and inner-size commands also write into
 * ViewportInfo, so the rest of the frame sees the change without waiting for the next refresh.
 */
#include "window_input/window_system/viewport_command_runner.hpp"

#include <algorithm>
#include <cmath>

#include "base/log/log.hpp"
#include "window_input/shared/log_targets.hpp"
#include "window_input/window_system/native_window.hpp"
#include "window_input/window_system/x11_window_system.hpp"

namespace hollesmirn::window_input {
namespace {

// SDL refuses 0 as a size limit; the largest X11 window side stands for "no maximum".
constexpr int kNoMaximum = 32767;
// The minimum side used when a minimum is removed, or when it computes to less than 1.
constexpr int kNoMinimum = 1;

// Combines one lambda per command type into a single visitor. The deduction guide lets
// Overloaded{...} be built from lambdas without naming their types.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// A NaN or infinite component makes the extent helpers below return none.
bool finite(Vec2 size) { return std::isfinite(size.x) && std::isfinite(size.y); }

Vec2 scaled(Vec2 value, float per_point) { return Vec2{value.x * per_point, value.y * per_point}; }

void set_full_screen(SDL_Window* window, bool full_screen) {
  // SDL_WINDOW_FULLSCREEN_DESKTOP carries the SDL_WINDOW_FULLSCREEN bit, so this test covers both
  // full-screen kinds. A change goes to SDL only when its flag differs from the request; the
  // desktop kind keeps the desktop's resolution.
  const bool sdl_full_screen = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
  if (sdl_full_screen != full_screen) {
    SDL_SetWindowFullscreen(window,
                            full_screen ? static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP) : 0U);
    return;
  }
  // The window manager set or took away the state since (a key of its own, wmctrl): SDL's flag
  // still says what is asked, and SDL would leave the window as it is.
  const std::optional<X11WindowState> state = x11_window_state(window);
  // When no X11 state can be read, nothing more is done; the request is sent again only when the
  // window manager's state differs from it.
  if (state && state->fullscreen != full_screen) {
    log::debug(kLogTarget, "full-screen state changed by the window manager; asking again",
               {{"fullscreen", full_screen}});
    x11_request_full_screen(window, full_screen);
  }
}

// The window manager adds or removes the frame a little after the request, and SDL learns the
// new frame size only from the events that follow; a position set before then would be off
// by the old frame. So wait, briefly, until the frame SDL sees matches the request.
void await_frame(SDL_Window* window, bool decorated) {
  // At most 25 steps of 10 ms, about a quarter of a second. After that the command ends whether or
  // not the frame has changed.
  constexpr int kSteps = 25;
  constexpr Uint32 kStepMs = 10;
  for (int step = 0; step < kSteps; ++step) {
    SDL_PumpEvents();
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    // If SDL cannot report the borders, waiting would learn nothing.
    if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) return;
    // Any non-zero border counts as a frame.
    const bool framed = top > 0 || left > 0 || bottom > 0 || right > 0;
    if (framed == decorated) return;
    SDL_Delay(kStepMs);
  }
}

}  // namespace

// Example: (0, 0) removes the minimum, while (200, 0) keeps the extent 200 x 0, which the caller
// raises to 200 x 1. At per_point 1.5, (200, 100) gives 300 x 150.
std::optional<WindowExtent> minimum_extent(Vec2 size, float per_point) {
  if (!finite(size) || (size.x == 0.0F && size.y == 0.0F)) {
    return std::nullopt;
  }
  return WindowExtent{to_window_size(size.x * per_point), to_window_size(size.y * per_point)};
}

// Unlike the minimum, (0, 0) stays an extent here. The caller clamps each side into 1 ..
// kNoMaximum, so a zero side becomes 1.
std::optional<WindowExtent> maximum_extent(Vec2 size, float per_point) {
  if (!finite(size)) {
    return std::nullopt;
  }
  return WindowExtent{to_window_size(size.x * per_point), to_window_size(size.y * per_point)};
}

// Sides below 1 point are raised to 1 before scaling. At per_point 2, (0.5, 300) gives 2 x 600.
WindowExtent inner_extent(Vec2 size, float per_point) {
  return WindowExtent{to_window_size(std::max(size.x, 1.0F) * per_point),
                      to_window_size(std::max(size.y, 1.0F) * per_point)};
}

void run_viewport_command(SDL_Window* window, WindowSurface& surface,
                          const ViewportCommand& command, ViewportInfo& info) {
  // The ratio is read once per command, so every value in one command is scaled alike.
  const float per_point = window_coordinates_per_point(window);
  std::visit(Overloaded{
                 [&](const viewport_command::Fullscreen& c) {
                   log::trace(kLogTarget, "viewport command",
                              {{"command", "fullscreen"}, {"value", c.value}});
                   set_full_screen(window, c.value);
                 },
                 [&](const viewport_command::Maximized& c) {
                   log::trace(kLogTarget, "viewport command",
                              {{"command", "maximized"}, {"value", c.value}});
                   if (c.value) {
                     SDL_MaximizeWindow(window);
                   } else {
                     SDL_RestoreWindow(window);
                   }
                   // Set to the request at once, without waiting for the window manager, so the
                   // rest of the frame sees the state that was asked for.
                   info.maximized = c.value;
                 },
                 [&](const viewport_command::Decorations& c) {
                   log::trace(kLogTarget, "viewport command",
                              {{"command", "decorations"}, {"value", c.value}});
                   // The flag is read before the change, so the wait happens only when the
                   // decoration really changes.
                   const bool decorated_now =
                       (SDL_GetWindowFlags(window) & SDL_WINDOW_BORDERLESS) == 0;
                   SDL_SetWindowBordered(window, c.value ? SDL_TRUE : SDL_FALSE);
                   if (decorated_now != c.value) await_frame(window, c.value);
                 },
                 [&](const viewport_command::Resizable& c) {
                   log::trace(kLogTarget, "viewport command",
                              {{"command", "resizable"}, {"value", c.value}});
                   SDL_SetWindowResizable(window, c.value ? SDL_TRUE : SDL_FALSE);
                 },
                 [&](const viewport_command::MinInnerSize& c) {
                   log::trace(kLogTarget, "viewport command",
                              {{"command", "min_inner_size"},
                               {"x", static_cast<double>(c.size.x)},
                               {"y", static_cast<double>(c.size.y)}});
                   const auto extent = minimum_extent(c.size, per_point);
                   // No extent, or a side below 1, gives kNoMinimum for that side.
                   SDL_SetWindowMinimumSize(
                       window, extent ? std::max(kNoMinimum, extent->width) : kNoMinimum,
                       extent ? std::max(kNoMinimum, extent->height) : kNoMinimum);
                 },
                 [&](const viewport_command::MaxInnerSize& c) {
                   log::trace(kLogTarget, "viewport command",
                              {{"command", "max_inner_size"},
                               {"x", static_cast<double>(c.size.x)},
                               {"y", static_cast<double>(c.size.y)}});
                   const auto extent = maximum_extent(c.size, per_point);
                   // Each side is clamped to 1 .. 32767. No extent gives 32767 on both sides,
                   // which stands for "no maximum".
                   SDL_SetWindowMaximumSize(
                       window, extent ? std::clamp(extent->width, 1, kNoMaximum) : kNoMaximum,
                       extent ? std::clamp(extent->height, 1, kNoMaximum) : kNoMaximum);
                 },
                 [&](const viewport_command::InnerSize& c) {
                   log::trace(kLogTarget, "viewport command",
                              {{"command", "inner_size"},
                               {"x", static_cast<double>(c.size.x)},
                               {"y", static_cast<double>(c.size.y)}});
                   const WindowExtent extent = inner_extent(c.size, per_point);
                   SDL_SetWindowSize(window, extent.width, extent.height);
                   int w = 0;
                   int h = 0;
                   SDL_GetWindowSize(window, &w, &h);
                   // The rects in info are refreshed only when SDL reports exactly the requested
                   // size. Otherwise they are left for the next refresh.
                   if (w == extent.width && h == extent.height) {
                     info.inner_rect = window_inner_rect(window);
                     info.outer_rect = window_outer_rect(window);
                   }
                 },
                 [&](const viewport_command::OuterPosition& c) {
                   log::trace(kLogTarget, "viewport command",
                              {{"command", "outer_position"},
                               {"x", static_cast<double>(c.position.x)},
                               {"y", static_cast<double>(c.position.y)}});
                   int top = 0;
                   int left = 0;
                   int bottom = 0;
                   int right = 0;
                   // If the borders cannot be read, the frame counts as absent, and the client
                   // area goes to the requested corner.
                   if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) {
                     top = 0;
                     left = 0;
                   }
                   // SDL places the client area; the command names the frame's corner.
                   const Vec2 position = scaled(c.position, per_point);
                   // Example: with a frame of left 4 and top 28, a request of (100, 50) at
                   // per_point 1 places SDL's client area at (104, 78).
                   SDL_SetWindowPosition(window, to_window_position(position.x) + left,
                                         to_window_position(position.y) + top);
                 },
                 [&](const viewport_command::ImeAllowed& c) {
                   log::trace(kLogTarget, "viewport command",
                              {{"command", "ime_allowed"}, {"value", c.value}});
                   surface.set_ime_allowed(c.value);
                 },
                 [&](const viewport_command::SetImePurpose& c) {
                   // The purpose is only logged.
                   log::trace(kLogTarget, "viewport command",
                              {{"command", "ime_purpose"}, {"value", static_cast<int>(c.purpose)}});
                   // SDL 2 has no input-purpose hint for input methods.
                 },
                 [&](const viewport_command::ImeRect& c) {
                   log::trace(kLogTarget, "viewport command", {{"command", "ime_rect"}});
                   // The rect is still in points; the surface converts it to the window's
                   // coordinates.
                   surface.set_ime_area(c.rect);
                 },
             },
             command);
}

}  // namespace hollesmirn::window_input
