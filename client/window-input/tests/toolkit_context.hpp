#pragma once
// A toolkit context for tests that build draw data without a window: a 640 × 480 display at
// 30 frames a second, the font atlas built, nothing saved.

#include <imgui.h>

namespace hollesmirn::window_input::testing {

class ToolkitContext {
 public:
  ToolkitContext() : context_(ImGui::CreateContext()) {
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(640, 480);
    io.DeltaTime = 1.0F / 30.0F;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  }
  ~ToolkitContext() { ImGui::DestroyContext(context_); }
  ToolkitContext(const ToolkitContext&) = delete;
  ToolkitContext& operator=(const ToolkitContext&) = delete;

 private:
  ImGuiContext* context_;
};

}  // namespace hollesmirn::window_input::testing
