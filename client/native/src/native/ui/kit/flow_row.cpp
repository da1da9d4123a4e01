/*
 * Lays widgets out left to right and wraps to a new line when the next one would cross the content
 * region's right edge, measured when the row was made. Each flow helper measures its widget, calls
 * place, and then draws it.
 */
#include "native/ui/kit/flow_row.hpp"

#include <imgui.h>

namespace hollesmirn::native::ui {

FlowRow::FlowRow()
    : right_edge_(ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x) {}

void FlowRow::place(float item_width) {
  // The first item stays where the cursor is, without a wrap test.
  if (!first_) {
    ImGui::SameLine();
    if (ImGui::GetCursorScreenPos().x + item_width > right_edge_) ImGui::NewLine();
  }
  first_ = false;
}

void flow_label(FlowRow& row, std::string_view text, TextLook look) {
  row.place(text_size(text, look).x);
  label(text, look);
}

bool flow_plain_button(FlowRow& row, std::string_view text, TextLook look) {
  row.place(text_size(text, look).x + 2.0f * ImGui::GetStyle().FramePadding.x);
  return plain_button(text, look);
}

}  // namespace hollesmirn::native::ui
