/*
 * Drives apply_platform_output against a surface that records each call it receives as a short
 * string, so each test compares the exact calls one frame's output produced. The adapter, built
 * over a scripted clipboard holding "old", keeps state between frames: whether the pointer is
 * inside the window, the cursor last set and the last input-method area. The order of apply calls
 * and pointer events within a test therefore matters. take() empties the record after each check,
 * so each expectation covers only the calls made since the previous one.
 */
#include "window_input/loop/platform_output_apply.hpp"

#include <gtest/gtest.h>

#include "base/log/log_sink.hpp"
#include "test_support.hpp"

namespace hollesmirn::window_input {
namespace {

// The CSS `cursor` keywords of the shapes these tests set.
std::string css_cursor_name(CursorShape shape) {
  // Only Text and ResizeHorizontal get keywords; any other shape is named by its number, so an
  // unexpected call still shows which shape it was.
  switch (shape) {
    case CursorShape::Text:
      return "text";
    case CursorShape::ResizeHorizontal:
      return "ew-resize";
    default:
      return "shape " + std::to_string(static_cast<int>(shape));
  }
}

class RecordingSurface final : public WindowSurface {
 public:
  void set_cursor_visible(bool visible) override { calls.push_back(visible ? "show" : "hide"); }
  void set_cursor(CursorShape shape) override {
    calls.push_back("cursor " + css_cursor_name(shape));
  }
  void set_ime_allowed(bool allowed) override { calls.push_back(allowed ? "ime on" : "ime off"); }
  void set_ime_area(const Rect& area) override {
    calls.push_back("ime area " + std::to_string(static_cast<int>(area.min.x)));
  }
  // Always fails, so the tests exercise the warning for a failed launch; the url is still recorded
  // first.
  Expected<void, std::string> open_url(std::string_view url) override {
    calls.push_back("open " + std::string(url));
    return unexpected(std::string("no browser"));
  }
  // Returns the calls so far and leaves the list empty, so two checks never see the same call.
  std::vector<std::string> take() { return std::exchange(calls, {}); }
  std::vector<std::string> calls;
};

class PlatformOutputTest : public ::testing::Test {
 protected:
  void apply(const PlatformOutput& output, bool had_input = false) {
    apply_platform_output(adapter_, surface_, output, had_input);
  }
  // A motion event at (3, 3) puts the pointer inside the window; the translated result is dropped
  // because only the adapter's state matters here.
  void pointer_inside() { (void)adapter_.translate_window_event(testing::motion_event(3, 3), {}); }
  WindowInputAdapter adapter_ = testing::make_adapter("old");
  RecordingSurface surface_;
};

TEST_F(PlatformOutputTest, CursorIsSetOnceAndAgainAfterThePointerReturns) {
  pointer_inside();
  PlatformOutput output;
  output.cursor = CursorShape::Text;
  apply(output);
  apply(output);
  EXPECT_EQ(surface_.take(), (std::vector<std::string>{"show", "cursor text"}));

  // None is expected to hide the pointer rather than set a shape.
  output.cursor = CursorShape::None;
  apply(output);
  EXPECT_EQ(surface_.take(), (std::vector<std::string>{"hide"}));

  (void)adapter_.translate_window_event(testing::window_event(SDL_WINDOWEVENT_LEAVE), {});
  // With the pointer gone after the leave event, nothing is sent; once it returns, show and the
  // shape are both sent again.
  output.cursor = CursorShape::ResizeHorizontal;
  apply(output);
  EXPECT_TRUE(surface_.take().empty());
  pointer_inside();
  apply(output);
  EXPECT_EQ(surface_.take(), (std::vector<std::string>{"show", "cursor ew-resize"}));
}

TEST_F(PlatformOutputTest, CopiedTextGoesToTheClipboardOnlyWhenNotEmpty) {
  PlatformOutput output;
  // An output with no copied text leaves the scripted clipboard at "old".
  apply(output);
  EXPECT_EQ(adapter_.clipboard().get(), "old");
  output.copied_text = "new";
  apply(output);
  EXPECT_EQ(adapter_.clipboard().get(), "new");
}

TEST_F(PlatformOutputTest, FailedBrowserLaunchIsOneWarning) {
  log::CaptureSink capture;
  PlatformOutput output;
  output.open_url = "https://example.org/";
  apply(output);
  EXPECT_EQ(surface_.take(), (std::vector<std::string>{"open https://example.org/"}));
  const auto warnings = capture.with_message("Failed to open url");
  ASSERT_EQ(warnings.size(), 1U);
  // The error field holds the surface's message as a quoted string.
  EXPECT_EQ(*warnings[0].field("error"), "\"no browser\"");
}

TEST_F(PlatformOutputTest, InputMethodAllowanceAndArea) {
  PlatformOutput editing;
  editing.ime_rect = Rect{{10, 20}, {11, 36}};
  apply(editing);
  EXPECT_EQ(surface_.take(), (std::vector<std::string>{"ime on", "ime area 10"}));
  apply(editing);  // idle frame, same area
  EXPECT_TRUE(surface_.take().empty());
  apply(editing, true);  // a frame with input sends it again
  EXPECT_EQ(surface_.take(), (std::vector<std::string>{"ime area 10"}));
  // An output without an ime rect turns the input method off and clears the stored area.
  apply(PlatformOutput{});
  EXPECT_EQ(surface_.take(), (std::vector<std::string>{"ime off"}));
  EXPECT_FALSE(adapter_.last_ime_area.has_value());
}

}  // namespace
}  // namespace hollesmirn::window_input
