#include "imgui_feed.hpp"

#include <gtest/gtest.h>

namespace hollesmirn::window_input {
namespace {

class ImGuiFeedTest : public ::testing::Test {
 protected:
  ImGuiFeedTest() : context_(ImGui::CreateContext()) { install_key_map(ImGui::GetIO()); }
  ~ImGuiFeedTest() override { ImGui::DestroyContext(context_); }
  ImGuiFeedTest(const ImGuiFeedTest&) = delete;
  ImGuiFeedTest& operator=(const ImGuiFeedTest&) = delete;

  static KeyEvent key(Key k, bool pressed) { return KeyEvent{k, k, pressed, false, {}, {}, {}}; }
  static PointerButtonEvent button(bool pressed) {
    return PointerButtonEvent{{5, 6}, PointerButton::primary, pressed, {}};
  }
  void feed(std::vector<InputEvent> events, Modifiers modifiers = {}) {
    FrameInput input;
    input.events = std::move(events);
    input.modifiers = modifiers;
    feed_.feed(input, ImGui::GetIO());
  }
  static bool down(Key k) { return ImGui::GetIO().KeysDown[static_cast<int>(k)]; }

  ImGuiContext* context_;
  ImGuiFeed feed_;
};

TEST_F(ImGuiFeedTest, TapWithinOneFrameIsReleasedInTheNext) {
  feed({key(Key::Enter, true), key(Key::Enter, false), button(true), button(false)});
  EXPECT_TRUE(down(Key::Enter));
  EXPECT_TRUE(ImGui::GetIO().MouseDown[0]);
  EXPECT_EQ(ImGui::GetIO().MousePos.x, 5.0F);
  feed({});
  EXPECT_FALSE(down(Key::Enter));
  EXPECT_FALSE(ImGui::GetIO().MouseDown[0]);
  EXPECT_EQ(feed_.pending_changes(), 0U);
}

TEST_F(ImGuiFeedTest, TwoTapsInOneFrameTakeFourFrames) {
  feed({key(Key::A, true), key(Key::A, false), key(Key::A, true), key(Key::A, false),
        key(Key::B, true)});
  std::vector<bool> states = {down(Key::A)};
  EXPECT_TRUE(down(Key::B));  // other keys are not held back
  for (int frame = 0; frame < 4; ++frame) {
    feed({});
    states.push_back(down(Key::A));
  }
  EXPECT_EQ(states, (std::vector<bool>{true, false, true, false, false}));
}

TEST_F(ImGuiFeedTest, ClipboardEventsBecomeBareControlShortcuts) {
  const Modifiers held{false, true, true, false, true};  // Ctrl+Shift
  feed({PasteEvent{"hello"}}, held);
  ImGuiIO& io = ImGui::GetIO();
  EXPECT_TRUE(down(Key::V));
  EXPECT_TRUE(io.KeyCtrl);
  EXPECT_FALSE(io.KeyShift);
  ASSERT_TRUE(feed_.paste_text().has_value());
  EXPECT_EQ(*feed_.paste_text(), "hello");
  feed({}, held);
  EXPECT_FALSE(down(Key::V));
  EXPECT_TRUE(io.KeyShift);
  EXPECT_FALSE(feed_.paste_text().has_value());

  feed({CopyEvent{}});
  EXPECT_TRUE(down(Key::C));
  EXPECT_TRUE(io.KeyCtrl);
}

TEST_F(ImGuiFeedTest, TextWheelAndPointerGone) {
  feed({TextEvent{"é"}, WheelEvent{WheelUnit::lines, {0, 2}, {}},
        WheelEvent{WheelUnit::points, {0, kPointsPerWheelLine}, {}}, PointerGoneEvent{}});
  ImGuiIO& io = ImGui::GetIO();
  ASSERT_EQ(io.InputQueueCharacters.Size, 1);
  EXPECT_EQ(io.InputQueueCharacters[0], 0xE9);
  EXPECT_FLOAT_EQ(io.MouseWheel, 3.0F);
  EXPECT_LT(io.MousePos.x, -1e30F);
}

}  // namespace
}  // namespace hollesmirn::window_input
