#pragma once
// The program's own Ctrl+Alt+Shift shortcuts (command palette, uploads, transfer drawer, chat,
// zoom, diagnostics, V1 features, disconnect). The frame loop acts on them; the viewer leaves
// them alone, so a shortcut never also pastes, copies, cuts or types in the remote desktop.

#include <algorithm>
#include <array>

#include "window_input/shared/frame_input.hpp"

namespace hollesmirn::native {

inline constexpr std::array kProgramShortcutKeys = {
    window_input::Key::P, window_input::Key::U, window_input::Key::F, window_input::Key::C,
    window_input::Key::Z, window_input::Key::D, window_input::Key::V, window_input::Key::Q,
};

// `key` pressed or released with Ctrl, Alt and Shift held is one of the shortcuts.
[[nodiscard]] constexpr bool is_program_shortcut(window_input::Key key,
                                                 const window_input::Modifiers& modifiers) {
  return modifiers.ctrl && modifiers.alt && modifiers.shift &&
         std::find(kProgramShortcutKeys.begin(), kProgramShortcutKeys.end(), key) !=
             kProgramShortcutKeys.end();
}

}  // namespace hollesmirn::native
