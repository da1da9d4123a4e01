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
void draw_about_window(bool& about_open, std::optional<LogoHandle> logo);
void draw_v1_features_window(bool& v1_features_open, bool& suppress_v1_features_on_startup);
// `session` is null outside a session.
void draw_diagnostics_window(bool& diagnostics_open, const core::UiPhase::Session* session);

// ---- session work (placeholders: draw nothing) --------------------------------------------
void log_performance_metrics(core::UiPhase::Session& session, double input_time,
                             std::optional<float> previous_frame_cpu_seconds);
void draw_update_notice_bar(core::ManualUpdateHint& hint);
// True when the window changed something that must show at once.
[[nodiscard]] bool draw_zoom_window(bool& zoom_window_open, core::UiPhase::Session& session);
[[nodiscard]] bool transfer_context_grants_upload(const TransferContext& context);
void start_upload_chooser(const std::shared_ptr<TransferContext>& context);
void draw_transfer_drawer(bool& transfer_drawer_open, bool& transfer_drawer_flag,
                          const std::shared_ptr<TransferContext>& context);
void handle_file_drop(bool& transfer_drawer_open, const std::shared_ptr<TransferContext>& context);
// True when its Disconnect was clicked.
[[nodiscard]] bool draw_command_palette(bool& command_palette_open, bool& zoom_window_open,
                                        bool& transfer_drawer_open, bool& chat_window_open,
                                        bool& diagnostics_open, core::UiPhase::Session& session);
void draw_chat_window_content(core::UiPhase::Session& session);
void draw_viewer_panel(core::UiPhase::Session& session);
void draw_print_dialog(core::UiPhase::Session& session);

}  // namespace hollesmirn::native::ui
