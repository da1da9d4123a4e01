/*
 * Maps SDL keycodes to W3C `key` values and SDL scancodes to `code` values using constant tables
 * that are searched front to back. logical_key_from_sdl tries four sources in turn: right Alt,
 * which depends on the layout; the named-key table; the keypad characters; and finally any keycode
 * that is itself a Unicode character. It falls back to "Unidentified". physical_code_from_sdl
 * indexes the letter and digit arrays by offset from the first scancode of each run, and searches
 * the table for every other position. No state is kept between calls.
 */
#include "window_input/input/sdl_key_names.hpp"

// Sections: named keys; keypad characters; physical key codes; the lookups.

#include <array>
#include <string>

#include "base/text/utf8.hpp"

namespace hollesmirn::window_input {
namespace {

// ---- named keys ---------------------------------------------------------------------------------

struct NamedKeycode {
  SDL_Keycode keycode;
  std::string_view name;
};

// Searched front to back, so the first match wins. Several keycodes may share one name, such as
// the three Enter keys or both Control keys. SDLK_RALT has no entry because logical_key_from_sdl
// answers it before this table is searched.
constexpr NamedKeycode kNamedKeycodes[] = {
    {SDLK_RETURN, "Enter"},
    {SDLK_RETURN2, "Enter"},
    {SDLK_KP_ENTER, "Enter"},
    {SDLK_ESCAPE, "Escape"},
    {SDLK_BACKSPACE, "Backspace"},
    {SDLK_TAB, "Tab"},
    {SDLK_SPACE, "Space"},
    {SDLK_DELETE, "Delete"},
    {SDLK_INSERT, "Insert"},
    {SDLK_HOME, "Home"},
    {SDLK_END, "End"},
    {SDLK_PAGEUP, "PageUp"},
    {SDLK_PAGEDOWN, "PageDown"},
    {SDLK_LEFT, "ArrowLeft"},
    {SDLK_RIGHT, "ArrowRight"},
    {SDLK_UP, "ArrowUp"},
    {SDLK_DOWN, "ArrowDown"},
    {SDLK_F1, "F1"},
    {SDLK_F2, "F2"},
    {SDLK_F3, "F3"},
    {SDLK_F4, "F4"},
    {SDLK_F5, "F5"},
    {SDLK_F6, "F6"},
    {SDLK_F7, "F7"},
    {SDLK_F8, "F8"},
    {SDLK_F9, "F9"},
    {SDLK_F10, "F10"},
    {SDLK_F11, "F11"},
    {SDLK_F12, "F12"},
    {SDLK_F13, "F13"},
    {SDLK_F14, "F14"},
    {SDLK_F15, "F15"},
    {SDLK_F16, "F16"},
    {SDLK_F17, "F17"},
    {SDLK_F18, "F18"},
    {SDLK_F19, "F19"},
    {SDLK_F20, "F20"},
    {SDLK_F21, "F21"},
    {SDLK_F22, "F22"},
    {SDLK_F23, "F23"},
    {SDLK_F24, "F24"},
    {SDLK_POWER, "Power"},
    {SDLK_VOLUMEUP, "AudioVolumeUp"},
    {SDLK_VOLUMEDOWN, "AudioVolumeDown"},
    {SDLK_MUTE, "AudioVolumeMute"},
    {SDLK_COPY, "Copy"},
    {SDLK_CUT, "Cut"},
    {SDLK_PASTE, "Paste"},
    {SDLK_UNDO, "Undo"},
    {SDLK_AGAIN, "Again"},
    {SDLK_FIND, "Find"},
    {SDLK_HELP, "Help"},
    {SDLK_LCTRL, "Control"},
    {SDLK_RCTRL, "Control"},
    {SDLK_LSHIFT, "Shift"},
    {SDLK_RSHIFT, "Shift"},
    {SDLK_LALT, "Alt"},
    {SDLK_LGUI, "Meta"},
    {SDLK_RGUI, "Meta"},
    {SDLK_MODE, "AltGraph"},
    {SDLK_CAPSLOCK, "CapsLock"},
    {SDLK_NUMLOCKCLEAR, "NumLock"},
    {SDLK_SCROLLLOCK, "ScrollLock"},
    {SDLK_PRINTSCREEN, "PrintScreen"},
    {SDLK_PAUSE, "Pause"},
    {SDLK_APPLICATION, "ContextMenu"},
    {SDLK_MENU, "ContextMenu"},
    {SDLK_AUDIONEXT, "MediaTrackNext"},
    {SDLK_AUDIOPREV, "MediaTrackPrevious"},
    {SDLK_AUDIOSTOP, "MediaStop"},
    {SDLK_AUDIOPLAY, "MediaPlayPause"},
    {SDLK_SLEEP, "Standby"},
    {SDLK_CLEAR, "Clear"},
    {SDLK_EJECT, "Eject"},
};

// ---- keypad characters --------------------------------------------------------------------------

struct KeypadCharacter {
  SDL_Keycode keycode;
  char character;
};

// Keypad keys report characters, not names, so keypad 7 gives "7" just like the digit row. SDL's
// keypad keycodes carry the scancode mask, so without this table they would fail the character
// test and end as Unidentified. SDLK_KP_ENTER is caught earlier by kNamedKeycodes.
constexpr KeypadCharacter kKeypadCharacters[] = {
    {SDLK_KP_0, '0'},        {SDLK_KP_1, '1'},      {SDLK_KP_2, '2'},      {SDLK_KP_3, '3'},
    {SDLK_KP_4, '4'},        {SDLK_KP_5, '5'},      {SDLK_KP_6, '6'},      {SDLK_KP_7, '7'},
    {SDLK_KP_8, '8'},        {SDLK_KP_9, '9'},      {SDLK_KP_PLUS, '+'},   {SDLK_KP_MINUS, '-'},
    {SDLK_KP_MULTIPLY, '*'}, {SDLK_KP_DIVIDE, '/'}, {SDLK_KP_PERIOD, '.'},
};

// ---- physical key codes -------------------------------------------------------------------------

struct ScancodeCode {
  SDL_Scancode scancode;
  std::string_view code;
};

// Covers every position outside the contiguous letter and digit runs. Both backslash scancodes
// give "Backslash", and SDL_SCANCODE_SLEEP gives "Sleep" here while its keycode gives "Standby"
// above.
constexpr ScancodeCode kScancodeCodes[] = {
    {SDL_SCANCODE_RETURN, "Enter"},
    {SDL_SCANCODE_ESCAPE, "Escape"},
    {SDL_SCANCODE_BACKSPACE, "Backspace"},
    {SDL_SCANCODE_TAB, "Tab"},
    {SDL_SCANCODE_SPACE, "Space"},
    {SDL_SCANCODE_MINUS, "Minus"},
    {SDL_SCANCODE_EQUALS, "Equal"},
    {SDL_SCANCODE_LEFTBRACKET, "BracketLeft"},
    {SDL_SCANCODE_RIGHTBRACKET, "BracketRight"},
    {SDL_SCANCODE_BACKSLASH, "Backslash"},
    {SDL_SCANCODE_NONUSHASH, "Backslash"},
    {SDL_SCANCODE_SEMICOLON, "Semicolon"},
    {SDL_SCANCODE_APOSTROPHE, "Quote"},
    {SDL_SCANCODE_GRAVE, "Backquote"},
    {SDL_SCANCODE_COMMA, "Comma"},
    {SDL_SCANCODE_PERIOD, "Period"},
    {SDL_SCANCODE_SLASH, "Slash"},
    {SDL_SCANCODE_NONUSBACKSLASH, "IntlBackslash"},
    {SDL_SCANCODE_CAPSLOCK, "CapsLock"},
    {SDL_SCANCODE_F1, "F1"},
    {SDL_SCANCODE_F2, "F2"},
    {SDL_SCANCODE_F3, "F3"},
    {SDL_SCANCODE_F4, "F4"},
    {SDL_SCANCODE_F5, "F5"},
    {SDL_SCANCODE_F6, "F6"},
    {SDL_SCANCODE_F7, "F7"},
    {SDL_SCANCODE_F8, "F8"},
    {SDL_SCANCODE_F9, "F9"},
    {SDL_SCANCODE_F10, "F10"},
    {SDL_SCANCODE_F11, "F11"},
    {SDL_SCANCODE_F12, "F12"},
    {SDL_SCANCODE_F13, "F13"},
    {SDL_SCANCODE_F14, "F14"},
    {SDL_SCANCODE_F15, "F15"},
    {SDL_SCANCODE_F16, "F16"},
    {SDL_SCANCODE_F17, "F17"},
    {SDL_SCANCODE_F18, "F18"},
    {SDL_SCANCODE_F19, "F19"},
    {SDL_SCANCODE_F20, "F20"},
    {SDL_SCANCODE_F21, "F21"},
    {SDL_SCANCODE_F22, "F22"},
    {SDL_SCANCODE_F23, "F23"},
    {SDL_SCANCODE_F24, "F24"},
    {SDL_SCANCODE_PRINTSCREEN, "PrintScreen"},
    {SDL_SCANCODE_SCROLLLOCK, "ScrollLock"},
    {SDL_SCANCODE_PAUSE, "Pause"},
    {SDL_SCANCODE_INSERT, "Insert"},
    {SDL_SCANCODE_HOME, "Home"},
    {SDL_SCANCODE_PAGEUP, "PageUp"},
    {SDL_SCANCODE_DELETE, "Delete"},
    {SDL_SCANCODE_END, "End"},
    {SDL_SCANCODE_PAGEDOWN, "PageDown"},
    {SDL_SCANCODE_RIGHT, "ArrowRight"},
    {SDL_SCANCODE_LEFT, "ArrowLeft"},
    {SDL_SCANCODE_DOWN, "ArrowDown"},
    {SDL_SCANCODE_UP, "ArrowUp"},
    {SDL_SCANCODE_NUMLOCKCLEAR, "NumLock"},
    {SDL_SCANCODE_KP_DIVIDE, "NumpadDivide"},
    {SDL_SCANCODE_KP_MULTIPLY, "NumpadMultiply"},
    {SDL_SCANCODE_KP_MINUS, "NumpadSubtract"},
    {SDL_SCANCODE_KP_PLUS, "NumpadAdd"},
    {SDL_SCANCODE_KP_ENTER, "NumpadEnter"},
    {SDL_SCANCODE_KP_1, "Numpad1"},
    {SDL_SCANCODE_KP_2, "Numpad2"},
    {SDL_SCANCODE_KP_3, "Numpad3"},
    {SDL_SCANCODE_KP_4, "Numpad4"},
    {SDL_SCANCODE_KP_5, "Numpad5"},
    {SDL_SCANCODE_KP_6, "Numpad6"},
    {SDL_SCANCODE_KP_7, "Numpad7"},
    {SDL_SCANCODE_KP_8, "Numpad8"},
    {SDL_SCANCODE_KP_9, "Numpad9"},
    {SDL_SCANCODE_KP_0, "Numpad0"},
    {SDL_SCANCODE_KP_PERIOD, "NumpadDecimal"},
    {SDL_SCANCODE_KP_EQUALS, "NumpadEqual"},
    {SDL_SCANCODE_APPLICATION, "ContextMenu"},
    {SDL_SCANCODE_POWER, "Power"},
    {SDL_SCANCODE_COPY, "Copy"},
    {SDL_SCANCODE_CUT, "Cut"},
    {SDL_SCANCODE_PASTE, "Paste"},
    {SDL_SCANCODE_UNDO, "Undo"},
    {SDL_SCANCODE_FIND, "Find"},
    {SDL_SCANCODE_HELP, "Help"},
    {SDL_SCANCODE_MUTE, "AudioVolumeMute"},
    {SDL_SCANCODE_VOLUMEUP, "AudioVolumeUp"},
    {SDL_SCANCODE_VOLUMEDOWN, "AudioVolumeDown"},
    {SDL_SCANCODE_LCTRL, "ControlLeft"},
    {SDL_SCANCODE_LSHIFT, "ShiftLeft"},
    {SDL_SCANCODE_LALT, "AltLeft"},
    {SDL_SCANCODE_LGUI, "MetaLeft"},
    {SDL_SCANCODE_RCTRL, "ControlRight"},
    {SDL_SCANCODE_RSHIFT, "ShiftRight"},
    {SDL_SCANCODE_RALT, "AltRight"},
    {SDL_SCANCODE_RGUI, "MetaRight"},
    {SDL_SCANCODE_AUDIONEXT, "MediaTrackNext"},
    {SDL_SCANCODE_AUDIOPREV, "MediaTrackPrevious"},
    {SDL_SCANCODE_AUDIOSTOP, "MediaStop"},
    {SDL_SCANCODE_AUDIOPLAY, "MediaPlayPause"},
    {SDL_SCANCODE_SLEEP, "Sleep"},
};

constexpr std::string_view kLetterCodes[] = {"KeyA", "KeyB", "KeyC", "KeyD", "KeyE", "KeyF", "KeyG",
                                             "KeyH", "KeyI", "KeyJ", "KeyK", "KeyL", "KeyM", "KeyN",
                                             "KeyO", "KeyP", "KeyQ", "KeyR", "KeyS", "KeyT", "KeyU",
                                             "KeyV", "KeyW", "KeyX", "KeyY", "KeyZ"};
// SDL counts the digit row from 1 to 9, then 0.
constexpr std::string_view kDigitCodes[] = {"Digit1", "Digit2", "Digit3", "Digit4", "Digit5",
                                            "Digit6", "Digit7", "Digit8", "Digit9", "Digit0"};

}  // namespace

// ---- the lookups --------------------------------------------------------------------------------

LogicalKey logical_key_from_sdl(SDL_Keycode keycode, bool right_alt_is_altgr) {
  // Checked first because the same key is Alt or AltGraph depending on the layout flag the caller
  // passes.
  if (keycode == SDLK_RALT) {
    return {LogicalKeyKind::Named, right_alt_is_altgr ? "AltGraph" : "Alt"};
  }
  for (const NamedKeycode& named : kNamedKeycodes) {
    if (named.keycode == keycode) {
      // Copies the name into the owning string, since the table only holds views of literals.
      return {LogicalKeyKind::Named, std::string(named.name)};
    }
  }
  for (const KeypadCharacter& keypad : kKeypadCharacters) {
    if (keypad.keycode == keycode) {
      // A one-character string built from the table's char.
      return {LogicalKeyKind::Character, std::string(1, keypad.character)};
    }
  }
  // Keycodes below the scancode mask are the characters the layout puts on the key.
  if (keycode > 0 && (keycode & SDLK_SCANCODE_MASK) == 0 && keycode <= 0x10FFFF) {
    // The value is built as UTF-8. Keycode 0xE9 becomes the two bytes C3 A9. The test above
    // excludes keycode 0, any keycode carrying the scancode mask, and anything beyond the last
    // Unicode code point.
    LogicalKey key{LogicalKeyKind::Character, {}};
    text::append_utf8(key.value, static_cast<char32_t>(keycode));
    return key;
  }
  // Reached for keycodes with the scancode mask that appear in no table, and for zero or
  // out-of-range values.
  return {LogicalKeyKind::Unidentified, "Unidentified"};
}

std::string_view physical_code_from_sdl(SDL_Scancode scancode) {
  // Letters form one contiguous scancode run, so the offset indexes kLetterCodes directly.
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    return kLetterCodes[scancode - SDL_SCANCODE_A];
  }
  // SDL numbers the digit row 1..9 then 0, so SDL_SCANCODE_0 ends the run and this range covers
  // all ten keys. SDL_SCANCODE_0 is nine past SDL_SCANCODE_1 and gives kDigitCodes[9], "Digit0".
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0) {
    return kDigitCodes[scancode - SDL_SCANCODE_1];
  }
  for (const ScancodeCode& entry : kScancodeCodes) {
    if (entry.scancode == scancode) {
      return entry.code;
    }
  }
  // Same fallback spelling as the logical lookup, so both report unknown keys alike.
  return "Unidentified";
}

}  // namespace hollesmirn::window_input
