/*
 * apply_style builds a fresh style from the toolkit's light theme. It sets spacing, padding,
 * rounding and border widths, maps widget colour slots onto the palette, and then replaces the
 * global style with the result in one assignment.
 */
#include "ui/kit/style.hpp"

#include <imgui.h>

#include "ui/kit/colours.hpp"

namespace hollesmirn::native::ui {

void apply_style() {
  // Starting from a new ImGuiStyle each call means nothing carries over from an earlier call.
  ImGuiStyle style;
  ImGui::StyleColorsLight(&style);
  style.ItemSpacing = ImVec2(8.0f, 3.0f);
  style.FramePadding = ImVec2(6.0f, 3.0f);
  style.WindowRounding = 6.0f;
  style.FrameRounding = 3.0f;
  style.PopupRounding = 3.0f;
  style.FrameBorderSize = 1.0f;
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
  set(ImGuiCol_FrameBg, colours::light);
  set(ImGuiCol_FrameBgHovered, colours::light);
  set(ImGuiCol_FrameBgActive, colours::light);
  set(ImGuiCol_Button, colours::pale);
  set(ImGuiCol_ButtonHovered, colours::pale);
  set(ImGuiCol_ButtonActive, colours::hairline);
  set(ImGuiCol_Header, colours::pale);
  set(ImGuiCol_HeaderHovered, colours::pale);
  set(ImGuiCol_HeaderActive, colours::hairline);
  set(ImGuiCol_CheckMark, colours::brand);
  set(ImGuiCol_TitleBg, colours::pale);
  set(ImGuiCol_TitleBgActive, colours::pale);
  set(ImGuiCol_TitleBgCollapsed, colours::pale);
  // This is a raw RGBA value, not a palette entry. Its alpha of 64/255, about 25%, keeps the
  // selected text visible through the highlight.
  colour[ImGuiCol_TextSelectedBg] = ImVec4(4 / 255.0f, 27 / 255.0f, 17 / 255.0f, 64 / 255.0f);
  set(ImGuiCol_NavHighlight, colours::accent);
  // The whole global style is overwritten, so any earlier change made to it directly is lost.
  ImGui::GetStyle() = style;
}

}  // namespace hollesmirn::native::ui
