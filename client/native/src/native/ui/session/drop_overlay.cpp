/*
 * Draws a centred, input-free overlay while files are dragged over the window, and passes dropped
 * files to the upload path. The overlay's colour and text follow the given abilities.
 * handle_file_drop checks the transfer context's own abilities, queues each file that has a path
 * through upload_picked_path, and records notices and a diagnostic line in the shared
 * TransferState.
 */
#include "native/ui/session/drop_overlay.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <string>

#include "native/transfer/folder_upload.hpp"
#include "native/transfer/transfer_state.hpp"
#include "native/ui/kit/colours.hpp"
#include "native/ui/kit/title_block.hpp"

namespace hollesmirn::native::ui {
namespace {

constexpr float kInnerMargin = 14.0f;

}  // namespace

void draw_drop_overlay(std::span<const window_input::HoveredFile> hovered,
                       const core::wire::Abilities& abilities) {
  // With nothing hovered, no window is begun at all.
  if (hovered.empty()) return;
  const bool allowed = abilities.file_upload;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, allowed ? colours::brand : colours::danger);
  ImGui::PushStyleColor(ImGuiCol_Border, colours::amber);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kInnerMargin, kInnerMargin));
  // NoInputs lets the mouse pass through to whatever lies below while the drag goes on.
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration |
                                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoInputs;
  if (ImGui::Begin("##file_drop_overlay", nullptr, flags)) {
    // Raised above the other windows drawn this frame, so the overlay is not hidden behind them.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    if (allowed) {
      draw_title("Drop to upload", "Files will be sent to your Hollesmirn workspace");
    } else {
      draw_title("Upload unavailable", "This session does not allow file uploads");
    }
  }
  ImGui::End();
  // These pops match the two style pushes and the two colour pushes above.
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(2);
}

void handle_file_drop(bool& transfer_drawer_open, const TransferContext& context,
                      std::span<const window_input::DroppedFile> dropped) {
  if (dropped.empty() || !context.state) return;
  // The drawer is opened before the policy check, so a refusal notice is seen.
  transfer_drawer_open = true;
  TransferState& state = *context.state;
  if (!context.abilities.file_upload) {
    push_notice(state, "drop ignored - upload disabled by session policy");
    return;
  }
  std::size_t queued = 0;
  for (const window_input::DroppedFile& file : dropped) {
    if (file.path.empty()) {
      push_notice(state, "drop ignored - no local file path");
      continue;
    }
    upload_picked_path(context, std::filesystem::path(file.path));
    // Counts hand-overs, not finished uploads. For example, three dropped files with one lacking a
    // path give two queued and one notice.
    ++queued;
  }
  if (queued > 0) push_diag_line(state, "ui-drop: queued " + std::to_string(queued) + " file(s)");
}

}  // namespace hollesmirn::native::ui
