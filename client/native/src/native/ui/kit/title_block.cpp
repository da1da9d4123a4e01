/*
 * Draws a heading and a line of light text, each centred in one shared column, either bare or
 * grouped so the two act as one layout item.
 */
#include "native/ui/kit/title_block.hpp"

#include <imgui.h>

#include <algorithm>

#include "native/ui/kit/widgets.hpp"

namespace hollesmirn::native::ui {

void draw_title_labels(std::string_view heading, std::string_view line) {
  const TextLook heading_look = strong(20.0f, colours::light);
  const TextLook line_look{13.0f, FontFace::Regular, colours::light};
  // The column is at least as wide as both texts, so both centre on the same column and neither
  // wraps. The cursor x is reset so that the second line centres from the same left edge.
  const float column = std::max({ImGui::GetContentRegionAvail().x,
                                 text_size(heading, heading_look).x, text_size(line, line_look).x});
  const float left = ImGui::GetCursorPosX();
  centred_label(heading, heading_look, column);
  ImGui::SetCursorPosX(left);
  centred_label(line, line_look, column);
}

void draw_title(std::string_view heading, std::string_view line) {
  ImGui::BeginGroup();
  draw_title_labels(heading, line);
  ImGui::EndGroup();
}

}  // namespace hollesmirn::native::ui
