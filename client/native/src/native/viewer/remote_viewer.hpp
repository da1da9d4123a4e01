#pragma once
// The remote desktop inside the session screen's central panel, once per frame on the UI
// thread: texture upload, desktop-size request, drawing, then focus, zoom, pointer and keys.

#include "core/rfb/rfb_session.hpp"
#include "native/viewer/viewer_display.hpp"
#include "native/viewer/viewer_state.hpp"
#include "window_input/loop/native_runner.hpp"

namespace hollesmirn::native {

struct ViewerResult {
  bool paste_requested = false;  // the user asked to paste local files this frame
  bool has_focus = false;        // the viewer holds the keyboard focus
};

// Takes the current window's remaining content region as the viewer area. `layout` is the
// local monitor layout (null when unknown); it matters only with `state.all_screens`.
// `window_arranged`: the window was given its session arrangement in an earlier frame, so
// the viewer area is the session's and the remote desktop may be sized to it.
[[nodiscard]] ViewerResult show_remote_viewer(window_input::FrameContext& frame,
                                              core::rfb::RfbSession& session, ViewerState& state,
                                              bool clipboard_paste_in, const ViewerLayout* layout,
                                              bool window_arranged);

// Whether the viewer holds the keyboard focus this frame.
struct FocusInputs {
  bool previously_focused = false;
  bool hovered = false;
  bool clicked = false;
  bool dragged = false;
  bool pressed_elsewhere = false;  // a button went down outside the viewer this frame
  bool text_field_active = false;  // one of the program's own fields takes the keys
  bool window_focused = true;
};
[[nodiscard]] bool viewer_keeps_focus(const FocusInputs& inputs);

}  // namespace hollesmirn::native
