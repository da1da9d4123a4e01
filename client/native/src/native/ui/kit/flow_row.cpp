#include "native/ui/kit/flow_row.hpp"

#include <imgui.h>

namespace hollesmirn::native::ui {

FlowRow::FlowRow()
    : right_edge_(ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x) {}

void FlowRow::place(float item_width) {
  if (!first_) {
    ImGui::SameLine();
    if (ImGui::GetCursorScreenPos().x + item_width > right_edge_) ImGui::NewLine();
  }
  first_ = false;
}

}  // namespace hollesmirn::native::ui
