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

}  // namespace

bool screen_entered(std::string_view name) {
  ImGuiStorage& storage = *ImGui::GetStateStorage();
  const ImGuiID key = entry_key(name);
  const int now = ImGui::GetFrameCount();
  const int last = storage.GetInt(key, kNotDrawn);
  storage.SetInt(key, now);
  return last != now - 1;
}

void restart_screen_entry(std::string_view name) {
  ImGui::GetStateStorage()->SetInt(entry_key(name), kNotDrawn);
}

void focus_next_item() {
  ImGui::SetKeyboardFocusHere();
  // The screens do not scroll sideways (they have no bar for it): a field wider than a
  // narrow window keeps the column's place.
  GImGui->NavMoveScrollFlags &= ~ImGuiScrollFlags_MaskX_;
}

}  // namespace hollesmirn::native::ui
