/*
 * Draws the application menu button and its pop-up, whose items set flags owned by the caller:
 * About and Diagnostics open their windows, and V1 toggles its window. Each item closes the pop-up
 * once clicked.
 */
#include "native/ui/shell/top_bar.hpp"

#include <imgui.h>

#include "native/ui/kit/widgets.hpp"

namespace hollesmirn::native::ui {
namespace {

constexpr const char* kMenuId = "app_menu";

}  // namespace

void draw_app_menu_items(bool& about_open, bool& v1_features_open, bool& diagnostics_open) {
  if (plain_button("About")) {
    about_open = true;
    ImGui::CloseCurrentPopup();
  }
  // Unlike the other two items, V1 toggles its flag, so clicking it while its window is open
  // closes the window.
  if (plain_button("V1")) {
    v1_features_open = !v1_features_open;
    ImGui::CloseCurrentPopup();
  }
  if (plain_button("Diagnostics")) {
    diagnostics_open = true;
    ImGui::CloseCurrentPopup();
  }
}

void draw_app_menu(bool& about_open, bool& v1_features_open, bool& diagnostics_open) {
  // Transparent button and border colours show only the text until the button is hovered or
  // pressed.
  ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colours::accent);
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, colours::accent);
  ImGui::PushStyleColor(ImGuiCol_Border, IM_COL32(0, 0, 0, 0));
  const bool clicked = plain_button("Hollesmirn Client", strong(kBodyTextSize, colours::light));
  ImGui::PopStyleColor(4);
  // OpenPopup and BeginPopup are tied by the same id, so the pop-up stays open on later frames
  // until an item closes it.
  if (clicked) ImGui::OpenPopup(kMenuId);
  if (ImGui::BeginPopup(kMenuId)) {
    draw_app_menu_items(about_open, v1_features_open, diagnostics_open);
    ImGui::EndPopup();
  }
}

void draw_top_bar(bool& about_open, bool& v1_features_open, bool& diagnostics_open) {
  draw_app_menu(about_open, v1_features_open, diagnostics_open);
}

}  // namespace hollesmirn::native::ui
