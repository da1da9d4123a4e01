// The runner's frame rule: the periodic frame, the quiet interval of an idle window, what a
// wake from another thread changes, and that a frame run for a wake with nothing new to show
// is not drawn.

#include "window_input/loop/frame_schedule.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "toolkit_context.hpp"
#include "window_input/render/draw_signature.hpp"

namespace hollesmirn::window_input {
namespace {

using std::chrono::milliseconds;
using Clock = FrameSchedule::Clock;

class FrameScheduleTest : public ::testing::Test {
 protected:
  // A frame begins `after` the last one began.
  void start_frame(milliseconds after) {
    now_ += after;
    ASSERT_TRUE(schedule_.due(now_));
    schedule_.frame_started(now_);
  }

  // The time after `now_` at which the next frame is due, found the way the loop waits.
  milliseconds due_in() const {
    const milliseconds wait = schedule_.wait_limit(now_);
    EXPECT_TRUE(schedule_.due(now_ + wait));
    if (wait > milliseconds(0)) {
      EXPECT_FALSE(schedule_.due(now_ + wait - milliseconds(1)));
    }
    return wait;
  }

  FrameSchedule schedule_;
  Clock::time_point now_ = Clock::time_point() + std::chrono::hours(1);
};

TEST_F(FrameScheduleTest, WithoutWakeOrInputFramesComeEvery33Milliseconds) {
  EXPECT_EQ(due_in(), milliseconds(0));  // the first frame
  start_frame(milliseconds(0));
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_EQ(due_in(), milliseconds(33));
    start_frame(milliseconds(33));
  }
  now_ += milliseconds(10);
  EXPECT_EQ(due_in(), milliseconds(23));
  now_ += milliseconds(40);  // a late frame is due at once, and the tick counts from it
  EXPECT_EQ(due_in(), milliseconds(0));
  start_frame(milliseconds(0));
  EXPECT_EQ(due_in(), milliseconds(33));
}

TEST_F(FrameScheduleTest, AWakeBringsTheNextFrameAtOnceAndOnlyThatOne) {
  start_frame(milliseconds(0));
  now_ += milliseconds(12);
  schedule_.wake();
  schedule_.wake();  // wakes before the frame make one frame
  EXPECT_EQ(due_in(), milliseconds(0));
  start_frame(milliseconds(0));
  EXPECT_EQ(due_in(), milliseconds(33));  // then the tick again, from the woken frame

  // Right after a frame, a stream of wakes runs frames no closer than the wake gap.
  now_ += milliseconds(1);
  schedule_.wake();
  EXPECT_EQ(due_in(), milliseconds(7));
  start_frame(milliseconds(7));
  // Input is never held back by the gap.
  now_ += milliseconds(1);
  schedule_.ask();
  EXPECT_EQ(due_in(), milliseconds(0));
  start_frame(milliseconds(0));
  // What is asked during a frame is served by the next one.
  schedule_.wake();
  EXPECT_EQ(due_in(), FrameSchedule::kWakeGap);
}

TEST_F(FrameScheduleTest, AQuietWindowWaitsTheQuietIntervalOnceInputHasSettled) {
  schedule_.set_quiet_interval(milliseconds(1000));
  start_frame(milliseconds(0));
  // Right after the first frame (and after any input or wake) frames keep the short tick...
  int frames = 0;
  while (due_in() == milliseconds(33)) {
    start_frame(milliseconds(33));
    ++frames;
  }
  EXPECT_EQ(frames, 8);  // ...for a quarter of a second
  EXPECT_EQ(due_in(), milliseconds(1000));
  start_frame(milliseconds(1000));
  EXPECT_EQ(due_in(), milliseconds(1000));

  now_ += milliseconds(300);
  schedule_.ask();  // a key press
  start_frame(milliseconds(0));
  EXPECT_EQ(due_in(), milliseconds(33));
  now_ += milliseconds(5);
  schedule_.wake();  // a background result
  EXPECT_EQ(due_in(), milliseconds(3));

  // Something that moves by itself keeps the tick whatever came last.
  schedule_.set_quiet_interval(FrameSchedule::kInterval);
  start_frame(milliseconds(3));
  for (int frame = 0; frame < 20; ++frame) start_frame(due_in());
  EXPECT_EQ(due_in(), milliseconds(33));
}

TEST_F(FrameScheduleTest, AWokenFrameWithNothingNewIsNotDrawn) {
  testing::ToolkitContext toolkit;
  DrawSignature signature;
  const auto frame_changed = [&] {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(200, 80));
    ImGui::Begin("Idle");
    ImGui::TextUnformatted("connected");
    ImGui::End();
    ImGui::Render();
    return signature.changed(*ImGui::GetDrawData(), {640, 480, 0}, FrameImages{});
  };
  start_frame(milliseconds(0));
  ASSERT_TRUE(frame_changed());
  start_frame(milliseconds(33));
  ASSERT_TRUE(frame_changed());  // a new window shows from its second frame on
  start_frame(milliseconds(33));
  EXPECT_FALSE(frame_changed());  // idle: not drawn
  now_ += milliseconds(20);
  schedule_.wake();
  start_frame(milliseconds(0));
  EXPECT_FALSE(frame_changed());  // woken, but the picture is the same: still not drawn
}

}  // namespace
}  // namespace hollesmirn::window_input
