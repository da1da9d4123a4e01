#pragma once
// Files dragged over and dropped on the session window: an overlay saying whether a drop
// will upload them, and the hand-over of dropped paths to the upload path.
// UI thread only, inside the frame's screen-state lock.

#include <span>

#include "native/transfer/transfer_context.hpp"
#include "window_input/shared/frame_input.hpp"

namespace hollesmirn::native::ui {

// Shown while at least one file is dragged over the window.
void draw_drop_overlay(std::span<const window_input::HoveredFile> hovered,
                       const core::wire::Abilities& abilities);

// Opens the drawer and uploads each dropped file that has a local path; refusals and
// entries without a path become notices. A dropped folder is packed first, on this thread.
void handle_file_drop(bool& transfer_drawer_open, const TransferContext& context,
                      std::span<const window_input::DroppedFile> dropped);

}  // namespace hollesmirn::native::ui
