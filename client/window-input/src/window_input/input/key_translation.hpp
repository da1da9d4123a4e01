#pragma once
// One SDL key event -> toolkit key, cut/copy/paste events; one SDL text event -> text event.

#include <SDL.h>

#include <string_view>

#include "window_input/input/window_input_adapter.hpp"

namespace hollesmirn::window_input {

// Appends zero or one event to the adapter's pending input, from the adapter's current
// modifiers alone: a paste shortcut only reports that a paste was asked for, without reading
// the clipboard.
void translate_key_event(WindowInputAdapter& adapter, const SDL_KeyboardEvent& event,
                         bool right_alt_is_altgr);

// Appends a text event unless Control is held or the text holds a character that is not
// printable.
void translate_text_input(WindowInputAdapter& adapter, std::string_view text);

// Printable: not a control character and not in a private-use range.
[[nodiscard]] bool is_printable(char32_t code_point);

}  // namespace hollesmirn::window_input
