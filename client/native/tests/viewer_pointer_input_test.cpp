// Pointer buttons, position and wheel as RFB pointer events.

#include <gtest/gtest.h>

#include <vector>

#include "native/viewer/pointer_input.hpp"
#include "viewer_test_session.hpp"

namespace hollesmirn::native {
namespace {

namespace wi = window_input;
using testing::pointer;
using Events = std::vector<core::rfb::RfbInputEvent>;

// 1920x1080 drawn at 960x540 points from (0, 0).
PointerContext hovering(bool hovered = true, bool dragged = false) {
  // The mapper doubles both coordinates, so (480, 270) in points becomes remote pixel (960, 540).
  return {hovered, dragged, [](Vec2 at) -> std::optional<RemotePoint> {
            return map_to_image(at, {0, 0}, {960, 540}, 1920, 1080);
          }};
}

// A frame that holds only a pointer position, with no events and no buttons held.
wi::FrameInput at(Vec2 position) {
  wi::FrameInput input;
  input.pointer_position = position;
  return input;
}

// The last member is left value-initialised.
wi::PointerButtonEvent button(Vec2 position, wi::PointerButton which, bool pressed) {
  return {position, which, pressed, {}};
}

// Holds the state that handle_pointer carries from one frame to the next: the sent button mask,
// the unsent wheel remainder and the last point sent. A small capacity makes the queue overflow on
// purpose.
struct Viewer {
  explicit Viewer(std::size_t capacity = core::rfb::kInputQueueCapacity) : test(capacity) {}
  testing::TestSession test;
  RemoteInput remote{test.session};
  std::uint8_t last_buttons = 0;
  float wheel_remainder = 0;
  std::optional<RemotePoint> last_point;

  // Because events() drains the queue, the result holds only what this one frame sent.
  Events frame(const wi::FrameInput& input, const PointerContext& context = hovering()) {
    handle_pointer(input, context, last_buttons, wheel_remainder, last_point, remote);
    return test.events();
  }
};

TEST(ViewerPointerInput, HoverSendsThePositionWhenItMovesOrTheButtonsChange) {
  Viewer viewer;
  EXPECT_EQ(viewer.frame(at({480, 270})), (Events{pointer(960, 540, 0)}));
  EXPECT_TRUE(viewer.frame(at({480, 270})).empty());     // standing still
  // 480.2 points map to 960.4, which is still remote pixel 960, so no move is sent.
  EXPECT_TRUE(viewer.frame(at({480.2F, 270})).empty());  // within the same remote pixel
  EXPECT_EQ(viewer.frame(at({481, 270})), (Events{pointer(962, 540, 0)}));

  wi::FrameInput held = at({10, 10});
  held.events.emplace_back(button({10, 10}, wi::PointerButton::Primary, true));
  held.buttons_down[static_cast<int>(wi::PointerButton::Primary)] = true;
  // The press at the new position goes out as a single event with mask 1; there is no separate
  // move before it.
  EXPECT_EQ(viewer.frame(held), (Events{pointer(20, 20, 1)}));
  held.events.clear();
  // With the same position and the same buttons held, nothing is sent.
  EXPECT_TRUE(viewer.frame(held).empty());
  held.pointer_position = Vec2{11, 10};
  EXPECT_EQ(viewer.frame(held), (Events{pointer(22, 20, 1)}));  // a drag moves

  wi::FrameInput released = at({11, 10});
  released.events.emplace_back(button({11, 10}, wi::PointerButton::Primary, false));
  // No button is in buttons_down any more, so the release sends mask 0 at the last point.
  EXPECT_EQ(viewer.frame(released), (Events{pointer(22, 20, 0)}));
  EXPECT_EQ(viewer.last_buttons, 0);
}

TEST(ViewerPointerInput, APositionTheQueueDroppedIsSentAgain) {
  Viewer viewer(1);
  wi::FrameInput input = at({20, 20});
  input.events.emplace_back(button({10, 10}, wi::PointerButton::Primary, true));
  input.buttons_down[static_cast<int>(wi::PointerButton::Primary)] = true;
  // The press at (10, 10) maps to (20, 20) and fills the one slot. The later move to the frame
  // position (20, 20), that is (40, 40), is dropped.
  EXPECT_EQ(viewer.frame(input), (Events{pointer(20, 20, 1)}));  // the move found no room
  EXPECT_EQ(viewer.test.dropped(), 1U);
  input.events.clear();
  // The dropped point was never recorded as sent, so the next frame sends it again, and the frame
  // after that sends nothing.
  EXPECT_EQ(viewer.frame(input), (Events{pointer(40, 40, 1)}));
  EXPECT_TRUE(viewer.frame(input).empty());
}

TEST(ViewerPointerInput, ClickWithinOneFrameArrivesAsPressThenRelease) {
  Viewer viewer;
  wi::FrameInput input = at({100, 50});
  input.events.emplace_back(button({100, 50}, wi::PointerButton::Secondary, true));
  input.events.emplace_back(button({100, 50}, wi::PointerButton::Secondary, false));
  input.events.emplace_back(button({101, 50}, wi::PointerButton::Middle, true));
  input.events.emplace_back(button({101, 50}, wi::PointerButton::Middle, false));
  // Secondary is mask 4 and Middle is mask 2, each pressed and then released at its own event's
  // position. The last event moves back to the frame position (100, 50), which maps to (200, 100).
  EXPECT_EQ(viewer.frame(input),
            (Events{pointer(200, 100, 4), pointer(200, 100, 0), pointer(202, 100, 2),
                    pointer(202, 100, 0), pointer(200, 100, 0)}));
}

TEST(ViewerPointerInput, NoPositionOrNotOverTheViewerSendsNothing) {
  Viewer viewer;
  // A non-zero remainder shows that frames which send nothing neither use up nor reset it.
  viewer.wheel_remainder = 30;
  wi::FrameInput input;
  input.events.emplace_back(button({1, 1}, wi::PointerButton::Primary, true));
  // A press without a pointer position is ignored.
  EXPECT_TRUE(viewer.frame(input).empty());
  EXPECT_TRUE(viewer.frame(at({1, 1}), hovering(false)).empty());
  EXPECT_EQ(viewer.wheel_remainder, 30);

  // A drag that began on the viewer goes on outside it, clamped to the edge.
  wi::FrameInput dragging = at({-40, 600});
  dragging.buttons_down[static_cast<int>(wi::PointerButton::Primary)] = true;
  viewer.last_buttons = 1;
  // (-40, 600) maps to (-80, 1200), which lies outside the 1920 x 1080 image and is clamped to (0,
  // 1079) while the drag keeps mask 1.
  EXPECT_EQ(viewer.frame(dragging, hovering(false, true)), (Events{pointer(0, 1079, 1)}));
  EXPECT_EQ(viewer.wheel_remainder, 30);  // no wheel outside the viewer

  // The drag leaves the window and the button goes up out there: released where last seen.
  wi::FrameInput gone;
  gone.events.emplace_back(wi::PointerGoneEvent{});
  gone.buttons_down[static_cast<int>(wi::PointerButton::Primary)] = true;
  // While the button is still held after the pointer is gone, nothing is sent.
  EXPECT_TRUE(viewer.frame(gone, hovering(false, true)).empty());
  gone.buttons_down = {};
  // When the button comes up, the release goes to the last point sent, (0, 1079).
  EXPECT_EQ(viewer.frame(gone, hovering(false, true)), (Events{pointer(0, 1079, 0)}));
  EXPECT_EQ(viewer.last_buttons, 0);
  // The drag is over and the viewer is not hovered, so nothing more is sent.
  EXPECT_TRUE(viewer.frame(gone, hovering(false, false)).empty());
}

TEST(ViewerPointerInput, WheelStepsCarryTheRemainder) {
  struct Case {
    float remainder;
    wi::WheelEvent wheel;
    int up_steps;
    int down_steps;
    float remainder_after;
  };
  // Positive dy steps up (mask 8) and negative dy steps down (mask 16). The point cases fit 14
  // points per step and at most 8 steps a frame: 40 gives 2 steps and 12 left over. -200 gives 8
  // steps with -88 carried, and -88 then gives 6 steps and leaves -4.
  const Case cases[] = {
      {0, {wi::WheelUnit::Points, {0, 40}, {}}, 2, 0, 12},
      {12, {wi::WheelUnit::Points, {0, 0}, {}}, 0, 0, 12},
      {0, {wi::WheelUnit::Points, {0, -200}, {}}, 0, 8, -88},
      {-88, {wi::WheelUnit::Points, {0, 0}, {}}, 0, 6, -4},
      {0, {wi::WheelUnit::Lines, {0, 1}, {}}, 1, 0, 0},  // one notch, one step
      {0, {wi::WheelUnit::Lines, {0, -3}, {}}, 0, 3, 0},
      {0, {wi::WheelUnit::Lines, {5, 0}, {}}, 0, 0, 0},  // horizontal: not forwarded
  };
  for (const Case& c : cases) {
    Viewer viewer;
    viewer.wheel_remainder = c.remainder;
    wi::FrameInput input = at({480, 270});
    input.events.emplace_back(c.wheel);
    const Events events = viewer.frame(input);
    // A fresh Viewer has no last point, so every case first sends the position.
    Events expected{pointer(960, 540, 0)};
    for (int i = 0; i < c.up_steps; ++i) {
      expected.push_back(pointer(960, 540, 8));
      expected.push_back(pointer(960, 540, 0));
    }
    for (int i = 0; i < c.down_steps; ++i) {
      expected.push_back(pointer(960, 540, 16));
      expected.push_back(pointer(960, 540, 0));
    }
    EXPECT_EQ(events, expected) << "remainder " << c.remainder << " dy " << c.wheel.delta.y;
    EXPECT_FLOAT_EQ(viewer.wheel_remainder, c.remainder_after);
  }
}

TEST(ViewerPointerInput, WheelStepKeepsHeldButtons) {
  Viewer viewer;
  viewer.last_buttons = 1;
  wi::FrameInput input = at({0, 0});
  input.buttons_down[static_cast<int>(wi::PointerButton::Primary)] = true;
  input.events.emplace_back(wi::WheelEvent{wi::WheelUnit::Lines, {0, 1}, {}});
  // The step ORs wheel-up (8) into the held mask 1, giving 9, then goes back to 1.
  EXPECT_EQ(viewer.frame(input), (Events{pointer(0, 0, 1), pointer(0, 0, 9), pointer(0, 0, 1)}));
}

TEST(ViewerPointerInput, FullQueueDropsAndCountsWithoutRollback) {
  Viewer viewer(1);
  wi::FrameInput input = at({10, 10});
  input.events.emplace_back(button({10, 10}, wi::PointerButton::Primary, true));
  input.buttons_down[static_cast<int>(wi::PointerButton::Primary)] = true;
  input.events.emplace_back(wi::WheelEvent{wi::WheelUnit::Lines, {0, 1}, {}});
  EXPECT_EQ(viewer.frame(input), (Events{pointer(20, 20, 1)}));
  // The press takes the only slot, and the wheel step's press and release are both dropped.
  EXPECT_EQ(viewer.test.dropped(), 2U);  // both wheel events; the position was already sent
  // The mask the dropped events would have sent is not taken back; it stays 1.
  EXPECT_EQ(viewer.last_buttons, 1);
}

}  // namespace
}  // namespace hollesmirn::native
