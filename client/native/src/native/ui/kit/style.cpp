/*
 * Sets the toolkit's global style (its light theme with the product's colours, spacing and
 * rounding) and draws the hover and press borders of interactive widgets. apply_style replaces the
 * whole style on each call; last_item_border and outline_last_item read the toolkit's last-item
 * state, so they must run right after the widget they outline is drawn.
 */
#include "native/ui/kit/style.hpp"

#include "native/ui/kit/colours.hpp"

namespace hollesmirn::native::ui {
namespace {

// Resting and hovered strokes have the same width, so hovering changes only the colour; a press
// thickens the stroke to 2.0.
constexpr float kRestingBorder = 1.5f;
constexpr float kHoveredBorder = 1.5f;
constexpr float kPressedBorder = 2.0f;

// The selection fill is given premultiplied, (4, 27, 17, 64); the toolkit blends straight
// alpha, so each channel is divided by the alpha.
ImVec4 unpremultiplied(int r, int g, int b, int a) {
  // Example: alpha 64 gives 64/255 ≈ 0.25, and channel 27 becomes 27/255/0.25 ≈ 0.42, which
  // blended at 0.25 gives back the given 27. `a` must be above 0.
  const float alpha = static_cast<float>(a) / 255.0f;
  const auto channel = [&](int value) { return static_cast<float>(value) / 255.0f / alpha; };
  return ImVec4(channel(r), channel(g), channel(b), alpha);
}

}  // namespace

void apply_style() {
  // Built fresh on each call, so no earlier change to the live style survives the assignment at
  // the end.
  ImGuiStyle style;
  ImGui::StyleColorsLight(&style);
  style.ItemSpacing = ImVec2(8.0f, 3.0f);
  style.FramePadding = ImVec2(6.0f, 3.0f);
  style.WindowRounding = 6.0f;
  style.FrameRounding = 3.0f;
  style.PopupRounding = 3.0f;
  // Interactive widgets at rest; windows, separators and other passive parts.
  style.FrameBorderSize = kRestingBorder;
  style.WindowBorderSize = 1.0f;

  ImVec4* colour = style.Colors;
  const auto set = [&](ImGuiCol slot, ImU32 value) { colour[slot] = colours::vec4(value); };
  set(ImGuiCol_WindowBg, colours::light);
  set(ImGuiCol_ChildBg, colours::light);
  set(ImGuiCol_PopupBg, colours::light);
  set(ImGuiCol_MenuBarBg, colours::pale);
  set(ImGuiCol_ScrollbarBg, colours::pale);
  set(ImGuiCol_Text, colours::ink);
  set(ImGuiCol_Border, colours::hairline);
  set(ImGuiCol_Separator, colours::hairline);
  set(ImGuiCol_FrameBg, colours::light);
  set(ImGuiCol_FrameBgHovered, colours::light);
  set(ImGuiCol_FrameBgActive, colours::light);
  set(ImGuiCol_Button, colours::pale);
  set(ImGuiCol_ButtonHovered, colours::pale);
  set(ImGuiCol_ButtonActive, colours::pale);
  set(ImGuiCol_Header, colours::pale);
  set(ImGuiCol_HeaderHovered, colours::pale);
  set(ImGuiCol_HeaderActive, colours::pale);
  set(ImGuiCol_CheckMark, colours::brand);
  set(ImGuiCol_TitleBg, colours::pale);
  set(ImGuiCol_TitleBgActive, colours::pale);
  set(ImGuiCol_TitleBgCollapsed, colours::pale);
  colour[ImGuiCol_TextSelectedBg] = unpremultiplied(4, 27, 17, 64);
  // The selection stroke: the toolkit draws its keyboard-focus frame 2.0 wide.
  set(ImGuiCol_NavHighlight, colours::brand);
  ImGui::GetStyle() = style;
}

WidgetStroke last_item_border() {
  // Checked in this order: an item that is both pressed and hovered takes the pressed stroke.
  if (ImGui::IsItemActive()) return {colours::brand, kPressedBorder};
  if (ImGui::IsItemHovered()) return {colours::accent, kHoveredBorder};
  return {colours::hairline, kRestingBorder};
}

void outline_last_item() { outline_last_item(ImGui::GetItemRectMax()); }

void outline_last_item(ImVec2 frame_max) {
  // At rest nothing is drawn and the FrameBorderSize border from apply_style shows. The rectangle
  // uses FrameRounding so its corners match the frame.
  if (!ImGui::IsItemActive() && !ImGui::IsItemHovered()) return;
  const WidgetStroke stroke = last_item_border();
  ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), frame_max, stroke.colour,
                                      ImGui::GetStyle().FrameRounding, 0, stroke.width);
}

}  // namespace hollesmirn::native::ui
