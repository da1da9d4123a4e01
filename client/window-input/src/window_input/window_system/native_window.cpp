/*
 * Creates the program's SDL window from ViewportSettings and converts between the toolkit's points
 * and SDL window coordinates. The conversion uses a per-point factor: the desktop scale announced
 * on X11 when SDL reports no high-DPI pixel ratio, and 1 otherwise. to_window_size and
 * to_window_position round floats and clamp them into int range. WindowSystemWatch::refresh brings
 * SDL's window size in line with the one x11_window_state reports. update_viewport_info fills a
 * ViewportInfo from SDL's flags, the window's position and size, and its display's bounds.
 */
#include "window_input/window_system/native_window.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "base/log/log.hpp"
#include "window_input/shared/log_targets.hpp"
#include "window_input/shared/work_area_fit.hpp"
#include "window_input/window_system/x11_window_system.hpp"

namespace hollesmirn::window_input {
namespace {

// The title used when the settings give none.
constexpr const char* kPlaceholderTitle = "Hollesmirn";

// Gives false before video starts, because SDL then names no driver.
bool video_driver_is(std::string_view name) {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr && std::string_view(driver) == name;
}

// Wayland windows cannot learn or set their own position.
bool window_system_knows_positions() { return !video_driver_is("wayland"); }

// Read once, as the toolkits read it at start (UI thread only, after SDL's video started).
float announced_desktop_scale() {
  // A static local, so it is computed on the first call and then fixed for the process. Other
  // drivers, and an X11 scale that cannot be read, give 1.0.
  static const float scale = video_driver_is("x11") ? x11_announced_scale().value_or(1.0F) : 1.0F;
  return scale;
}

// Physical pixels per SDL window coordinate, as SDL gives them.
float pixel_ratio(SDL_Window* window) {
  // Example: a window 800 wide with a drawable 1600 wide gives 2.0. A zero width on either side
  // gives 1.0, so callers never divide by zero.
  int window_w = 0;
  int window_h = 0;
  int drawable_w = 0;
  int drawable_h = 0;
  SDL_GetWindowSize(window, &window_w, &window_h);
  SDL_GL_GetDrawableSize(window, &drawable_w, &drawable_h);
  if (window_w <= 0 || drawable_w <= 0) {
    return 1.0F;
  }
  return static_cast<float>(drawable_w) / static_cast<float>(window_w);
}

// Divides each edge by per_point, which must not be zero. Example: {x 100, y 50, w 1920, h 1040}
// at 2.0 becomes min (50, 25) and max (1010, 545).
Rect rect_in_points(const SDL_Rect& rect, float per_point) {
  return Rect{{static_cast<float>(rect.x) / per_point, static_cast<float>(rect.y) / per_point},
              {static_cast<float>(rect.x + rect.w) / per_point,
               static_cast<float>(rect.y + rect.h) / per_point}};
}

Vec2 size_of(const Rect& rect) { return Vec2{rect.width(), rect.height()}; }

// Kept at 1 or more so SDL never gets a zero size. Example: 0.2 points at scale 1 rounds to 0 and
// becomes 1.
int window_extent(float points, float per_point) {
  return std::max(1, to_window_size(points * per_point));
}

}  // namespace

// Rounds to the nearest integer. Zero, negative values and NaN give 0, because the negated
// comparison is true for NaN. Values at or above INT_MAX clamp to it, so an infinite size becomes
// INT_MAX. Example: 799.6 gives 800.
int to_window_size(float points) {
  const double value = std::round(static_cast<double>(points));
  if (!(value > 0.0)) {
    return 0;
  }
  return value >= static_cast<double>(std::numeric_limits<int>::max())
             ? std::numeric_limits<int>::max()
             : static_cast<int>(value);
}

// Unlike sizes, negative values are kept. NaN gives 0, and values past either int limit,
// infinities included, clamp to that limit.
int to_window_position(float points) {
  const double value = std::round(static_cast<double>(points));
  if (std::isnan(value)) {
    return 0;
  }
  if (value <= static_cast<double>(std::numeric_limits<int>::min())) {
    return std::numeric_limits<int>::min();
  }
  if (value >= static_cast<double>(std::numeric_limits<int>::max())) {
    return std::numeric_limits<int>::max();
  }
  return static_cast<int>(value);
}

std::optional<SurfaceHandle> icon_from_rgba(const WindowIcon& icon) {
  // An empty buffer means no icon and is not logged; the malformed cases below are logged.
  if (icon.rgba.empty()) {
    return std::nullopt;
  }
  // Computed in 64 bits so that large widths and heights cannot wrap before the comparison with
  // the buffer size.
  const std::uint64_t expected = static_cast<std::uint64_t>(icon.width) * icon.height * 4U;
  // The 16384 cap also keeps both sides within int for the casts below.
  if (icon.width == 0 || icon.height == 0 || expected != icon.rgba.size() || icon.width > 16384 ||
      icon.height > 16384) {
    log::warn(kLogTarget, "window icon rejected",
              {{"width", icon.width}, {"height", icon.height}, {"bytes", icon.rgba.size()}});
    return std::nullopt;
  }
  const int width = static_cast<int>(icon.width);
  const int height = static_cast<int>(icon.height);
  SurfaceHandle surface(
      SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32));
  if (!surface) {
    log::warn(kLogTarget, "window icon rejected", {{"error", SDL_GetError()}});
    return std::nullopt;
  }
  // Our own copy: SDL keeps no reference to the caller's bytes.
  for (int row = 0; row < height; ++row) {
    // The copy goes row by row because the surface's pitch may be wider than width * 4 bytes.
    std::memcpy(static_cast<std::uint8_t*>(surface->pixels) +
                    static_cast<std::ptrdiff_t>(row) * surface->pitch,
                icon.rgba.data() + static_cast<std::size_t>(row) * icon.width * 4U,
                icon.width * 4U);
  }
  return surface;
}

Expected<WindowHandle, std::string> create_native_window(const ViewportSettings& settings) {
  // ALLOW_HIGHDPI lets the drawable be larger than the window, which is the ratio pixel_ratio
  // measures.
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (settings.resizable) {
    flags |= SDL_WINDOW_RESIZABLE;
  }
  if (!settings.decorations) {
    flags |= SDL_WINDOW_BORDERLESS;
  }
  if (settings.fullscreen) {
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  }
  flags |= settings.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;

  // This only logs; window creation goes on.
  if (SDL_GetNumVideoDisplays() < 1) {
    log::debug(kLogTarget, "no monitor found; assuming scale 1.0");
  }
  // Before a window exists, the desktop's scale is the one its monitors have.
  const float per_point = announced_desktop_scale();
  const Vec2 size = settings.inner_size.value_or(Vec2{800.0F, 600.0F});
  SDL_Rect usable;
  // Only display 0's usable bounds are checked. Example at scale 1 on a 1920x1040 work area:
  // 1200x900 fits because 964 <= 1040, but 1200x1000 needs 1064 and is opened maximised.
  const bool maximised_to_fit = settings.fit_work_area && !settings.fullscreen &&
                                SDL_GetDisplayUsableBounds(0, &usable) == 0 &&
                                !fits_work_area(size, size_of(rect_in_points(usable, per_point)));
  if (maximised_to_fit) {
    log::debug(kLogTarget, "window larger than the work area; opening it maximised",
               {{"work_width", usable.w}, {"work_height", usable.h}});
  }
  // An explicit maximize is applied at creation, unlike the fit case, which is handled after
  // creation.
  if (settings.maximized) {
    flags |= SDL_WINDOW_MAXIMIZED;
  }
  // Left undefined, the window manager picks the place.
  int x = static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
  int y = static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
  if (settings.position) {
    x = to_window_position(settings.position->x * per_point);
    y = to_window_position(settings.position->y * per_point);
  }
  const std::string title = settings.title.value_or(kPlaceholderTitle);
  WindowHandle window(SDL_CreateWindow(title.c_str(), x, y, window_extent(size.x, per_point),
                                       window_extent(size.y, per_point), flags));
  if (!window) {
    // On failure the caller gets SDL's error text.
    return unexpected(std::string(SDL_GetError()));
  }
  // The window system would keep a minimum the work area cannot hold.
  if (settings.min_inner_size && !maximised_to_fit) {
    // The minimum is scaled in the same way as the size.
    SDL_SetWindowMinimumSize(window.get(), window_extent(settings.min_inner_size->x, per_point),
                             window_extent(settings.min_inner_size->y, per_point));
  }
  // A maximum of infinity becomes INT_MAX through to_window_size, which in effect sets no limit.
  if (settings.max_inner_size) {
    SDL_SetWindowMaximumSize(window.get(), window_extent(settings.max_inner_size->x, per_point),
                             window_extent(settings.max_inner_size->y, per_point));
  }
  if (settings.icon) {
    // An icon that icon_from_rgba rejects is skipped, and the window is still returned.
    if (auto icon = icon_from_rgba(*settings.icon)) {
      SDL_SetWindowIcon(window.get(), icon->get());
    }
  }
  if (maximised_to_fit) {
    // Not at creation: SDL 2.26 on Wayland would give the first frame the asked size with the
    // maximised state, which the compositor takes for a protocol error.
    SDL_MaximizeWindow(window.get());
  }
  return window;
}

// When SDL already scales, for example with a ratio of 2.0, window coordinates are points and the
// factor is 1. When the ratio is within 0.01 of 1, coordinates are pixels and the announced scale
// converts them, so a 1.5 desktop gives 1.5.
float window_coordinates_per_point(SDL_Window* window) {
  return std::abs(pixel_ratio(window) - 1.0F) < 0.01F ? announced_desktop_scale() : 1.0F;
}

// Example: a ratio of 2 with a factor of 1 gives 2, and a ratio of 1 on a 1.5 desktop gives 1.5.
float window_scale_factor(SDL_Window* window) {
  return pixel_ratio(window) * window_coordinates_per_point(window);
}

// Example: 1500x900 coordinates at a factor of 1.5 give 1000x600 points.
Vec2 window_size_in_points(SDL_Window* window) {
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(window, &w, &h);
  const float per_point = window_coordinates_per_point(window);
  return Vec2{static_cast<float>(w) / per_point, static_cast<float>(h) / per_point};
}

std::optional<Rect> window_inner_rect(SDL_Window* window) {
  // On Wayland there is no rectangle, so window_outer_rect has none either.
  if (!window_system_knows_positions()) {
    return std::nullopt;
  }
  SDL_Rect rect{0, 0, 0, 0};
  SDL_GetWindowPosition(window, &rect.x, &rect.y);
  SDL_GetWindowSize(window, &rect.w, &rect.h);
  return rect_in_points(rect, window_coordinates_per_point(window));
}

std::optional<Rect> window_outer_rect(SDL_Window* window) {
  std::optional<Rect> inner = window_inner_rect(window);
  if (!inner) {
    return std::nullopt;
  }
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) {
    // No frame known (no window manager): the outer rectangle is the inner one.
    return inner;
  }
  // Example at a factor of 1 with a 2-pixel left border and a 30-pixel top border: min moves by
  // (-2, -30).
  const float per_point = window_coordinates_per_point(window);
  return Rect{{inner->min.x - static_cast<float>(left) / per_point,
               inner->min.y - static_cast<float>(top) / per_point},
              {inner->max.x + static_cast<float>(right) / per_point,
               inner->max.y + static_cast<float>(bottom) / per_point}};
}

// Needs repeated calls with a rising `now`. A size mismatch must last kLongestWaitSeconds from the
// first sample that showed it before SDL is told. Any matching sample in between restarts the
// wait, and without X11 state both fields are cleared.
void WindowSystemWatch::refresh(SDL_Window* window, double now) {
  const std::optional<X11WindowState> state = x11_window_state(window);
  if (!state) {
    full_screen_.reset();
    differs_since_.reset();
    return;
  }
  // Stored before the size check, so it holds even when the function returns early below.
  full_screen_ = state->fullscreen;
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(window, &w, &h);
  // SDL gives a full-screen window the monitor's size and keeps its own size for later.
  const bool sdl_full_screen = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
  if (sdl_full_screen || (w == state->width && h == state->height)) {
    differs_since_.reset();
    return;
  }
  // The first mismatch only starts the clock.
  if (!differs_since_) {
    differs_since_ = now;
    return;
  }
  if (now - *differs_since_ < kLongestWaitSeconds) {
    return;
  }
  // Cleared so that a later mismatch starts a fresh wait.
  differs_since_.reset();
  log::debug(kLogTarget, "window manager kept another window size",
             {{"asked_width", w},
              {"asked_height", h},
              {"width", state->width},
              {"height", state->height}});
  // The window has that size already: this only tells SDL.
  SDL_SetWindowSize(window, state->width, state->height);
}

// A minimized window gets no rectangles. The monitor and work-area sizes are cleared first and set
// only when SDL's queries succeed, so a display index of -1 leaves them empty.
void update_viewport_info(ViewportInfo& info, SDL_Window* window, std::optional<bool> full_screen) {
  const Uint32 flags = SDL_GetWindowFlags(window);
  info.minimized = (flags & SDL_WINDOW_MINIMIZED) != 0;
  if (info.minimized) {
    info.inner_rect.reset();
    info.outer_rect.reset();
  } else {
    info.inner_rect = window_inner_rect(window);
    info.outer_rect = window_outer_rect(window);
  }
  info.monitor_size.reset();
  info.work_area_size.reset();
  const float per_point = window_coordinates_per_point(window);
  const int display = SDL_GetWindowDisplayIndex(window);
  SDL_Rect bounds;
  // Uses the window's own display, unlike window creation, which looks at display 0.
  if (display >= 0 && SDL_GetDisplayBounds(display, &bounds) == 0) {
    info.monitor_size = size_of(rect_in_points(bounds, per_point));
  }
  if (display >= 0 && SDL_GetDisplayUsableBounds(display, &bounds) == 0) {
    info.work_area_size = size_of(rect_in_points(bounds, per_point));
  }
  const char* title = SDL_GetWindowTitle(window);
  info.title = title != nullptr ? title : "";
  info.scale_factor = window_scale_factor(window);
  info.maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0;
  // The given full-screen value overrides SDL's flag. SDL's desktop full-screen flag includes the
  // SDL_WINDOW_FULLSCREEN bit, so both full-screen modes count.
  info.fullscreen = full_screen.value_or((flags & SDL_WINDOW_FULLSCREEN) != 0);
  info.focused = (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
}

}  // namespace hollesmirn::window_input
