// When the viewer holds the keyboard, and when a file paste is handed to the clipboard bridge.

#include <gtest/gtest.h>

#include "native/viewer/remote_viewer.hpp"
#include "native/viewer/viewer_panel.hpp"

namespace hollesmirn::native {
namespace {

// Each row gives viewer_keeps_focus only the named fields. The first row shows that a default
// window_focused lets a hover take focus. A press elsewhere, an active text field or
// window_focused set to false each end an earlier focus.
TEST(ViewerFocus, FocusTable) {
  struct Case {
    const char* name;
    FocusInputs inputs;
    bool expected;
  };
  const Case cases[] = {
      {"hover takes focus", {.hovered = true}, true},
      {"drag keeps focus", {.dragged = true}, true},
      {"click takes focus", {.clicked = true}, true},
      {"kept while nothing happens", {.previously_focused = true}, true},
      {"never had it", {}, false},
      {"press elsewhere takes it away",
       {.previously_focused = true, .pressed_elsewhere = true},
       false},
      {"a text field of the program wins over hover",
       {.previously_focused = true, .hovered = true, .text_field_active = true},
       false},
      {"window lost focus",
       {.previously_focused = true, .hovered = true, .window_focused = false},
       false},
  };
  // The case name goes into the failure message so that a failing row can be identified.
  for (const Case& c : cases) EXPECT_EQ(viewer_keeps_focus(c.inputs), c.expected) << c.name;
}

TEST(ViewerFocus, FilePasteNeedsFocusTransferAndBothAbilities) {
  // A file paste is asked for only when all five arguments are true. Each line below sets exactly
  // one of them to false and must get no request.
  EXPECT_TRUE(should_request_file_paste(true, true, true, true, true));
  EXPECT_FALSE(should_request_file_paste(false, true, true, true, true));
  EXPECT_FALSE(should_request_file_paste(true, false, true, true, true));
  EXPECT_FALSE(should_request_file_paste(true, true, false, true, true));
  EXPECT_FALSE(should_request_file_paste(true, true, true, false, true));
  EXPECT_FALSE(should_request_file_paste(true, true, true, true, false));
}

}  // namespace
}  // namespace hollesmirn::native
