#pragma once
// The runner's start-up checks of the display, before and after SDL's video starts: the
// program gets an error rather than an invisible window when there is no X11 or Wayland
// display.

#include <string_view>

#include "base/util/expected.hpp"
#include "window_input/loop/native_runner.hpp"

namespace hollesmirn::window_input {

// SDL's drivers without a display.
[[nodiscard]] bool headless_driver(std::string_view driver);

// Before SDL starts: a display to open (DISPLAY or WAYLAND_DISPLAY), or a headless driver
// asked for where the options accept one.
[[nodiscard]] Expected<void, RunnerError> check_display(const NativeOptions& options);

}  // namespace hollesmirn::window_input
