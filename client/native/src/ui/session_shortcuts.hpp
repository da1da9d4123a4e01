#pragma once
// The session's Ctrl+Alt+Shift shortcuts.

#include "frame_input.hpp"

namespace hollesmirn::native::ui {

// Ctrl, Alt and Shift held and a press of `key` in this frame. V and C also count when the
// key translation turned them into a paste or copy (it does so whenever Ctrl is held).
[[nodiscard]] bool session_shortcut_pressed(const window_input::FrameInput& input,
                                            window_input::Key key);

}  // namespace hollesmirn::native::ui
