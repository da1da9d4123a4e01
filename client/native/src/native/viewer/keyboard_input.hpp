#pragma once
// Keyboard input of one frame as RFB key events: modifier sync, the clipboard shortcuts,
// typed text, named keys and key chords. Keysyms are X Window System keysyms.

#include <cstdint>
#include <optional>
#include <string_view>

#include "native/viewer/remote_input.hpp"
#include "native/viewer/remote_keys.hpp"
#include "window_input/shared/frame_input.hpp"
#include "window_input/window_system/clipboard_paste.hpp"

namespace hollesmirn::native {

// Keys forwarded whatever the modifiers (Enter, arrows ...).
[[nodiscard]] std::optional<std::uint32_t> named_keysym(window_input::Key key);
// Keys forwarded only while Ctrl, Alt or the command modifier is held. A letter is upper
// case while Shift is held: a server given the lower-case letter with Shift down turns its
// Caps Lock on to make it.
[[nodiscard]] std::optional<std::uint32_t> chord_keysym(window_input::Key key, bool shift);
// Latin-1 code points as themselves, the rest as 0x01000000 + code point.
[[nodiscard]] std::uint32_t keysym_for_code_point(char32_t code_point);

// Each character as a key press and release.
void send_committed_text(RemoteInput& remote, std::string_view text, std::string_view source);

struct KeyboardOutcome {
  bool paste_requested = false;  // the user asked to paste local files
  bool reset_zoom = false;       // Ctrl+0 / Alt+0: zoom 1, pan (0, 0)
};

// With the focus, the frame's events in order, each with the modifiers of its moment, and
// then the frame's modifiers; without it, everything `keys` holds is released. A paste acts
// on `paste`, what read_frame_paste found for the frame; a paste left unread is dropped.
[[nodiscard]] KeyboardOutcome handle_keyboard(
    const window_input::FrameInput& input, bool has_focus, RemoteKeys& keys, bool paste_in_granted,
    const std::optional<window_input::ClipboardPaste>& paste, RemoteInput& remote);

}  // namespace hollesmirn::native
