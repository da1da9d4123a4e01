#include "native/ui/kit/viewport_fit.hpp"

#include <algorithm>

namespace hollesmirn::native::ui {

void fit_next_window_to_viewport(float margin) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // Never below 1: a margin of 16 in a work area 800 wide gives 768, and a margin over half the
  // area gives 1.
  const ImVec2 largest(std::max(1.0f, viewport->WorkSize.x - 2.0f * margin),
                       std::max(1.0f, viewport->WorkSize.y - 2.0f * margin));
  ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f), largest);
}

}  // namespace hollesmirn::native::ui
