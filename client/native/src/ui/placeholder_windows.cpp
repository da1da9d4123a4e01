#include "ui/placeholder_windows.hpp"

namespace hollesmirn::native::ui {

void draw_about_window(bool&, std::optional<LogoHandle>) {}
void draw_v1_features_window(bool&, bool&) {}
void draw_diagnostics_window(bool&, const core::UiPhase::Session*) {}

void log_performance_metrics(core::UiPhase::Session&, double, std::optional<float>) {}
void draw_update_notice_bar(core::ManualUpdateHint&) {}
bool draw_zoom_window(bool&, core::UiPhase::Session&) { return false; }
bool transfer_context_grants_upload(const TransferContext&) { return false; }
void start_upload_chooser(const std::shared_ptr<TransferContext>&) {}
void draw_transfer_drawer(bool&, bool&, const std::shared_ptr<TransferContext>&) {}
void handle_file_drop(bool&, const std::shared_ptr<TransferContext>&) {}
bool draw_command_palette(bool&, bool&, bool&, bool&, bool&, core::UiPhase::Session&) {
  return false;
}
void draw_chat_window_content(core::UiPhase::Session&) {}
void draw_viewer_panel(core::UiPhase::Session&) {}
void draw_print_dialog(core::UiPhase::Session&) {}

}  // namespace hollesmirn::native::ui
