#pragma once
// The window system's clipboard store (SDL's), and the clipboard a window starts with.

#include <memory>
#include <string>

#include "base/util/expected.hpp"
#include "window_input/shared/clipboard.hpp"
#include "window_input/window_system/display_kind.hpp"

namespace hollesmirn::window_input {

// The store of the window system's clipboard (SDL's; on Wayland through the window's own
// data device). Absent, with the failure's text, when the window system has no clipboard.
[[nodiscard]] Expected<std::unique_ptr<ClipboardStore>, std::string> open_window_system_clipboard();

// The clipboard for a window on `display`: the window system's clipboard serves as the
// Wayland clipboard on a Wayland display and as the system clipboard otherwise.
[[nodiscard]] DesktopClipboard clipboard_new(DisplayKind display);

}  // namespace hollesmirn::window_input
