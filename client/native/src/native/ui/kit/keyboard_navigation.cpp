#include "native/ui/kit/keyboard_navigation.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace hollesmirn::native::ui {
namespace {

// The tab stops drawn in the frame before this one, and those drawn so far in this one.
struct TabStops {
  std::vector<ImGuiID> before;
  std::vector<ImGuiID> now;
};

TabStops& tab_stops() {
  static TabStops stops;  // UI thread only
  return stops;
}

bool tab_pressed(const ImGuiIO& io) {
  return !io.KeyCtrl && !io.KeyAlt && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Tab));
}

}  // namespace

void update_keyboard_navigation(bool enabled) {
  ImGuiIO& io = ImGui::GetIO();
  ImGuiContext& context = *GImGui;
  TabStops& stops = tab_stops();
  std::swap(stops.before, stops.now);
  stops.now.clear();
  if (enabled) {
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  } else {
    io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard;
    return;
  }
  if (!tab_pressed(io)) return;
  // The toolkit tabs onward from the active item only; from a control merely focused (a
  // button reached by Tab) it starts again at the top. Onward from a focused control that is
  // still drawn, as long as its focus shows (a window's first focus does not).
  const bool tabbing_from_top = context.NavMoveScoringItems &&
                                (context.NavMoveFlags & ImGuiNavMoveFlags_Tabbing) != 0 &&
                                context.NavTabbingDir == 0;
  if (tabbing_from_top && context.NavId != 0 && !context.NavDisableHighlight &&
      std::find(stops.before.begin(), stops.before.end(), context.NavId) != stops.before.end()) {
    context.NavTabbingDir = +1;
  }
  // The toolkit moves the focus on Tab without showing it, and Space then works no control:
  // show it, as for the arrow keys, until the pointer is used again.
  context.NavDisableHighlight = false;
  context.NavDisableMouseHover = true;
}

// The toolkit enters such stops for input: a button entered so is focused, not pressed.
TabStop::TabStop() { ImGui::PushItemFlag(ImGuiItemFlags_Inputable, true); }

TabStop::~TabStop() {
  ImGui::PopItemFlag();
  tab_stops().now.push_back(GImGui->LastItemData.ID);
}

bool take_key_press(ImGuiKey key) {
  const int index = ImGui::GetKeyIndex(key);
  if (index < 0 || !ImGui::IsKeyPressed(index)) return false;
  // The toolkit counts a key as pressed in the frame its down time is 0, and as repeating
  // only after its repeat delay: a moment more than 0 is neither.
  ImGuiIO& io = ImGui::GetIO();
  io.KeysDownDuration[index] = std::numeric_limits<float>::min();
  // Its keyboard navigation reads Escape again as its cancel input (a text field's undo).
  if (key == ImGuiKey_Escape) {
    io.NavInputsDownDuration[ImGuiNavInput_Cancel] = std::numeric_limits<float>::min();
  }
  return true;
}

void show_keyboard_focus_of_last_item() {
  const ImGuiContext& context = *GImGui;
  ImGui::RenderNavHighlight(context.LastItemData.Rect, context.LastItemData.ID);
}

}  // namespace hollesmirn::native::ui
