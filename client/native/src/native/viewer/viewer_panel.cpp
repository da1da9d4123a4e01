/*
 * Draws the session's remote viewer each frame, then decides whether to ask the session control
 * for a file paste. draw_viewer_panel takes the viewer state and abilities from the session and
 * snapshots the local monitors only when the viewer spans all screens. It hands these to
 * show_remote_viewer, draws the silence notice from the traffic counters and feeds the viewer's
 * paste and focus results into should_request_file_paste.
 */
#include "native/viewer/viewer_panel.hpp"

#include <atomic>
#include <memory>
#include <optional>

#include "base/log/log.hpp"
#include "core/broker/session_control.hpp"
#include "core/rfb/rfb_session.hpp"
#include "core/wire/abilities.hpp"
#include "native/log_targets.hpp"
#include "native/monitors/monitor_layout.hpp"
#include "native/session/session_attachments.hpp"
#include "native/ui/session/silence_notice.hpp"
#include "native/viewer/remote_viewer.hpp"
#include "native/viewer/viewer_state.hpp"

namespace hollesmirn::native {
namespace {

// The local monitors as the viewer maps them (none when no layout is known).
std::optional<ViewerLayout> viewer_layout_snapshot() {
  const std::optional<MonitorLayout> monitors = monitor_layout_snapshot();
  // A missing snapshot and one with no screens both give nullopt, so the viewer gets a null layout
  // pointer.
  if (!monitors || monitors->screens.empty()) return std::nullopt;
  ViewerLayout layout;
  layout.screens.reserve(monitors->screens.size());
  for (const MonitorScreen& screen : monitors->screens) {
    layout.screens.push_back({screen.local_x, screen.local_y, screen.remote_x, screen.remote_y,
                              screen.width, screen.height});
  }
  layout.local_bounds_size = {monitors->local_bounds.width, monitors->local_bounds.height};
  layout.remote_size = {monitors->remote_size.width, monitors->remote_size.height};
  return layout;
}

}  // namespace

bool should_request_file_paste(bool paste_requested, bool has_focus, bool transfer_slot_filled,
                               bool clipboard_paste_in, bool file_upload) {
  // All five must hold: a paste asked for while another widget had focus, or in a session with no
  // filled transfer slot, requests nothing.
  return paste_requested && has_focus && transfer_slot_filled && clipboard_paste_in && file_upload;
}

void draw_viewer_panel(core::ui_state::UiPhase::Session& session, window_input::FrameContext& frame,
                       bool window_arranged) {
  if (!session.rfb) return;
  // The session start-up attaches one to every session: a missing one is a bug to report,
  // not a reason to start the view over.
  const std::shared_ptr<ViewerState> viewer = session.viewer.get();
  if (!viewer) {
    // Static, so the error is logged once for the whole program run, not once per frame or per
    // session.
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true))
      log::error(kProgramLogTarget, "live session without viewer state");
    return;
  }
  // Abilities may be absent; both flags then count as not granted.
  const bool paste_in = session.abilities && session.abilities->clipboard_paste_in;
  const bool upload = session.abilities && session.abilities->file_upload;

  std::optional<ViewerLayout> layout;
  if (viewer->all_screens) layout = viewer_layout_snapshot();
  const ViewerResult result = show_remote_viewer(frame, *session.rfb, *viewer, paste_in,
                                                 layout ? &*layout : nullptr, window_arranged);
  ui::draw_silence_notice(session.traffic.get());

  // The transfer context carries a copy of these same abilities.
  const bool transfer_slot_filled = session.control && !session.control->transfer.empty();
  if (should_request_file_paste(result.paste_requested, result.has_focus, transfer_slot_filled,
                                paste_in, upload)) {
    session.control->request_paste();
  }
}

}  // namespace hollesmirn::native
