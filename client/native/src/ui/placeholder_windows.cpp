#include "ui/placeholder_windows.hpp"

namespace hollesmirn::native::ui {


bool transfer_context_grants_upload(const TransferContext&) { return false; }
void start_upload_chooser(const std::shared_ptr<TransferContext>&) {}
void draw_transfer_drawer(bool&, bool&, const std::shared_ptr<TransferContext>&) {}
void handle_file_drop(bool&, const std::shared_ptr<TransferContext>&) {}
void draw_chat_window_content(core::UiPhase::Session&) {}
void draw_viewer_panel(core::UiPhase::Session&) {}
void draw_print_dialog(core::UiPhase::Session&) {}

}  // namespace hollesmirn::native::ui
