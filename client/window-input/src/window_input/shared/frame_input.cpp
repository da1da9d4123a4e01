/*
 * Maps keys to and from the toolkit's names and tells whether a frame held a Ctrl+Alt+Shift
 * shortcut. key_name indexes a table laid out in enum order. key_from_name tries three sources in
 * turn: the full names, then short and symbol aliases, then a single lowercase letter.
 * shortcut_pressed scans the frame's events in arrival order and stops at the first match.
 */
#include "window_input/shared/frame_input.hpp"

#include <array>

namespace hollesmirn::window_input {
namespace {

// Indexed by the Key's numeric value, so the order must follow the enum exactly: entry 0 is
// ArrowDown, Key::A (value 43) is "A" and F35 is entry 103, the last of kKeyCount. A name put out
// of place shifts every key after it.
constexpr std::array<std::string_view, kKeyCount> kKeyNames = {
    "ArrowDown",   "ArrowLeft",
    "ArrowRight",  "ArrowUp",
    "Escape",      "Tab",
    "Backspace",   "Enter",
    "Space",       "Insert",
    "Delete",      "Home",
    "End",         "PageUp",
    "PageDown",    "Copy",
    "Cut",         "Paste",
    "Colon",       "Comma",
    "Backslash",   "Slash",
    "Pipe",        "Questionmark",
    "OpenBracket", "CloseBracket",
    "Backtick",    "Minus",
    "Period",      "Plus",
    "Equals",      "Semicolon",
    "Quote",       "Num0",
    "Num1",        "Num2",
    "Num3",        "Num4",
    "Num5",        "Num6",
    "Num7",        "Num8",
    "Num9",        "A",
    "B",           "C",
    "D",           "E",
    "F",           "G",
    "H",           "I",
    "J",           "K",
    "L",           "M",
    "N",           "O",
    "P",           "Q",
    "R",           "S",
    "T",           "U",
    "V",           "W",
    "X",           "Y",
    "Z",           "F1",
    "F2",          "F3",
    "F4",          "F5",
    "F6",          "F7",
    "F8",          "F9",
    "F10",         "F11",
    "F12",         "F13",
    "F14",         "F15",
    "F16",         "F17",
    "F18",         "F19",
    "F20",         "F21",
    "F22",         "F23",
    "F24",         "F25",
    "F26",         "F27",
    "F28",         "F29",
    "F30",         "F31",
    "F32",         "F33",
    "F34",         "F35",
};

// An extra spelling of a key; the full spelling of each key lives only in kKeyNames.
struct KeyAlias {
  std::string_view name;
  Key key;
};

// The toolkit's short and symbol names of keys.
constexpr std::array<KeyAlias, 32> kKeyAliases = {{
    {"Down", Key::ArrowDown}, {"Left", Key::ArrowLeft}, {"Right", Key::ArrowRight},
    {"Up", Key::ArrowUp},     {"Esc", Key::Escape},     {"Return", Key::Enter},
    {" ", Key::Space},        {":", Key::Colon},        {",", Key::Comma},
    {"\\", Key::Backslash},   {"/", Key::Slash},        {"|", Key::Pipe},
    {"?", Key::Questionmark}, {"[", Key::OpenBracket},  {"]", Key::CloseBracket},
    {"`", Key::Backtick},     {"-", Key::Minus},        {".", Key::Period},
    {"+", Key::Plus},         {"=", Key::Equals},       {";", Key::Semicolon},
    {"'", Key::Quote},        {"0", Key::Num0},         {"1", Key::Num1},
    {"2", Key::Num2},         {"3", Key::Num3},         {"4", Key::Num4},
    {"5", Key::Num5},         {"6", Key::Num6},         {"7", Key::Num7},
    {"8", Key::Num8},         {"9", Key::Num9},
}};

}  // namespace

// There is no bounds check, so `key` must be a declared enumerator whose value is below kKeyCount.
std::string_view key_name(Key key) { return kKeyNames[static_cast<std::size_t>(key)]; }

// Matching is exact and case-sensitive. A name in kKeyNames wins over an alias, and any string
// that matches nothing, the empty one included, gives nullopt.
std::optional<Key> key_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kKeyCount; ++i) {
    if (kKeyNames[i] == name) {
      // The index is the key's value because the table follows the enum's order.
      return static_cast<Key>(i);
    }
  }
  // The aliases are tried only after the full names fail: "Up" gives ArrowUp, and "0" gives Num0,
  // whose full name is "Num0".
  for (const KeyAlias& alias : kKeyAliases) {
    if (alias.name == name) {
      return alias.key;
    }
  }
  // A single lowercase letter maps to a letter key by its offset, so "c" gives Key::A + 2 =
  // Key::C. An uppercase "C" has already matched its entry in kKeyNames.
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') {
    return static_cast<Key>(static_cast<int>(Key::A) + (name[0] - 'a'));
  }
  return std::nullopt;
}

// The modifiers held at the key's own press count, not those at the end of the frame, so a
// whole chord tapped within one frame still fires.
bool FrameInput::shortcut_pressed(Key key) const {
  // One matching press anywhere in the frame is enough. The repeat flag and the command modifier
  // are not checked, and a fourth held modifier does not stop the match.
  for (const InputEvent& event : events) {
    if (const auto* key_event = std::get_if<KeyEvent>(&event);
        key_event != nullptr && key_event->pressed && key_event->key == key &&
        key_event->modifiers.ctrl && key_event->modifiers.alt && key_event->modifiers.shift) {
      return true;
    }
  }
  return false;
}

}  // namespace hollesmirn::window_input
