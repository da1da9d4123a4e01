#pragma once
// The session screen's central panel: the remote viewer, and the hand-over of a request to
// paste local files to the clipboard bridge.

#include "core/ui_state/ui_phase.hpp"
#include "native/viewer/viewer_display.hpp"
#include "window_input/loop/native_runner.hpp"

namespace hollesmirn::native {

// Draws into the current window (the central panel). Creates the session's ViewerState
// when the start-up left none. `window_arranged` as for show_remote_viewer.
void draw_viewer_panel(core::ui_state::UiPhase::Session& session, window_input::FrameContext& frame,
                       bool window_arranged);

// The panel's decision: raise the session's paste-request flag only for a file paste asked
// for while the viewer had the keys, in a session that may upload pasted files.
[[nodiscard]] bool should_request_file_paste(bool paste_requested, bool has_focus,
                                             bool transfer_slot_filled, bool clipboard_paste_in,
                                             bool file_upload);

}  // namespace hollesmirn::native
