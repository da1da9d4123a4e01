// How far apart frames may be while nothing happens, when the caret rests and when it turns.

#include "native/app/frame_pace.hpp"

#include <gtest/gtest.h>

#include "native/ui/kit/caret_blink.hpp"

namespace hollesmirn::native {
namespace {

using namespace std::chrono_literals;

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
      // A caret whose turns are told: a frame just after the next one, and no later than
      // what else moves needs.
      {{.caret_blinking = true, .caret_turns_in = 400ms}, kQuietInterval},
      {{.caret_blinking = true, .caret_turns_in = 30ms}, 30ms + kAfterCaretTurn},
      {{.caret_blinking = true, .caret_turns_in = 400ms, .live_transfer = true}, kBlinkInterval},
      {{.caret_blinking = false, .caret_turns_in = 30ms}, kQuietInterval},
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

namespace hollesmirn::native::ui {
namespace {

// The caret shows for 0.8 s of each 1.2 s of its clock, and throughout while the clock is
// below zero (just after a key).
TEST(CaretBlink, TheNextTurnOfTheCaret) {
  struct Case {
    double clock;
    double turn_in;
  };
  const Case cases[] = {
      {-0.3, 1.1}, {0.0, 0.8}, {0.5, 0.3}, {0.8, 0.4}, {1.0, 0.2}, {1.3, 0.7}, {12.9, 0.3},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(seconds_to_caret_turn(c.clock), c.turn_in, 1e-9) << c.clock;
  }
}

}  // namespace
}  // namespace hollesmirn::native::ui
