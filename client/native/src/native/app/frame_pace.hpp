#pragma once
// How far apart frames may be while nothing happens. The runner draws at once on input and on
// a wake (new remote pixels, a background task's change of the screen state); between those,
// frames come only as often as something on screen moves by itself, so an idle window and an
// idle session sleep.

#include <chrono>
#include <optional>

namespace hollesmirn::native {

// What moves on screen without input this frame.
struct ScreenMotion {
  bool spinner = false;         // a busy spinner turns
  bool caret_blinking = false;  // a text field's caret blinks
  // When that caret next shows or hides, where the toolkit tells.
  std::optional<std::chrono::milliseconds> caret_turns_in = std::nullopt;
  bool live_transfer = false;  // a transfer's progress grows
  bool glyphs_coming = false;  // characters shown as boxes until their glyphs are made
};

// Spinners turn at the full tick; a progress bar, glyphs on their way and a blinking caret
// whose turns are not told need a few frames a second; a caret whose next turn is told gets
// a frame just after it (about two a second); otherwise a slow tick still shows what background
// work changed without waking the window (chat messages, print jobs and transfer rows come from
// tasks that do not wake it).
inline constexpr std::chrono::milliseconds kMovingInterval{33};
inline constexpr std::chrono::milliseconds kBlinkInterval{100};
inline constexpr std::chrono::milliseconds kQuietInterval{250};
// How long after the caret's turn its frame comes, so that the turn is surely past.
inline constexpr std::chrono::milliseconds kAfterCaretTurn{5};

[[nodiscard]] std::chrono::milliseconds quiet_frame_interval(const ScreenMotion& motion);

// A caret blinks only in a focused window, and stops blinking (stays shown) once no input has
// come for this long, as the desktop's own text fields do; a key starts it again.
inline constexpr double kCaretBlinkSeconds = 10.0;

[[nodiscard]] bool caret_blinks(bool window_focused, double seconds_since_input);

}  // namespace hollesmirn::native
