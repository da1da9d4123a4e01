/*
 * Decides before SDL's video starts whether there is a display to open. An explicit
 * SDL_VIDEODRIVER naming a headless driver is answered by the options alone; otherwise DISPLAY or
 * WAYLAND_DISPLAY must be non-empty.
 */
#include "window_input/loop/display_check.hpp"

#include <cstdlib>

namespace hollesmirn::window_input {
namespace {

bool env_set(const char* name) {
  const char* value = std::getenv(name);
  // A variable set to an empty string counts as unset.
  return value != nullptr && value[0] != '\0';
}

}  // namespace

bool headless_driver(std::string_view driver) { return driver == "offscreen" || driver == "dummy"; }

Expected<void, RunnerError> check_display(const NativeOptions& options) {
  const char* requested = std::getenv("SDL_VIDEODRIVER");
  // Any other requested driver falls through to the display-variable check.
  if (requested != nullptr && headless_driver(requested)) {
    if (!options.allow_offscreen_driver) {
      return unexpected(RunnerError{RunnerErrorKind::NoDisplay,
                                    "SDL_VIDEODRIVER asks for a driver without a display"});
    }
    return {};
  }
  if (!env_set("DISPLAY") && !env_set("WAYLAND_DISPLAY")) {
    return unexpected(
        RunnerError{RunnerErrorKind::NoDisplay, "neither DISPLAY nor WAYLAND_DISPLAY is set"});
  }
  return {};
}

}  // namespace hollesmirn::window_input
