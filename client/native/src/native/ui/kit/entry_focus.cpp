#include "native/ui/kit/entry_focus.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

namespace hollesmirn::native::ui {
namespace {

// No frame has this number: the entry is due.
constexpr int kNotDrawn = -2;

// Kept in the window's own storage, so each toolkit context has its own.
ImGuiID entry_key(std::string_view name) {
  const std::string key = "##entered:" + std::string(name);
  return ImGui::GetID(key.c_str());
}

// The context whose next screen counts as entered (UI thread only, like the toolkit).
const ImGuiContext* caret_returns_in = nullptr;

}  // namespace

bool screen_entered(std::string_view name) {
  ImGuiStorage& storage = *ImGui::GetStateStorage();
  const ImGuiID key = entry_key(name);
  const int now = ImGui::GetFrameCount();
  const int last = storage.GetInt(key, kNotDrawn);
  storage.SetInt(key, now);
  const bool caret_returns = caret_returns_in == GImGui;
  if (caret_returns) caret_returns_in = nullptr;
  return caret_returns || last != now - 1;
}

void return_caret_to_screen() { caret_returns_in = GImGui; }

void restart_screen_entry(std::string_view name) {
  ImGui::GetStateStorage()->SetInt(entry_key(name), kNotDrawn);
}

void focus_next_item() {
  ImGui::SetKeyboardFocusHere();
  // The screens do not scroll sideways (they have no bar for it): a field wider than a
  // narrow window keeps the column's place. Nor does a screen the window first shows scroll
  // to centre the field: only as far as it takes to bring it into view, so that a form with
  // more under it than a short window holds starts at its top.
  ImGuiScrollFlags& scroll = GImGui->NavMoveScrollFlags;
  scroll = (scroll & ~(ImGuiScrollFlags_MaskX_ | ImGuiScrollFlags_MaskY_)) |
           ImGuiScrollFlags_KeepVisibleEdgeY;
}

}  // namespace hollesmirn::native::ui
