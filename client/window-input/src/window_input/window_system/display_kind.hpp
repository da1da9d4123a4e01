#pragma once
// Which window system the program's window runs on.

#include <cstdint>

namespace hollesmirn::window_input {

enum class DisplayKind : std::uint8_t { None, X11, Wayland };

// The window system SDL's video subsystem runs on; none before it starts and for the
// headless drivers. Any thread.
[[nodiscard]] DisplayKind current_display_kind();

}  // namespace hollesmirn::window_input
