#pragma once
// Whether the key right of the space bar is AltGraph (it types a layout's third level) or an
// Alt of shortcuts. SDL 2 calls it the right Alt either way; the window system's layout
// decides.

#include <SDL.h>

#include <cstdint>
#include <string_view>

namespace hollesmirn::window_input {

// The key's XKB keycode (its evdev code plus 8), the same on X11 and Wayland.
inline constexpr std::uint32_t kRightAltKeycode = 108;

// ISO_Level3_Shift or Mode_switch: the keysyms that make the key AltGraph.
[[nodiscard]] bool is_altgr_keysym(std::uint32_t keysym);

// The key's first-level keysym in the first layout of an XKB keymap text (as a Wayland
// compositor sends it) is AltGraph; false for a text that does not compile.
[[nodiscard]] bool keymap_right_alt_is_altgr(std::string_view keymap_text);

// Asks the window's window system about its current layout; false where none can be asked.
// UI thread.
[[nodiscard]] bool right_alt_is_altgr(SDL_Window* window);

}  // namespace hollesmirn::window_input
