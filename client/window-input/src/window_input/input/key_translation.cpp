/*
 * Turns SDL keyboard and text-input events into toolkit events on the adapter's pending
 * FrameInput. A key event is resolved twice through string names, from its physical scan code and
 * from its logical symbol; the logical result wins and the physical one is the fallback. Presses
 * of the cut, copy and paste keys, or command with X, C or V, become clipboard events instead of
 * keys. Typed text is dropped while Control or command is held, or when it is not wholly
 * printable, well-formed UTF-8.
 */
#include "window_input/input/key_translation.hpp"

// Sections: key tables; finding the toolkit key; logging and text; translating.

#include <optional>
#include <string>
#include <utility>

#include "base/log/log.hpp"
#include "base/text/utf8.hpp"
#include "window_input/input/sdl_key_names.hpp"
#include "window_input/shared/log_targets.hpp"

namespace hollesmirn::window_input {
namespace {

// ---- key tables ---------------------------------------------------------------------------------

struct CodeKey {
  std::string_view code;
  Key key;
};

// Searched in order only after the letter, digit and F-key forms in physical_toolkit_key fail;
// several codes share a key, e.g. Minus and NumpadSubtract both give Key::Minus, and Power and the
// volume keys are carried as F33 to F35.
constexpr CodeKey kPhysicalKeys[] = {
    {"Backquote", Key::Backtick},
    {"Backslash", Key::Backslash},
    {"Comma", Key::Comma},
    {"Minus", Key::Minus},
    {"Period", Key::Period},
    {"Quote", Key::Quote},
    {"Semicolon", Key::Semicolon},
    {"Slash", Key::Slash},
    {"BracketLeft", Key::OpenBracket},
    {"BracketRight", Key::CloseBracket},
    {"Equal", Key::Equals},
    {"NumpadAdd", Key::Plus},
    {"NumpadSubtract", Key::Minus},
    {"NumpadDivide", Key::Slash},
    {"NumpadEnter", Key::Enter},
    {"Backspace", Key::Backspace},
    {"Enter", Key::Enter},
    {"Space", Key::Space},
    {"Tab", Key::Tab},
    {"Delete", Key::Delete},
    {"End", Key::End},
    {"Home", Key::Home},
    {"Insert", Key::Insert},
    {"PageDown", Key::PageDown},
    {"PageUp", Key::PageUp},
    {"ArrowDown", Key::ArrowDown},
    {"ArrowLeft", Key::ArrowLeft},
    {"ArrowRight", Key::ArrowRight},
    {"ArrowUp", Key::ArrowUp},
    {"Escape", Key::Escape},
    {"Copy", Key::Copy},
    {"Cut", Key::Cut},
    {"Paste", Key::Paste},
    {"Power", Key::F33},
    {"AudioVolumeUp", Key::F34},
    {"AudioVolumeDown", Key::F35},
};

// Names of logical keys that are not characters; a name found neither here nor as an F-key is
// traced as unknown and yields no key.
constexpr CodeKey kNamedLogicalKeys[] = {
    {"Enter", Key::Enter},         {"Tab", Key::Tab},
    {"Space", Key::Space},         {"ArrowDown", Key::ArrowDown},
    {"ArrowLeft", Key::ArrowLeft}, {"ArrowRight", Key::ArrowRight},
    {"ArrowUp", Key::ArrowUp},     {"End", Key::End},
    {"Home", Key::Home},           {"PageDown", Key::PageDown},
    {"PageUp", Key::PageUp},       {"Backspace", Key::Backspace},
    {"Delete", Key::Delete},       {"Insert", Key::Insert},
    {"Escape", Key::Escape},       {"Cut", Key::Cut},
    {"Copy", Key::Copy},           {"Paste", Key::Paste},
    {"Power", Key::F33},           {"PowerOff", Key::F33},
    {"AudioVolumeUp", Key::F34},   {"AudioVolumeDown", Key::F35},
};

// ---- finding the toolkit key --------------------------------------------------------------------

std::optional<Key> function_key(std::string_view name) {
  // Accepts F1 to F35 only: two or three characters, digits after the F, no leading zero. Example:
  // F12 gives 12 and so Key::F1 + 11; F0, F05, F36 and Fx give nothing. Relies on F1 to F35 being
  // contiguous in Key.
  if (name.size() < 2 || name.size() > 3 || name[0] != 'F') {
    return std::nullopt;
  }
  int number = 0;
  for (char c : name.substr(1)) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    number = number * 10 + (c - '0');
  }
  if (number < 1 || number > 35 || name[1] == '0') {
    return std::nullopt;
  }
  return static_cast<Key>(static_cast<int>(Key::F1) + number - 1);
}

std::optional<Key> lookup(const auto& table, std::string_view name) {
  for (const CodeKey& entry : table) {
    if (entry.code == name) {
      return entry.key;
    }
  }
  return std::nullopt;
}

std::optional<Key> physical_toolkit_key(std::string_view code) {
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') {
    // Letters use the contiguous run from Key::A: KeyQ gives Key::A + 16.
    return static_cast<Key>(static_cast<int>(Key::A) + (code[3] - 'A'));
  }
  // Digit5 and Numpad5 both give Key::Num5, so keypad digits act as top-row digits; longer names
  // such as NumpadAdd fail the length test and reach the table.
  for (std::string_view prefix : {std::string_view("Digit"), std::string_view("Numpad")}) {
    if (code.size() == prefix.size() + 1 && code.starts_with(prefix)) {
      const char digit = code.back();
      if (digit >= '0' && digit <= '9') {
        return static_cast<Key>(static_cast<int>(Key::Num0) + (digit - '0'));
      }
    }
  }
  if (auto key = function_key(code)) {
    return key;
  }
  return lookup(kPhysicalKeys, code);
}

std::optional<Key> logical_toolkit_key(const LogicalKey& logical) {
  switch (logical.kind) {
    case LogicalKeyKind::Named:
      if (auto key = function_key(logical.value)) {
        return key;
      }
      if (auto key = lookup(kNamedLogicalKeys, logical.value)) {
        return key;
      }
      log::trace(kLogTarget, "Unknown key", {{"key", logical.value}});
      return std::nullopt;
    case LogicalKeyKind::Character:
      // Character keys are found by name; when none is found, translate_key_event falls back to
      // the physical key.
      return key_from_name(logical.value);
    case LogicalKeyKind::Unidentified:
      return std::nullopt;
  }
  return std::nullopt;
}

// ---- logging and text ---------------------------------------------------------------------------

// Typed characters never reach the log: only named keys are shown by name.
void trace_translation(const LogicalKey& logical, std::optional<Key> logical_key,
                       std::string_view code, std::optional<Key> physical_key) {
  // Returns early so no names are built while tracing is off.
  if (!log::enabled(log::Level::Trace, kLogTarget)) {
    return;
  }
  const bool named = logical.kind == LogicalKeyKind::Named;
  const auto shown = [named](std::optional<Key> key) -> std::string_view {
    if (!key) {
      return "none";
    }
    // For character keys even the resolved key is hidden, because its name would show what was
    // typed.
    return named ? key_name(*key) : std::string_view("hidden");
  };
  log::trace(kLogTarget, "key translated",
             {{"logical",
               named ? std::string_view(logical.value)
                     : (logical.kind == LogicalKeyKind::Character ? "character" : "Unidentified")},
              {"logical_key", shown(logical_key)},
              {"physical", named ? code : std::string_view("hidden")},
              {"physical_key", shown(physical_key)}});
}

// Well-formed UTF-8 of printable characters only.
bool is_printable_text(std::string_view text) {
  // A malformed sequence yields no code point and rejects the whole text; an empty text passes.
  for (std::size_t at = 0; at < text.size();) {
    const text::Utf8Step step = text::decode_utf8_at(text, at);
    if (!step.code_point || !is_printable(*step.code_point)) return false;
    at += step.length;
  }
  return true;
}

}  // namespace

// ---- translating --------------------------------------------------------------------------------

bool is_printable(char32_t c) {
  // Refuses C0 controls, DEL and the three private-use ranges; e.g. U+000A and U+E000 fail, U+00E9
  // passes.
  if (c <= 0x1F || c == 0x7F) {
    return false;
  }
  const bool private_use = (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0xFFFFD) ||
                           (c >= 0x100000 && c <= 0x10FFFD);
  return !private_use;
}

void translate_key_event(WindowInputAdapter& adapter, const SDL_KeyboardEvent& event,
                         bool right_alt_is_altgr) {
  // Key repeats come as further presses; they keep their repeat flag, and a repeated command+C
  // gives a further CopyEvent.
  const bool pressed = event.state == SDL_PRESSED;
  const std::string_view code = physical_code_from_sdl(event.keysym.scancode);
  const std::optional<Key> physical_key = physical_toolkit_key(code);
  LogicalKey logical = logical_key_from_sdl(event.keysym.sym, right_alt_is_altgr);
  const std::optional<Key> logical_key = logical_toolkit_key(logical);
  trace_translation(logical, logical_key, code, physical_key);

  // On a layout without Latin letters the logical key gives none, so shortcuts follow the
  // physical C, V and X positions.
  const std::optional<Key> active = logical_key ? logical_key : physical_key;
  if (!active) {
    return;
  }
  FrameInput& input = adapter.pending();
  // Modifiers come from the pending frame rather than the SDL event, so the key carries the state
  // tracked there.
  const Modifiers modifiers = input.modifiers;
  if (pressed) {
    // Ctrl+Alt+Shift chords are the program's own shortcuts: they stay keys.
    const bool shortcut_chord = modifiers.ctrl && modifiers.alt && modifiers.shift;
    const bool command = modifiers.command && !shortcut_chord;
    // The dedicated Cut, Copy and Paste keys turn into clipboard events whatever the modifiers;
    // releases are never turned and go on as key releases.
    if (*active == Key::Cut || (command && *active == Key::X)) {
      input.events.emplace_back(CutEvent{modifiers});
      return;
    }
    if (*active == Key::Copy || (command && *active == Key::C)) {
      input.events.emplace_back(CopyEvent{modifiers});
      return;
    }
    if (*active == Key::Paste || (command && *active == Key::V)) {
      input.events.emplace_back(PasteEvent{modifiers});
      return;
    }
  }
  // The physical key goes along even when the logical key was chosen, with the logical name and
  // the physical code.
  input.events.emplace_back(KeyEvent{*active, physical_key, pressed, event.repeat != 0, modifiers,
                                     std::move(logical.value), code});
}

void translate_text_input(WindowInputAdapter& adapter, std::string_view text) {
  FrameInput& input = adapter.pending();
  // SDL also sends text for Ctrl+1 or Ctrl+; : with Control held nothing is typed.
  if (text.empty() || input.modifiers.ctrl || input.modifiers.command) {
    return;
  }
  // Text with any control, private-use or malformed character is dropped whole rather than
  // filtered.
  if (!is_printable_text(text)) {
    return;
  }
  input.events.emplace_back(TextEvent{std::string(text), input.modifiers});
}

}  // namespace hollesmirn::window_input
