#pragma once
// The window system's key identities in W3C UI Events notation: logical keys as `key`
// values, physical keys as `code` values.

#include <SDL.h>

#include <string>
#include <string_view>

namespace hollesmirn::window_input {

enum class LogicalKeyKind : std::uint8_t { Named, Character, Unidentified };

struct LogicalKey {
  LogicalKeyKind kind = LogicalKeyKind::Unidentified;
  std::string value;  // the `key` value: a name ("Enter") or the character ("a")
};

// `right_alt_is_altgr`: the layout puts AltGraph (ISO level 3 shift) on the right Alt key.
[[nodiscard]] LogicalKey logical_key_from_sdl(SDL_Keycode keycode, bool right_alt_is_altgr);

// "KeyA", "Digit1", "Numpad1", "ArrowUp" ...; "Unidentified" for unknown positions.
[[nodiscard]] std::string_view physical_code_from_sdl(SDL_Scancode scancode);

}  // namespace hollesmirn::window_input
