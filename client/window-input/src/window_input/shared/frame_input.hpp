#pragma once
// FrameInput: everything the program learns about local input in one frame. The bridge
// builds it from the window system's events between two frames; the remote viewer, the
// keyboard shortcuts and the toolkit's IO feed all read this one record.
//
// Sections: keys and modifiers; input events; files; the record.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "window_input/shared/geometry.hpp"

namespace hollesmirn::window_input {

// ---- keys and modifiers -------------------------------------------------------------------------

// The toolkit's key set. Named after the W3C UI Events key values where one exists.
// clang-format off
enum class Key : std::uint8_t {
  ArrowDown, ArrowLeft, ArrowRight, ArrowUp, Escape, Tab, Backspace, Enter, Space, Insert,
  Delete, Home, End, PageUp, PageDown, Copy, Cut, Paste,
  Colon, Comma, Backslash, Slash, Pipe, Questionmark, OpenBracket, CloseBracket, Backtick,
  Minus, Period, Plus, Equals, Semicolon, Quote,
  Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, F13, F14, F15, F16, F17, F18, F19, F20,
  F21, F22, F23, F24, F25, F26, F27, F28, F29, F30, F31, F32, F33, F34, F35,
};
// clang-format on
inline constexpr std::size_t kKeyCount = static_cast<std::size_t>(Key::F35) + 1;

// The toolkit's name of a key ("ArrowDown", "A", "Num0", "F33").
std::string_view key_name(Key key);
// The key whose toolkit name is `name`, also accepting the short aliases the toolkit knows
// ("Up", "Esc", "0" ...).
std::optional<Key> key_from_name(std::string_view name);

struct Modifiers {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  bool command = false;  // the shortcut modifier: Control here
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

// ---- input events -------------------------------------------------------------------------------

struct KeyEvent {
  Key key;
  std::optional<Key> physical_key;
  bool pressed = false;
  bool repeat = false;
  Modifiers modifiers;
  // The window system's names: W3C `key` value ("Enter", "a", "Unidentified") and W3C
  // `code` value ("KeyA", "Unidentified"). The `key` value of a character key is the
  // character itself, so it must never be logged.
  std::string logical_name;
  std::string_view physical_code;
};

// The keyboard events below carry the modifiers held when their key went down: a whole
// chord (Ctrl down, C down, Ctrl up) can fall in one frame, whose modifiers show only its end.
struct TextEvent {
  std::string text;
  Modifiers modifiers;
};
struct CopyEvent {
  Modifiers modifiers;
};
struct CutEvent {
  Modifiers modifiers;
};
// A paste was asked for. The clipboard is read only by what acts on it (the paste step,
// window_system/clipboard_paste.hpp), never while the key is translated.
struct PasteEvent {
  Modifiers modifiers;
};

struct PointerMovedEvent {
  Vec2 position;
};

enum class PointerButton : std::uint8_t { Primary, Secondary, Middle, Extra1, Extra2 };
inline constexpr std::size_t kPointerButtonCount = 5;

struct PointerButtonEvent {
  Vec2 position;
  PointerButton button = PointerButton::Primary;
  bool pressed = false;
  Modifiers modifiers;
};

struct PointerGoneEvent {};

enum class WheelUnit : std::uint8_t { Points, Lines };
struct WheelEvent {
  WheelUnit unit = WheelUnit::Lines;
  Vec2 delta;  // positive y scrolls up (away from the user)
  Modifiers modifiers;
};

struct ZoomEvent {
  float factor = 1.0F;
};

enum class TouchPhase : std::uint8_t { Start, Move, End, Cancel };
struct TouchEvent {
  std::uint64_t device_id = 0;
  std::uint64_t touch_id = 0;
  TouchPhase phase = TouchPhase::Start;
  Vec2 position;
  std::optional<float> force;
};

struct WindowFocusedEvent {
  bool focused = false;
};

using InputEvent = std::variant<KeyEvent, TextEvent, CopyEvent, CutEvent, PasteEvent,
                                PointerMovedEvent, PointerButtonEvent, PointerGoneEvent, WheelEvent,
                                ZoomEvent, TouchEvent, WindowFocusedEvent>;

// ---- files --------------------------------------------------------------------------------------

struct HoveredFile {
  std::string path;  // empty when the window system does not tell the path before the drop
  std::string mime;
};

struct DroppedFile {
  std::string path;
  std::string name;
  std::string mime;
};

// ---- the record ---------------------------------------------------------------------------------

// Points one wheel line scrolls, for readers that want the wheel in points.
inline constexpr float kPointsPerWheelLine = 40.0F;

struct FrameInput {
  // In arrival order; each event is seen in exactly one frame.
  std::vector<InputEvent> events;
  // Kept across frames.
  Modifiers modifiers;
  bool focused = false;
  std::vector<HoveredFile> hovered_files;
  // Pointer state after this frame's events: position inside the window (none when outside)
  // and the buttons held.
  std::optional<Vec2> pointer_position;
  std::array<bool, kPointerButtonCount> buttons_down{};
  // This frame only.
  std::vector<DroppedFile> dropped_files;
  std::optional<Rect> screen_rect;  // none while minimised

  // A Ctrl+Alt+Shift shortcut: all three held and a press of `key` in this frame.
  [[nodiscard]] bool shortcut_pressed(Key key) const;
  [[nodiscard]] bool button_down(PointerButton button) const {
    return buttons_down[static_cast<std::size_t>(button)];
  }
};

}  // namespace hollesmirn::window_input
