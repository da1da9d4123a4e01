/*
 * Tests how ImGuiFeed hands one frame's input events to ImGui's IO. Events that would cancel out
 * inside a single frame are spread over the following frames, so ImGui sees each state it would
 * have seen from slow input: a press and its release, a click and the move away from it, or taps
 * in a row. pending_changes() counts what is still held back. The fixture drives a bare context
 * and checks io fields. TextField runs a real InputText widget to check that such bursts edit text
 * the way slow typing does.
 */
#include "window_input/input/imgui_feed.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit_context.hpp"

namespace hollesmirn::window_input {
namespace {

class ImGuiFeedTest : public ::testing::Test {
 protected:
  // CreateContext makes the new context current when no other is, so every ImGui::GetIO() in the
  // test reaches it. The destructor destroys it, so no state leaks into the next test.
  ImGuiFeedTest() : context_(ImGui::CreateContext()) { install_key_map(ImGui::GetIO()); }
  ~ImGuiFeedTest() override { ImGui::DestroyContext(context_); }
  // Copying is deleted because the destructor destroys context_, and a copy would destroy it a
  // second time.
  ImGuiFeedTest(const ImGuiFeedTest&) = delete;
  ImGuiFeedTest& operator=(const ImGuiFeedTest&) = delete;

  // The logical and physical key are the same, and no modifiers are held.
  static KeyEvent key(Key k, bool pressed) { return KeyEvent{k, k, pressed, false, {}, {}, {}}; }
  // The press is at (5, 6); the tests check MousePos.x against 5 from this position.
  static PointerButtonEvent button(bool pressed) {
    return PointerButtonEvent{{5, 6}, PointerButton::Primary, pressed, {}};
  }
  // Each call stands for one frame: it builds that frame's FrameInput and feeds it into the
  // current IO.
  void feed(std::vector<InputEvent> events, Modifiers modifiers = {}) {
    FrameInput input;
    input.events = std::move(events);
    input.modifiers = modifiers;
    feed_.feed(input, ImGui::GetIO());
  }
  // Reads ImGui's held state for k, indexed by the Key's integer value.
  static bool down(Key k) { return ImGui::GetIO().KeysDown[static_cast<int>(k)]; }

  ImGuiContext* context_;
  ImGuiFeed feed_;
};

// Enter is down in the first frame and released in the second, while the button press shows. The
// button release waits for the third frame, and after that nothing is pending.
TEST_F(ImGuiFeedTest, TapWithinOneFrameIsReleasedInTheNext) {
  feed({key(Key::Enter, true), key(Key::Enter, false)});
  EXPECT_TRUE(down(Key::Enter));
  feed({button(true), button(false)});
  EXPECT_FALSE(down(Key::Enter));
  EXPECT_TRUE(ImGui::GetIO().MouseDown[0]);
  EXPECT_EQ(ImGui::GetIO().MousePos.x, 5.0F);
  feed({});
  EXPECT_FALSE(ImGui::GetIO().MouseDown[0]);
  EXPECT_EQ(feed_.pending_changes(), 0U);
}

TEST_F(ImGuiFeedTest, ClickIsLetGoWhereItWasBeforeThePointerMovesOn) {
  // A slow frame takes a click and the move away after it at once: the release must be seen
  // over the button, or ImGui's button takes no click.
  feed({PointerMovedEvent{{5, 6}}, button(true), button(false), PointerMovedEvent{{50, 60}}});
  ImGuiIO& io = ImGui::GetIO();
  EXPECT_TRUE(io.MouseDown[0]);
  feed({});
  EXPECT_FALSE(io.MouseDown[0]);
  // One frame after the release, the pointer is still over the click; the move to 50 comes a frame
  // later.
  EXPECT_EQ(io.MousePos.x, 5.0F);
  feed({});
  EXPECT_EQ(io.MousePos.x, 50.0F);
  EXPECT_EQ(feed_.pending_changes(), 0U);
}

// A is pressed, released, pressed and released, then B is pressed. A reads true, false, true,
// false. B is first down in the fourth state (index 3), after all of A's taps are served.
TEST_F(ImGuiFeedTest, EventsKeepTheirOrderAcrossFrames) {
  feed({key(Key::A, true), key(Key::A, false), key(Key::A, true), key(Key::A, false),
        key(Key::B, true)});
  std::vector<bool> a_states = {down(Key::A)};
  std::vector<bool> b_states = {down(Key::B)};
  for (int frame = 0; frame < 4; ++frame) {
    feed({});
    a_states.push_back(down(Key::A));
    b_states.push_back(down(Key::B));
  }
  EXPECT_EQ(a_states, (std::vector<bool>{true, false, true, false, false}));
  // B is not let past A's taps.
  EXPECT_EQ(b_states, (std::vector<bool>{false, false, false, true, true}));
}

// The held Shift is hidden for the paste frame, so ImGui sees Ctrl+V alone. It shows again in the
// next frame.
TEST_F(ImGuiFeedTest, ClipboardEventsBecomeBareControlShortcuts) {
  const Modifiers held{.ctrl = true, .shift = true, .command = true};  // Ctrl+Shift
  feed({PasteEvent{}}, held);
  ImGuiIO& io = ImGui::GetIO();
  EXPECT_TRUE(down(Key::V));
  EXPECT_TRUE(io.KeyCtrl);
  EXPECT_FALSE(io.KeyShift);
  feed({}, held);
  EXPECT_FALSE(down(Key::V));
  EXPECT_TRUE(io.KeyShift);

  feed({CopyEvent{}});
  EXPECT_TRUE(down(Key::C));
  EXPECT_TRUE(io.KeyCtrl);
}

// Two lines plus one line's worth of points add up to a wheel of 3. PointerGone moves MousePos far
// below any real position, which is why the check is against -1e30.
TEST_F(ImGuiFeedTest, TextWheelAndPointerGone) {
  feed({TextEvent{"é", {}}, WheelEvent{WheelUnit::Lines, {0, 2}, {}},
        WheelEvent{WheelUnit::Points, {0, kPointsPerWheelLine}, {}}, PointerGoneEvent{}});
  ImGuiIO& io = ImGui::GetIO();
  ASSERT_EQ(io.InputQueueCharacters.Size, 1);
  EXPECT_EQ(io.InputQueueCharacters[0], 0xE9);
  EXPECT_FLOAT_EQ(io.MouseWheel, 3.0F);
  EXPECT_LT(io.MousePos.x, -1e30F);
}

// A real ImGui text field with its own context, fed bursts that arrive within one frame.
class TextField {
 public:
  // Two frames are run before any typing, so the field already holds the focus when the first
  // burst arrives.
  TextField() {
    ImGuiIO& io = ImGui::GetIO();
    install_key_map(io);
    io.DisplaySize = ImVec2(400, 300);
    io.DeltaTime = 1.0F / 60.0F;
    frame({});  // asks for the focus
    frame({});  // the field is active from here on
  }

  // Runs frames until everything held back has been handed over; returns the field's text.
  std::string type(std::vector<InputEvent> burst) {
    frame(std::move(burst));
    // The 64-frame bound ends the loop even if pending_changes() never reaches zero. One more
    // frame then runs before the buffer is read.
    for (int spare = 0; spare < 64 && feed_.pending_changes() > 0; ++spare) frame({});
    frame({});
    return std::string(buffer_.data());
  }

 private:
  // The feed comes before NewFrame, so ImGui takes this frame's events when the frame starts.
  void frame(std::vector<InputEvent> events) {
    FrameInput input;
    input.events = std::move(events);
    feed_.feed(input, ImGui::GetIO());
    ImGui::NewFrame();
    ImGui::Begin("field");
    // Focus is asked for only once; asking every frame is not needed after the field is active.
    if (first_frame_) ImGui::SetKeyboardFocusHere();
    first_frame_ = false;
    ImGui::InputText("##text", buffer_.data(), buffer_.size());
    ImGui::End();
    ImGui::Render();
  }

  testing::ToolkitContext context_;
  ImGuiFeed feed_;
  // The buffer starts zeroed, so it is an empty string of at most 63 characters.
  std::array<char, 64> buffer_{};
  bool first_frame_ = true;
};

std::vector<InputEvent> tap(Key k, Modifiers modifiers = {}) {
  return {KeyEvent{k, k, true, false, modifiers, {}, {}},
          KeyEvent{k, k, false, false, modifiers, {}, {}}};
}

// Only lowercase a to z are allowed: the key is found by its offset from Key::A. Each letter gives
// a press, its text and a release.
std::vector<InputEvent> letters(std::string_view text) {
  std::vector<InputEvent> events;
  for (const char c : text) {
    const auto k = static_cast<Key>(static_cast<int>(Key::A) + (c - 'a'));
    events.emplace_back(KeyEvent{k, k, true, false, {}, {}, {}});
    events.emplace_back(TextEvent{std::string(1, c), {}});
    events.emplace_back(KeyEvent{k, k, false, false, {}, {}, {}});
  }
  return events;
}

std::vector<InputEvent> join(std::initializer_list<std::vector<InputEvent>> parts) {
  std::vector<InputEvent> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Traced cases: "adx", Backspace, "a" gives "ada". "abcd", Home, Delete gives "bcd". "abc" with
// two Backspaces gives "a". "old", Ctrl+A, "n" replaces the selection with "n".
TEST(ImGuiFeedTextField, BurstsWithinOneFrameEditLikeSlowTyping) {
  // Ctrl is given together with command, as the key translation reports a held Ctrl.
  const Modifiers ctrl{.ctrl = true, .command = true};
  struct Case {
    const char* name;
    std::vector<InputEvent> burst;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"text, erase, text", join({letters("adx"), tap(Key::Backspace), letters("a")}), "ada"},
      {"two different keys", join({letters("abcd"), tap(Key::Home), tap(Key::Delete)}), "bcd"},
      {"same key twice", join({letters("abc"), tap(Key::Backspace), tap(Key::Backspace)}), "a"},
      {"select all, then type", join({letters("old"), tap(Key::A, ctrl), letters("n")}), "n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh context and field, so no text carries over between cases.
    TextField field;
    EXPECT_EQ(field.type(c.burst), c.expected);
  }
}

}  // namespace
}  // namespace hollesmirn::window_input
