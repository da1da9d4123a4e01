/*
 * Draws the command palette. draw_command_palette sizes and places the window, then
 * draw_workspace_actions stacks the action buttons in a FlowRow, a table of what the session
 * grants, and the shortcut lines. Most buttons only set a flag in WorkspaceFlags or the disconnect
 * result returned to the caller. Upload files is the exception: it starts the file picker when the
 * session grants uploads and posts a notice otherwise.
 */
#include "native/ui/session/command_palette.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "native/choosers/transfer_choosers.hpp"
#include "native/transfer/transfer_state.hpp"
#include "native/ui/kit/flow_row.hpp"
#include "native/ui/kit/widgets.hpp"
#include "native/ui/kit/window_placement.hpp"

namespace hollesmirn::native::ui {
namespace {

constexpr float kPaletteWidth = 420.0f;
constexpr float kPaletteHeight = 560.0f;

struct FeatureLine {
  std::string_view label;
  // Pointer to the bool member of Abilities that this line reports; draw_session_features reads it
  // with abilities.*ability.
  bool core::wire::Abilities::*ability;
};

// The table's rows appear in this order.
constexpr std::array<FeatureLine, 6> kFeatureLines = {{
    {"Chat", &core::wire::Abilities::chat},
    {"Audio", &core::wire::Abilities::audio},
    {"Recording", &core::wire::Abilities::recording},
    {"Remote shell", &core::wire::Abilities::remote_shell},
    {"Elevated shell", &core::wire::Abilities::remote_shell_elevated},
    {"Collaboration", &core::wire::Abilities::collaboration},
}};

// Only drawn as text here.
constexpr std::array<std::string_view, 6> kShortcutLines = {
    "Upload files: Ctrl+Alt+Shift+U", "Transfer history: Ctrl+Alt+Shift+F",
    "Zoom/display: Ctrl+Alt+Shift+Z", "Diagnostics: Ctrl+Alt+Shift+D",
    "Chat: Ctrl+Alt+Shift+C",         "Disconnect: Ctrl+Alt+Shift+Q"};

bool flow_button(FlowRow& row, std::string_view text) {
  // The button's width (text plus frame padding on both sides, as plain_button draws it with the
  // default look) goes to the row before the button is drawn.
  row.place(text_size(text, TextLook{}).x + 2.0f * ImGui::GetStyle().FramePadding.x);
  return plain_button(text);
}

void separator() {
  space(6.0f);
  ImGui::Separator();
  space(6.0f);
}

void upload_files(const std::shared_ptr<TransferContext>& context, bool& transfer_drawer_open) {
  // Without a transfer context the click does nothing, and the drawer stays as it was.
  if (!context) return;
  if (context->abilities.file_upload) {
    // The drawer opens first, then the picker thread starts.
    transfer_drawer_open = true;
    upload_files_picker_thread_start(*context);
  } else {
    // A denied upload is reported through the transfer state's notices instead.
    push_notice(*context->state, "upload disabled by session policy");
  }
}

}  // namespace

void draw_workspace_action_buttons(const std::shared_ptr<TransferContext>& context,
                                   const WorkspaceFlags& flags, bool& disconnect_requested) {
  FlowRow row;
  if (flow_button(row, "Upload files")) upload_files(context, flags.transfer_drawer_open);
  if (flow_button(row, "Transfer history")) flags.transfer_drawer_open = true;
  if (flow_button(row, "Zoom/display")) flags.zoom_window_open = true;
  if (flow_button(row, "Diagnostics")) flags.diagnostics_open = true;
  if (flow_button(row, "Chat")) flags.chat_window_open = true;
  if (flow_button(row, "Disconnect")) disconnect_requested = true;
}

void draw_session_features(const core::wire::Abilities& abilities) {
  label("Session features", strong(13.0f, colours::brand));
  // Pushed outside the table's if and popped after it, so the push and pop stay paired even when
  // BeginTable returns false.
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(6.0f, 2.0f));
  if (ImGui::BeginTable("##session_features", 2,
                        ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
    for (const FeatureLine& line : kFeatureLines) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      label(line.label, TextLook{12.0f});
      ImGui::TableNextColumn();
      // Each line reads its own member of the same Abilities value.
      if (abilities.*line.ability) {
        label("granted", strong(12.0f, colours::brand));
      } else {
        label("denied", strong(12.0f, colours::amber));
      }
    }
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
}

void draw_workspace_actions(const std::shared_ptr<TransferContext>& context,
                            const WorkspaceFlags& flags, bool& disconnect_requested,
                            const core::wire::Abilities& abilities) {
  label("Workspace actions", strong(18.0f, colours::brand));
  label("Hidden controls for the current Hollesmirn workspace.", TextLook{12.0f});
  space(8.0f);
  draw_workspace_action_buttons(context, flags, disconnect_requested);
  separator();
  draw_session_features(abilities);
  separator();
  label("Shortcuts", strong(13.0f, colours::brand));
  for (const std::string_view line : kShortcutLines) label(line, TextLook{12.0f});
  space(6.0f);
  label("Inside the workspace, use Hollesmirn Uploads, Available Apps, or Request App.",
        TextLook{kBodyTextSize, FontFace::Regular, colours::amber},
        ImGui::GetContentRegionAvail().x);
}

bool draw_command_palette(bool& command_palette_open, const WorkspaceFlags& flags,
                          const std::shared_ptr<TransferContext>& context,
                          const core::wire::Abilities& abilities) {
  bool disconnect_requested = false;
  // Capped at the work area's height: in a 500-point work area, the palette is 500 high.
  const float height = std::min(kPaletteHeight, ImGui::GetMainViewport()->WorkSize.y);
  // Applies only on first use; with NoResize, the window keeps that size afterwards.
  ImGui::SetNextWindowSize(ImVec2(kPaletteWidth, height), ImGuiCond_FirstUseEver);
  constexpr const char* kTitle = "Hollesmirn command palette";
  // Placed for the same size it is given, so the free spot accounts for its full extent.
  place_opening_window(kTitle, ImVec2(kPaletteWidth, height));
  constexpr ImGuiWindowFlags window_flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize;
  if (ImGui::Begin(kTitle, &command_palette_open, window_flags)) {
    draw_workspace_actions(context, flags, disconnect_requested, abilities);
  }
  // End is called whatever Begin returned, as the toolkit requires.
  ImGui::End();
  // True only when Disconnect was clicked in this frame.
  return disconnect_requested;
}

}  // namespace hollesmirn::native::ui
