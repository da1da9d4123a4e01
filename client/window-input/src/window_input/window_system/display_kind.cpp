/*
 * Classifies SDL's current video driver by name. With no driver, as before video starts, the name
 * is empty.
 */
#include "window_input/window_system/display_kind.hpp"

#include <SDL.h>

#include <string_view>

namespace hollesmirn::window_input {

DisplayKind current_display_kind() {
  const char* driver = SDL_GetCurrentVideoDriver();
  const std::string_view name = driver != nullptr ? driver : "";
  if (name == "wayland") return DisplayKind::Wayland;
  // Any driver other than wayland or x11 gives None.
  return name == "x11" ? DisplayKind::X11 : DisplayKind::None;
}

}  // namespace hollesmirn::window_input
