/*
 * Lays out fixed panels inside a rectangle that shrinks during the frame. The caller starts from
 * `PanelArea::whole_window`, opens TopPanels, and each TopPanel moves `area.min.y` down by its
 * measured height when it is destroyed; a CentralPanel then fills what is left. Each panel begins
 * in its constructor and ends in its destructor, so its content must be drawn while the object is
 * alive. A TopPanel must be destroyed before a CentralPanel reads the same area. Every panel is
 * sent to the back of the display order.
 */
#include "native/ui/shell/panels.hpp"

#include <imgui_internal.h>

#include <algorithm>

namespace hollesmirn::native::ui {
namespace {

constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                         ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                         ImGuiWindowFlags_NoSavedSettings |
                                         ImGuiWindowFlags_NoBringToFrontOnFocus;

// The style is pushed only around Begin, which reads the padding, rounding, border and background;
// popping right after leaves the content in the caller's style. Begin's result is not checked, and
// the destructors always call End.
void begin_panel(const char* id, ImU32 fill, float margin, ImGuiWindowFlags extra_flags) {
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(margin, margin));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, fill);
  ImGui::Begin(id, nullptr, kPanelFlags | extra_flags);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
  // Panels are the window's background: floating windows must stay above them.
  ImGui::BringWindowToDisplayBack(ImGui::GetCurrentWindow());
}

}  // namespace

PanelArea PanelArea::whole_window() {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  return PanelArea{viewport->WorkPos, ImVec2(viewport->WorkPos.x + viewport->WorkSize.x,
                                             viewport->WorkPos.y + viewport->WorkSize.y)};
}

TopPanel::TopPanel(PanelArea& area, const char* id, ImU32 fill, float margin) : area_(area) {
  ImGui::SetNextWindowPos(area.min);
  // A height of 0 makes the toolkit fit the height to the content.
  ImGui::SetNextWindowSize(ImVec2(area.max.x - area.min.x, 0.0f));
  begin_panel(id, fill, margin, ImGuiWindowFlags_NoScrollbar);
}

TopPanel::~TopPanel() {
  // The height is read before End, while the panel is still the current window. `min` keeps the
  // area from inverting: with an area spanning y 0..600 and a 650-high panel, min.y becomes 600
  // and the central panel gets a height of 0.
  area_.min.y = std::min(area_.min.y + ImGui::GetWindowHeight(), area_.max.y);
  ImGui::End();
}

CentralPanel::CentralPanel(const PanelArea& area, const char* id, ImU32 fill, float margin) {
  ImGui::SetNextWindowPos(area.min);
  ImGui::SetNextWindowSize(ImVec2(area.max.x - area.min.x, area.max.y - area.min.y));
  // There is no NoScrollbar flag here, so content taller than the area scrolls.
  begin_panel(id, fill, margin, 0);
}

CentralPanel::~CentralPanel() { ImGui::End(); }

}  // namespace hollesmirn::native::ui
