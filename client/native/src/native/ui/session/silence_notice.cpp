/*
 * Draws a warning over the remote view while the traffic counters report the workspace silent at
 * the current clock time. Each call checks afresh, so the notice appears and disappears frame by
 * frame as workspace_silent changes. With no counters it draws nothing.
 */
#include "native/ui/session/silence_notice.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include "core/session/traffic_counters.hpp"
#include "native/ui/kit/colours.hpp"
#include "native/ui/kit/title_block.hpp"

namespace hollesmirn::native::ui {
namespace {

constexpr float kInnerMargin = 18.0f;

}  // namespace

void draw_silence_notice(const core::session::TrafficCounters* traffic) {
  // The early return comes before any push, so the style stack is touched only on frames that
  // actually draw.
  if (traffic == nullptr ||
      !traffic->workspace_silent(core::session::TrafficCounters::Clock::now())) {
    return;
  }
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, colours::danger);
  ImGui::PushStyleColor(ImGuiCol_Border, colours::amber);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kInnerMargin, kInnerMargin));
  // NoInputs lets clicks pass through to the remote view below. NoFocusOnAppearing keeps keyboard
  // focus where it was.
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration |
                                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoInputs |
                                     ImGuiWindowFlags_NoFocusOnAppearing;
  if (ImGui::Begin("##workspace_silent_notice", nullptr, flags)) {
    // Raised on every frame it is drawn, so other floating windows cannot cover it.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    draw_title(kSilenceHeading, kSilenceLine);
  }
  // End is called even when Begin returns false, as the toolkit requires. The pops then match the
  // two vars and two colours pushed above.
  ImGui::End();
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(2);
}

}  // namespace hollesmirn::native::ui
