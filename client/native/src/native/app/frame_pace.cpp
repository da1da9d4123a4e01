#include "native/app/frame_pace.hpp"

namespace hollesmirn::native {

std::chrono::milliseconds quiet_frame_interval(const ScreenMotion& motion) {
  if (motion.spinner) return kMovingInterval;
  if (motion.caret_blinking || motion.live_transfer || motion.glyphs_coming) {
    return kBlinkInterval;
  }
  return kQuietInterval;
}

bool caret_blinks(bool window_focused, double seconds_since_input) {
  return window_focused && seconds_since_input < kCaretBlinkSeconds;
}

}  // namespace hollesmirn::native
