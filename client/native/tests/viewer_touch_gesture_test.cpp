// Two-finger pan and pinch over the viewer.

#include <gtest/gtest.h>

#include "native/viewer/touch_gesture.hpp"

namespace hollesmirn::native {
namespace {

namespace wi = window_input;

wi::TouchEvent touch(std::uint64_t id, wi::TouchPhase phase, wi::Vec2 position) {
  return {7, id, phase, position, std::nullopt};
}

wi::FrameInput frame(std::vector<wi::InputEvent> events) {
  wi::FrameInput input;
  input.events = std::move(events);
  return input;
}

TEST(ViewerTouchGesture, TwoFingersPanAndPinch) {
  TouchGesture gesture;
  EXPECT_FALSE(gesture.update(frame({touch(1, wi::TouchPhase::Start, {100, 100})})).active);
  auto motion = gesture.update(frame({touch(2, wi::TouchPhase::Start, {200, 100})}));
  EXPECT_TRUE(motion.active);
  EXPECT_EQ(motion.translation, (wi::Vec2{}));  // the second finger only just landed

  // Both move right by 10: pan only.
  motion = gesture.update(frame(
      {touch(1, wi::TouchPhase::Move, {110, 100}), touch(2, wi::TouchPhase::Move, {210, 100})}));
  EXPECT_EQ(motion.translation, (wi::Vec2{10, 0}));
  EXPECT_FLOAT_EQ(motion.pinch, 1.0F);

  // Spread apart to twice the distance around the same centre: pinch 2, no pan.
  motion = gesture.update(frame(
      {touch(1, wi::TouchPhase::Move, {60, 100}), touch(2, wi::TouchPhase::Move, {260, 100})}));
  EXPECT_EQ(motion.translation, (wi::Vec2{0, 0}));
  EXPECT_FLOAT_EQ(motion.pinch, 2.0F);

  // A quiet frame keeps the gesture without motion; lifting a finger ends it.
  motion = gesture.update(frame({}));
  EXPECT_TRUE(motion.active);
  EXPECT_EQ(motion.translation, (wi::Vec2{}));
  EXPECT_FALSE(gesture.update(frame({touch(2, wi::TouchPhase::End, {260, 100})})).active);
  EXPECT_FALSE(gesture.update(frame({touch(1, wi::TouchPhase::Move, {0, 0})})).active);
}

}  // namespace
}  // namespace hollesmirn::native
