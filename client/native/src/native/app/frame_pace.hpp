#pragma once
// How far apart frames may be while nothing happens. The runner draws at once on input and on
// a wake (new remote pixels, a background task's change of the screen state); between those,
// frames come only as often as something on screen moves by itself, so an idle window and an
// idle session sleep.

#include <chrono>

namespace hollesmirn::native {

// What moves on screen without input this frame.
struct ScreenMotion {
  bool spinner = false;         // a busy spinner turns
  bool caret_blinking = false;  // a text field's caret blinks
  bool live_transfer = false;   // a transfer's progress grows
  bool glyphs_coming = false;   // characters shown as boxes until their glyphs are made
};

// Spinners turn at the full tick; a blinking caret, a progress bar and glyphs on their way
// need a few frames a second; otherwise a slow tick still shows what background work changed
// without waking the window (chat messages, print jobs and transfer rows come from tasks that
// do not wake it).
inline constexpr std::chrono::milliseconds kMovingInterval{33};
inline constexpr std::chrono::milliseconds kBlinkInterval{100};
inline constexpr std::chrono::milliseconds kQuietInterval{250};

[[nodiscard]] std::chrono::milliseconds quiet_frame_interval(const ScreenMotion& motion);

// A caret blinks only in a focused window, and stops blinking (stays shown) once no input has
// come for this long, as the desktop's own text fields do; a key starts it again.
inline constexpr double kCaretBlinkSeconds = 10.0;

[[nodiscard]] bool caret_blinks(bool window_focused, double seconds_since_input);

}  // namespace hollesmirn::native
