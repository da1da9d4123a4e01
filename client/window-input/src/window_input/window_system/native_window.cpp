#include "window_input/window_system/native_window.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "base/log/log.hpp"
#include "window_input/shared/log_targets.hpp"

namespace hollesmirn::window_input {
namespace {

constexpr const char* kPlaceholderTitle = "Hollesmirn";

// Wayland windows cannot learn or set their own position.
bool window_system_knows_positions() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver == nullptr || std::string_view(driver) != "wayland";
}

}  // namespace

int to_window_size(float points) {
  const double value = std::round(static_cast<double>(points));
  if (!(value > 0.0)) {
    return 0;
  }
  return value >= static_cast<double>(std::numeric_limits<int>::max())
             ? std::numeric_limits<int>::max()
             : static_cast<int>(value);
}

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
  if (icon.rgba.empty()) {
    return std::nullopt;
  }
  const std::uint64_t expected = static_cast<std::uint64_t>(icon.width) * icon.height * 4U;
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
    std::memcpy(static_cast<std::uint8_t*>(surface->pixels) +
                    static_cast<std::ptrdiff_t>(row) * surface->pitch,
                icon.rgba.data() + static_cast<std::size_t>(row) * icon.width * 4U,
                icon.width * 4U);
  }
  return surface;
}

Expected<WindowHandle, std::string> create_native_window(const ViewportSettings& settings) {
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
  if (settings.maximized) {
    flags |= SDL_WINDOW_MAXIMIZED;
  }
  flags |= settings.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;

  if (SDL_GetNumVideoDisplays() < 1) {
    log::debug(kLogTarget, "no monitor found; assuming scale 1.0");
  }
  const Vec2 size = settings.inner_size.value_or(Vec2{800.0F, 600.0F});
  int x = static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
  int y = static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
  if (settings.position) {
    x = to_window_position(settings.position->x);
    y = to_window_position(settings.position->y);
  }
  const std::string title = settings.title.value_or(kPlaceholderTitle);
  WindowHandle window(SDL_CreateWindow(title.c_str(), x, y, std::max(1, to_window_size(size.x)),
                                       std::max(1, to_window_size(size.y)), flags));
  if (!window) {
    return unexpected(std::string(SDL_GetError()));
  }
  if (settings.min_inner_size) {
    SDL_SetWindowMinimumSize(window.get(), std::max(1, to_window_size(settings.min_inner_size->x)),
                             std::max(1, to_window_size(settings.min_inner_size->y)));
  }
  if (settings.max_inner_size) {
    SDL_SetWindowMaximumSize(window.get(), std::max(1, to_window_size(settings.max_inner_size->x)),
                             std::max(1, to_window_size(settings.max_inner_size->y)));
  }
  if (settings.icon) {
    if (auto icon = icon_from_rgba(*settings.icon)) {
      SDL_SetWindowIcon(window.get(), icon->get());
    }
  }
  return window;
}

float window_scale_factor(SDL_Window* window) {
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

std::optional<Rect> window_inner_rect(SDL_Window* window) {
  if (!window_system_knows_positions()) {
    return std::nullopt;
  }
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  SDL_GetWindowPosition(window, &x, &y);
  SDL_GetWindowSize(window, &w, &h);
  return Rect{{static_cast<float>(x), static_cast<float>(y)},
              {static_cast<float>(x + w), static_cast<float>(y + h)}};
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
  return Rect{
      {inner->min.x - static_cast<float>(left), inner->min.y - static_cast<float>(top)},
      {inner->max.x + static_cast<float>(right), inner->max.y + static_cast<float>(bottom)}};
}

void update_viewport_info(ViewportInfo& info, SDL_Window* window) {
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
  const int display = SDL_GetWindowDisplayIndex(window);
  SDL_Rect bounds;
  if (display >= 0 && SDL_GetDisplayBounds(display, &bounds) == 0) {
    info.monitor_size = Vec2{static_cast<float>(bounds.w), static_cast<float>(bounds.h)};
  }
  const char* title = SDL_GetWindowTitle(window);
  info.title = title != nullptr ? title : "";
  info.scale_factor = window_scale_factor(window);
  info.maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0;
  info.fullscreen = (flags & SDL_WINDOW_FULLSCREEN) != 0;
  info.focused = (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
}

}  // namespace hollesmirn::window_input
