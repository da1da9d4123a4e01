/*
 * Maps SDL's current video driver name to a DisplayKind: "wayland" and "x11" get their own kinds,
 * and any other name, or no driver at all, gives none.
 */
#include "display_kind.hpp"

#include <SDL.h>

#include <string_view>

namespace hollesmirn::window_input {

DisplayKind current_display_kind() {
  const char* driver = SDL_GetCurrentVideoDriver();
  const std::string_view name = driver != nullptr ? driver : "";
  if (name == "wayland") return DisplayKind::wayland;
  return name == "x11" ? DisplayKind::x11 : DisplayKind::none;
}

}  // namespace hollesmirn::window_input
