#pragma once
// Screens and windows the frame loop already calls but whose content is built elsewhere.
// Each is a placeholder that draws nothing (or only its frame) until its real version
// replaces it here.

#include <memory>
#include <optional>

#include "platform/runtime.hpp"
#include "ui/screen_frame.hpp"
#include "ui_state/shared_ui_state.hpp"

namespace hollesmirn::native {
struct TransferContext;
}  // namespace hollesmirn::native

namespace hollesmirn::native::ui {

// ---- free-standing windows (placeholders: draw nothing) -----------------------------------

// ---- session work (placeholders: draw nothing) --------------------------------------------
[[nodiscard]] bool transfer_context_grants_upload(const TransferContext& context);
void start_upload_chooser(const std::shared_ptr<TransferContext>& context);
void draw_transfer_drawer(bool& transfer_drawer_open, bool& transfer_drawer_flag,
                          const std::shared_ptr<TransferContext>& context);
void handle_file_drop(bool& transfer_drawer_open, const std::shared_ptr<TransferContext>& context);
void draw_chat_window_content(core::UiPhase::Session& session);
void draw_viewer_panel(core::UiPhase::Session& session);
void draw_print_dialog(core::UiPhase::Session& session);

}  // namespace hollesmirn::native::ui
