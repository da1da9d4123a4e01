/*
 * Checks whether a Ctrl+Alt+Shift session shortcut was pressed this frame. The toolkit's own
 * shortcut test comes first. Only if it fails, and all three modifiers are held, are this frame's
 * events searched for a paste event (for V) or a copy event (for C).
 */
#include "ui/session_shortcuts.hpp"

#include <algorithm>
#include <variant>

namespace hollesmirn::native::ui {

bool session_shortcut_pressed(const window_input::FrameInput& input, window_input::Key key) {
  if (input.shortcut_pressed(key)) return true;
  const window_input::Modifiers& held = input.modifiers;
  // All three modifiers must be held for the fallback to apply. Ctrl alone is not enough.
  if (!(held.ctrl && held.alt && held.shift)) return false;
  const auto any_event = [&](auto is_kind) {
    return std::any_of(input.events.begin(), input.events.end(), is_kind);
  };
  if (key == window_input::Key::V) {
    return any_event([](const window_input::InputEvent& event) {
      return std::holds_alternative<window_input::PasteEvent>(event);
    });
  }
  if (key == window_input::Key::C) {
    return any_event([](const window_input::InputEvent& event) {
      return std::holds_alternative<window_input::CopyEvent>(event);
    });
  }
  // Keys other than V and C have no fallback.
  return false;
}

}  // namespace hollesmirn::native::ui
