#pragma once
// Keyboard input of one frame as RFB key events: modifier sync, the clipboard shortcuts,
// typed text, named keys and key chords. Keysyms are X Window System keysyms.

#include <cstdint>
#include <optional>
#include <string_view>

#include "frame_input.hpp"
#include "viewer/remote_input.hpp"

namespace hollesmirn::native {

inline constexpr std::uint32_t kKeysymControlL = 0xffe3;
inline constexpr std::uint32_t kKeysymShiftL = 0xffe1;
inline constexpr std::uint32_t kKeysymAltL = 0xffe9;

// Keys forwarded whatever the modifiers (Enter, arrows ...).
[[nodiscard]] std::optional<std::uint32_t> named_keysym(window_input::Key key);
// Keys forwarded only while Ctrl, Alt or the command modifier is held (letters lower case).
[[nodiscard]] std::optional<std::uint32_t> chord_keysym(window_input::Key key);
// Latin-1 code points as themselves, the rest as 0x01000000 + code point.
[[nodiscard]] std::uint32_t keysym_for_code_point(char32_t code_point);

// A clipboard text that lists copied files (a "copy"/"cut" line or a file:// address), to be
// pasted as files rather than typed.
[[nodiscard]] bool is_copied_file_list(std::string_view text);

// Each character as a key press and release.
void send_committed_text(RemoteInput& remote, std::string_view text, std::string_view source);

struct KeyboardOutcome {
  bool paste_requested = false;  // the user asked to paste local files
  bool reset_zoom = false;       // Ctrl+0 / Alt+0: zoom 1, pan (0, 0)
};

// `modifiers` is the state to bring the remote to (all up while the viewer has no focus);
// `events` are handled only with `handle_events`.
[[nodiscard]] KeyboardOutcome handle_keyboard(const window_input::FrameInput& input,
                                              window_input::Modifiers modifiers, bool handle_events,
                                              window_input::Modifiers& last_modifiers,
                                              bool paste_in_granted, RemoteInput& remote);

}  // namespace hollesmirn::native
