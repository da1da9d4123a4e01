// How far apart frames may be while nothing happens, and when the caret rests.

#include "native/app/frame_pace.hpp"

#include <gtest/gtest.h>

namespace hollesmirn::native {
namespace {

TEST(FramePace, OnlyWhatMovesBySelfKeepsFramesComing) {
  struct Case {
    ScreenMotion motion;
    std::chrono::milliseconds interval;
  };
  const Case cases[] = {
      {{}, kQuietInterval},
      {{.spinner = true}, kMovingInterval},
      {{.spinner = true, .caret_blinking = true}, kMovingInterval},
      {{.caret_blinking = true}, kBlinkInterval},
      {{.live_transfer = true}, kBlinkInterval},
      {{.glyphs_coming = true}, kBlinkInterval},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quiet_frame_interval(c.motion), c.interval)
        << c.motion.spinner << c.motion.caret_blinking << c.motion.live_transfer
        << c.motion.glyphs_coming;
  }
}

TEST(FramePace, TheCaretBlinksInAFocusedWindowUntilInputHasRestedAWhile) {
  EXPECT_TRUE(caret_blinks(true, 0.0));
  EXPECT_TRUE(caret_blinks(true, kCaretBlinkSeconds - 0.1));
  EXPECT_FALSE(caret_blinks(true, kCaretBlinkSeconds));
  EXPECT_FALSE(caret_blinks(false, 0.0));
}

}  // namespace
}  // namespace hollesmirn::native
