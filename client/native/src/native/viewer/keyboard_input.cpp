#include "native/viewer/keyboard_input.hpp"

// Sections: keysym tables; small helpers; one frame of keys; keysyms and committed text;
// handle_keyboard.

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <variant>

#include "base/log/log.hpp"
#include "base/text/utf8.hpp"
#include "core/rfb/rfb_text.hpp"
#include "native/log_targets.hpp"
#include "native/viewer/program_shortcuts.hpp"

namespace hollesmirn::native {
namespace {

using window_input::Key;

constexpr std::uint32_t kKeysymC = 0x63;
constexpr std::uint32_t kKeysymX = 0x78;
constexpr std::uint32_t kKeysymV = 0x76;
constexpr std::uint32_t kKeysymLowerA = 0x61;
constexpr std::uint32_t kKeysymUpperA = 0x41;
constexpr std::uint32_t kUnicodeKeysymBase = 0x01000000;

// ---- keysym tables ------------------------------------------------------------------------------

struct KeysymEntry {
  Key key;
  std::uint32_t keysym;
};

// clang-format off
constexpr std::array kNamedKeys = {
    KeysymEntry{Key::Enter, 0xff0d},      KeysymEntry{Key::Backspace, 0xff08},
    KeysymEntry{Key::Tab, 0xff09},        KeysymEntry{Key::Escape, 0xff1b},
    KeysymEntry{Key::Delete, 0xffff},     KeysymEntry{Key::Insert, 0xff63},
    KeysymEntry{Key::Home, 0xff50},       KeysymEntry{Key::End, 0xff57},
    KeysymEntry{Key::PageUp, 0xff55},     KeysymEntry{Key::PageDown, 0xff56},
    KeysymEntry{Key::ArrowLeft, 0xff51},  KeysymEntry{Key::ArrowUp, 0xff52},
    KeysymEntry{Key::ArrowRight, 0xff53}, KeysymEntry{Key::ArrowDown, 0xff54},
};

constexpr std::array kChordPunctuation = {
    KeysymEntry{Key::Space, 0x20},        KeysymEntry{Key::Comma, 0x2c},
    KeysymEntry{Key::Backslash, 0x5c},    KeysymEntry{Key::Slash, 0x2f},
    KeysymEntry{Key::OpenBracket, 0x5b},  KeysymEntry{Key::CloseBracket, 0x5d},
    KeysymEntry{Key::Backtick, 0x60},     KeysymEntry{Key::Minus, 0x2d},
    KeysymEntry{Key::Period, 0x2e},       KeysymEntry{Key::Equals, 0x3d},
    KeysymEntry{Key::Semicolon, 0x3b},    KeysymEntry{Key::Quote, 0x27},
};
// clang-format on

template <std::size_t N>
std::optional<std::uint32_t> look_up(const std::array<KeysymEntry, N>& table, Key key) {
  for (const KeysymEntry& entry : table) {
    if (entry.key == key) return entry.keysym;
  }
  return std::nullopt;
}

// ---- small helpers ------------------------------------------------------------------------------

bool between(Key key, Key first, Key last) {
  return static_cast<int>(key) >= static_cast<int>(first) &&
         static_cast<int>(key) <= static_cast<int>(last);
}

std::string hex_keysym(std::uint32_t keysym) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(keysym));
  return text;
}

// ---- one frame of keys --------------------------------------------------------------------------

// A letter keysym as the modifiers held make it: upper case with Shift (see chord_keysym).
std::uint32_t letter_as_held(std::uint32_t lower_case, const window_input::Modifiers& modifiers) {
  return modifiers.shift ? lower_case - (kKeysymLowerA - kKeysymUpperA) : lower_case;
}

// Ctrl, Alt or the command modifier make a shortcut; Shift alone only types.
bool is_chord(const window_input::Modifiers& modifiers) {
  return modifiers.ctrl || modifiers.alt || modifiers.command;
}

class KeyboardFrame {
 public:
  KeyboardFrame(RemoteKeys& keys, bool paste_in_granted,
                const std::optional<window_input::ClipboardPaste>& paste, RemoteInput& remote)
      : keys_(keys), paste_in_granted_(paste_in_granted), paste_(paste), remote_(remote) {}

  // Every keyboard event first brings the remote's modifiers to those of its moment, so a
  // chord whose modifier went up within the frame still reaches the remote as a chord.
  void operator()(const window_input::CopyEvent& copy) {
    keys_.sync_modifiers(copy.modifiers, remote_);
    log::info(kProgramLogTarget, "kbd: Copy (synthesising Ctrl+C)");
    remote_.tap(letter_as_held(kKeysymC, copy.modifiers));
  }
  void operator()(const window_input::CutEvent& cut) {
    keys_.sync_modifiers(cut.modifiers, remote_);
    log::info(kProgramLogTarget, "kbd: Cut (synthesising Ctrl+X)");
    remote_.tap(letter_as_held(kKeysymX, cut.modifiers));
  }
  void operator()(const window_input::PasteEvent& paste) {
    keys_.sync_modifiers(paste.modifiers, remote_);
    if (!paste_) return;
    const window_input::ClipboardPaste& pasted = *paste_;
    // Copied files, or no text at all: the clipboard bridge may still find files to upload.
    if (pasted.copied_files || pasted.text.empty()) {
      outcome_.paste_requested = true;
      return;
    }
    log::info(kProgramLogTarget, "kbd: Paste (synthesising Ctrl+V)", {{"len", pasted.text.size()}});
    // A text Latin-1 cannot carry reaches the remote clipboard whole by the clipboard bridge's
    // envelope only: its RFB copy would replace it there, "?" for every such character.
    if (paste_in_granted_ && core::rfb::latin1_carries(pasted.text)) {
      remote_.cut_text(pasted.text);
    }
    remote_.tap(letter_as_held(kKeysymV, paste.modifiers));
  }
  void operator()(const window_input::TextEvent& text) {
    keys_.sync_modifiers(text.modifiers, remote_);
    send_committed_text(remote_, text.text, "Text");
  }
  void operator()(const window_input::KeyEvent& event) {
    keys_.sync_modifiers(event.modifiers, remote_);
    if (event.pressed) {
      press(event.key, event.modifiers);
    } else {
      release(event.key);
    }
  }
  template <typename Other>
  void operator()(const Other&) {}

  [[nodiscard]] KeyboardOutcome outcome() const { return outcome_; }

 private:
  void press(Key key, const window_input::Modifiers& modifiers) {
    // The frame loop's own: nothing of it reaches the remote, so its release has nothing to
    // let go either.
    if (is_program_shortcut(key, modifiers)) return;
    const bool chord = is_chord(modifiers);
    if (key == Key::Paste || (key == Key::V && chord)) {
      outcome_.paste_requested = true;
      return;
    }
    if (key == Key::Num0 && chord) {
      outcome_.reset_zoom = true;
      return;
    }
    if (const auto keysym = named_keysym(key)) {
      log::info(kProgramLogTarget, "kbd: Named",
                {{"key", window_input::key_name(key)}, {"pressed", true}});
      keys_.press(key, *keysym, remote_);
      return;
    }
    if (!chord) {
      log::debug(kProgramLogTarget, "kbd: Plain-Key (no chord, no Text — dropped)",
                 {{"pressed", true}});
      return;
    }
    // A key held with Ctrl or Alt is a shortcut, not typed text: it may be named.
    if (const auto keysym = chord_keysym(key, modifiers.shift)) {
      log_chord(key, true, *keysym);
      keys_.press(key, *keysym, remote_);
      return;
    }
    log::info(kProgramLogTarget, "kbd: Chord-NoKeysym (DROPPED)",
              {{"key", window_input::key_name(key)}, {"pressed", true}, {"chord", true}});
  }

  // Only a key whose press went out is released, chord or not by now.
  void release(Key key) {
    const std::optional<std::uint32_t> keysym = keys_.release(key, remote_);
    if (!keysym) {
      log::debug(kProgramLogTarget, "kbd: Plain-Key (no chord, no Text — dropped)",
                 {{"pressed", false}});
    } else if (named_keysym(key)) {
      log::info(kProgramLogTarget, "kbd: Named",
                {{"key", window_input::key_name(key)}, {"pressed", false}});
    } else {
      log_chord(key, false, *keysym);
    }
  }

  static void log_chord(Key key, bool pressed, std::uint32_t keysym) {
    log::info(
        kProgramLogTarget, "kbd: Chord",
        {{"key", window_input::key_name(key)}, {"pressed", pressed}, {"ks", hex_keysym(keysym)}});
  }

  RemoteKeys& keys_;
  bool paste_in_granted_;
  const std::optional<window_input::ClipboardPaste>& paste_;
  RemoteInput& remote_;
  KeyboardOutcome outcome_;
};

}  // namespace

// ---- keysyms and committed text -----------------------------------------------------------------

std::optional<std::uint32_t> named_keysym(Key key) { return look_up(kNamedKeys, key); }

std::optional<std::uint32_t> chord_keysym(Key key, bool shift) {
  if (between(key, Key::Num0, Key::Num9)) {
    return 0x30U + static_cast<std::uint32_t>(static_cast<int>(key) - static_cast<int>(Key::Num0));
  }
  if (between(key, Key::A, Key::Z)) {
    const std::uint32_t letter =
        kKeysymLowerA +
        static_cast<std::uint32_t>(static_cast<int>(key) - static_cast<int>(Key::A));
    return letter_as_held(letter, {.shift = shift});
  }
  return look_up(kChordPunctuation, key);
}

std::uint32_t keysym_for_code_point(char32_t code_point) {
  if (code_point <= 0xff) return static_cast<std::uint32_t>(code_point);
  return kUnicodeKeysymBase + static_cast<std::uint32_t>(code_point);
}

void send_committed_text(RemoteInput& remote, std::string_view text, std::string_view source) {
  // A malformed stretch is skipped; the characters around it still go.
  for (std::size_t at = 0; at < text.size();) {
    const text::Utf8Step step = text::decode_utf8_at(text, at);
    at += step.length;
    if (!step.code_point) continue;
    log::info(kProgramLogTarget, "kbd: committed text", {{"source", source}});
    remote.tap(keysym_for_code_point(*step.code_point));
  }
}

// ---- handle_keyboard ----------------------------------------------------------------------------

KeyboardOutcome handle_keyboard(const window_input::FrameInput& input, bool has_focus,
                                RemoteKeys& keys, bool paste_in_granted,
                                const std::optional<window_input::ClipboardPaste>& paste,
                                RemoteInput& remote) {
  if (!has_focus) {
    keys.release_all(remote);
    return {};
  }
  KeyboardFrame frame(keys, paste_in_granted, paste, remote);
  for (const auto& event : input.events) std::visit(frame, event);
  // Modifier changes that came with no key of the toolkit's (Ctrl pressed alone).
  keys.sync_modifiers(input.modifiers, remote);
  return frame.outcome();
}

}  // namespace hollesmirn::native
