#pragma once
// The session's command palette: the workspace actions, the granted features and the
// shortcuts, for a main window that shows only the remote desktop.

#include <memory>

#include "core/wire/abilities.hpp"

namespace hollesmirn::native {
struct TransferContext;
}  // namespace hollesmirn::native

namespace hollesmirn::native::ui {

struct WorkspaceFlags {
  bool& transfer_drawer_open;
  bool& zoom_window_open;
  bool& diagnostics_open;
  bool& chat_window_open;
};

// The palette's content. `context` is null when the session has no transfer table.
// "Disconnect" sets `disconnect_requested`; the caller ends the session.
void draw_workspace_actions(const std::shared_ptr<TransferContext>& context,
                            const WorkspaceFlags& flags, bool& disconnect_requested,
                            const core::wire::Abilities& abilities);
void draw_workspace_action_buttons(const std::shared_ptr<TransferContext>& context,
                                   const WorkspaceFlags& flags, bool& disconnect_requested);
void draw_session_features(const core::wire::Abilities& abilities);

// The window bound to `command_palette_open`; true when its "Disconnect" was clicked.
[[nodiscard]] bool draw_command_palette(bool& command_palette_open, const WorkspaceFlags& flags,
                                        const std::shared_ptr<TransferContext>& context,
                                        const core::wire::Abilities& abilities);

}  // namespace hollesmirn::native::ui
