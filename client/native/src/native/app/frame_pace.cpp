/*
 * Picks the idle gap between frames from what moves on screen by itself, and tells whether a caret
 * may blink at all.
 */
#include "native/app/frame_pace.hpp"

#include <algorithm>

namespace hollesmirn::native {

std::chrono::milliseconds quiet_frame_interval(const ScreenMotion& motion) {
  // A turning spinner wins over everything else, the caret's turn included.
  if (motion.spinner) return kMovingInterval;
  std::chrono::milliseconds interval = kQuietInterval;
  if (motion.live_transfer || motion.glyphs_coming ||
      (motion.caret_blinking && !motion.caret_turns_in)) {
    interval = kBlinkInterval;
  }
  // A told turn caps the gap: turning in 40 ms gives min(250, 45) = 45 ms, with a live transfer
  // min(100, 45); turning in 300 ms leaves 250.
  if (motion.caret_blinking && motion.caret_turns_in) {
    interval = std::min(interval, *motion.caret_turns_in + kAfterCaretTurn);
  }
  return interval;
}

bool caret_blinks(bool window_focused, double seconds_since_input) {
  return window_focused && seconds_since_input < kCaretBlinkSeconds;
}

}  // namespace hollesmirn::native
