/*
 * Checks that the window input adapter turns SDL events into each frame's input.
 * translate_window_event records an event and returns whether a repaint is wanted.
 * take_frame_input hands over the gathered events along with state that outlives a frame: pointer
 * position, focus and hovered files. Positions are in points. The screen rect is the physical size
 * given to take_frame_input divided by the context's scale. The first finger of a touch drives the
 * pointer as if it were a mouse.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "test_support.hpp"
#include "window_input/input/window_input_adapter.hpp"

namespace hollesmirn::window_input {
namespace {

using testing::button_event;
using testing::make_adapter;
using testing::motion_event;
using testing::window_event;

// The frame's vertical wheel movement in points (lines converted), positive = up.
float scroll_delta_y_points(const FrameInput& input) {
  // Line steps are turned into points with kPointsPerWheelLine, so events in both units add up on
  // one scale. For example, +1 line and then −1 line sum to 0.
  float total = 0.0F;
  for (const InputEvent& event : input.events) {
    if (const auto* wheel = std::get_if<WheelEvent>(&event)) {
      total +=
          wheel->unit == WheelUnit::Lines ? wheel->delta.y * kPointsPerWheelLine : wheel->delta.y;
    }
  }
  return total;
}

// Scale 3: 3 physical pixels per point; SDL coordinates are points.
WindowContext scaled_context() {
  // Every other field keeps its default; only the scale and the window size in points are set.
  WindowContext context;
  context.scale_factor = 3.0F;
  context.window_size = {400, 300};
  return context;
}

TEST(WindowEventTranslation, PointerPositionsAreInPoints) {
  auto adapter = make_adapter();
  // SDL (100, 50) is physical (300, 150).
  (void)adapter.translate_window_event(motion_event(100, 50), scaled_context());
  // The physical size 600×450 divided by scale 3 gives the 200×150 point rect. The pointer keeps
  // SDL's (100, 50) unchanged, because SDL already reports points.
  const FrameInput input = adapter.take_frame_input({600, 450}, scaled_context());
  ASSERT_EQ(input.events.size(), 1U);
  EXPECT_EQ(std::get<PointerMovedEvent>(input.events[0]).position, (Vec2{100, 50}));
  EXPECT_EQ(input.screen_rect, (Rect{{0, 0}, {200, 150}}));
}

TEST(WindowEventTranslation, ButtonsNeedAPointerInsideAndAKnownButton) {
  auto adapter = make_adapter();
  const WindowContext context;
  // Before any motion: nothing, but a repaint.
  EXPECT_EQ(adapter.translate_window_event(button_event(true, SDL_BUTTON_LEFT), context),
            (TranslationResult{true}));
  (void)adapter.translate_window_event(motion_event(10, 20), context);
  (void)adapter.translate_window_event(button_event(true, SDL_BUTTON_RIGHT), context);
  (void)adapter.translate_window_event(button_event(true, SDL_BUTTON_X2), context);
  // A sixth button gives nothing yet still asks for a frame.
  EXPECT_TRUE(adapter.translate_window_event(button_event(true, 6), context).repaint);
  (void)adapter.translate_window_event(window_event(SDL_WINDOWEVENT_LEAVE), context);
  (void)adapter.translate_window_event(button_event(false, SDL_BUTTON_RIGHT), context);

  const FrameInput input = adapter.take_frame_input({100, 100}, context);
  // The four events are motion, right press, X2 press and pointer gone. The left press before any
  // motion adds nothing, and neither does button 6. The right release after the leave is dropped
  // because the pointer is no longer inside.
  ASSERT_EQ(input.events.size(), 4U);
  const auto& right = std::get<PointerButtonEvent>(input.events[1]);
  EXPECT_EQ(right.button, PointerButton::Secondary);
  EXPECT_EQ(right.position, (Vec2{10, 20}));
  EXPECT_TRUE(right.pressed);
  EXPECT_EQ(std::get<PointerButtonEvent>(input.events[2]).button, PointerButton::Extra2);
  EXPECT_TRUE(std::holds_alternative<PointerGoneEvent>(input.events[3]));
  // Leaving the window clears the position that later frames report, not only this frame's events.
  EXPECT_FALSE(input.pointer_position.has_value());
}

TEST(WindowEventTranslation, WheelIsInLinesWithModifiers) {
  auto adapter = make_adapter();
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.preciseY = 1.0F;
  wheel.wheel.y = 1;
  (void)adapter.translate_window_event(
      testing::key_event(true, SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL), {});
  (void)adapter.translate_window_event(wheel, scaled_context());
  // With the flipped direction the same +1 step comes out negated as (0, −1). Together with the
  // first event, the frame's sum is 0.
  wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  (void)adapter.translate_window_event(wheel, scaled_context());
  const FrameInput input = adapter.take_frame_input({1, 1}, {});
  ASSERT_EQ(input.events.size(), 2U);
  const auto& first = std::get<WheelEvent>(input.events[0]);
  EXPECT_EQ(first.unit, WheelUnit::Lines);
  EXPECT_EQ(first.delta, (Vec2{0, 1}));
  EXPECT_TRUE(first.modifiers.ctrl);
  EXPECT_EQ(std::get<WheelEvent>(input.events[1]).delta, (Vec2{0, -1}));
  EXPECT_FLOAT_EQ(scroll_delta_y_points(input), 0.0F);
}

TEST(WindowEventTranslation, FocusIsKeptAcrossFrames) {
  auto adapter = make_adapter();
  (void)adapter.translate_window_event(window_event(SDL_WINDOWEVENT_FOCUS_GAINED), {});
  FrameInput first = adapter.take_frame_input({1, 1}, {});
  ASSERT_EQ(first.events.size(), 1U);
  EXPECT_TRUE(std::get<WindowFocusedEvent>(first.events[0]).focused);
  EXPECT_TRUE(first.focused);
  FrameInput second = adapter.take_frame_input({1, 1}, {});
  EXPECT_TRUE(second.events.empty());
  EXPECT_TRUE(second.focused);
}

TEST(WindowEventTranslation, DropClearsHoverAndListsEachFile) {
  auto adapter = make_adapter();
  // A hover adds one entry that take_frame_input does not consume. It repeats each frame until a
  // drop or a cancel.
  adapter.file_hovered({});
  EXPECT_EQ(adapter.take_frame_input({1, 1}, {}).hovered_files.size(), 1U);
  // The hover stays until cancelled or dropped.
  EXPECT_EQ(adapter.take_frame_input({1, 1}, {}).hovered_files.size(), 1U);
  std::string first = "/tmp/a b.txt";
  std::string second = "/tmp/c.txt";
  for (std::string* path : {&first, &second}) {
    SDL_Event drop{};
    drop.type = SDL_DROPFILE;
    // The event points at the test's own strings, which live past each translate call. The path
    // with a space must come back verbatim.
    drop.drop.file = path->data();
    EXPECT_TRUE(adapter.translate_window_event(drop, {}).repaint);
  }
  FrameInput input = adapter.take_frame_input({1, 1}, {});
  // A drop ends the hover. The dropped list is handed over once and is empty in the following
  // frame.
  EXPECT_TRUE(input.hovered_files.empty());
  ASSERT_EQ(input.dropped_files.size(), 2U);
  EXPECT_EQ(input.dropped_files[0].path, "/tmp/a b.txt");
  EXPECT_TRUE(adapter.take_frame_input({1, 1}, {}).dropped_files.empty());

  adapter.file_hovered({});
  adapter.file_hover_cancelled();
  EXPECT_TRUE(adapter.take_frame_input({1, 1}, {}).hovered_files.empty());
}

TEST(WindowEventTranslation, InputMethodPreEditGivesNothing) {
  auto adapter = make_adapter();
  SDL_Event editing{};
  editing.type = SDL_TEXTEDITING;
  SDL_strlcpy(editing.edit.text, "ni", sizeof(editing.edit.text));
  // Pre-edit text from an input method still asks for a repaint, but it adds no event to the
  // frame.
  EXPECT_EQ(adapter.translate_window_event(editing, {}), (TranslationResult{true}));
  EXPECT_TRUE(adapter.take_frame_input({1, 1}, {}).events.empty());
}

TEST(WindowEventTranslation, WindowChangesAskForAFrame) {
  auto adapter = make_adapter();
  EXPECT_EQ(adapter.translate_window_event(window_event(SDL_WINDOWEVENT_RESIZED), {}),
            (TranslationResult{true}));
}

TEST(WindowEventTranslation, MinimisedWindowHasNoScreenRect) {
  auto adapter = make_adapter();
  // A 0×0 physical size, as when minimised, gives no screen rect at all rather than an empty one.
  EXPECT_FALSE(adapter.take_frame_input({0, 0}, {}).screen_rect.has_value());
}

// All fingers share touchId 7, and x and y are fractions of the window size.
SDL_Event finger(std::uint32_t type, SDL_FingerID id, float x, float y) {
  SDL_Event event{};
  event.type = type;
  event.tfinger.touchId = 7;
  event.tfinger.fingerId = id;
  event.tfinger.x = x;
  event.tfinger.y = y;
  return event;
}

TEST(WindowEventTranslation, FirstTouchDrivesThePointer) {
  auto adapter = make_adapter();
  WindowContext context;
  context.window_size = {200, 100};
  (void)adapter.translate_window_event(finger(SDL_FINGERDOWN, 1, 0.5F, 0.5F), context);
  (void)adapter.translate_window_event(finger(SDL_FINGERDOWN, 2, 0.1F, 0.1F), context);
  (void)adapter.translate_window_event(finger(SDL_FINGERUP, 1, 0.5F, 0.5F), context);
  (void)adapter.translate_window_event(finger(SDL_FINGERMOTION, 2, 0.2F, 0.2F), context);
  (void)adapter.translate_window_event(finger(SDL_FINGERDOWN, 3, 0.25F, 0.5F), context);
  const FrameInput input = adapter.take_frame_input({200, 100}, context);

  std::vector<std::size_t> kinds;
  for (const InputEvent& event : input.events) {
    kinds.push_back(event.index());
  }
  // touch, moved, button | touch | touch, button up, gone | touch, moved (no driver now) |
  // touch, moved, button
  const std::vector<std::size_t> expected = {10, 5, 6, 10, 10, 6, 7, 10, 5, 10, 5, 6};
  EXPECT_EQ(kinds, expected);
  EXPECT_EQ(std::get<PointerMovedEvent>(input.events[1]).position, (Vec2{100, 50}));
  EXPECT_EQ(std::get<TouchEvent>(input.events[0]).device_id,
            std::get<TouchEvent>(input.events[3]).device_id);
  // Finger 3 at (0.25, 0.5) in a 200×100 window gives (50, 50). That move is event 10, after the
  // twelve-event sequence's first ten.
  EXPECT_EQ(std::get<PointerMovedEvent>(input.events[10]).position, (Vec2{50, 50}));
}

}  // namespace
}  // namespace hollesmirn::window_input
