#pragma once
// The keymap a Wayland compositor gives the window's seat, which SDL 2 keeps to itself.

#include <SDL.h>

#include <optional>
#include <string>

namespace hollesmirn::window_input {

// The current XKB keymap text, asked for on the window's own connection; none when the
// window is not a Wayland window or the compositor offers no keyboard. UI thread: it waits
// for the compositor's answers.
[[nodiscard]] std::optional<std::string> wayland_keymap_text(SDL_Window* window);

}  // namespace hollesmirn::window_input
