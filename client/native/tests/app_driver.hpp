#pragma once
// Drives a ClientApp frame by frame in the headless harness, with a fake logo texture, a
// scripted FrameInput per frame and the viewport commands each frame sent.

#include <functional>
#include <memory>
#include <vector>

#include "native/app/client_app.hpp"
#include "ui_harness.hpp"

namespace hollesmirn::native::testing {

class AppDriver {
 public:
  // The V1 features window starts closed by default: open, it covers the screen under test.
  explicit AppDriver(core::ui_state::UiPhase initial, bool suppress_v1_features = true,
                     ImVec2 window_size = ImVec2(520.0f, 700.0f));

  ClientApp& app() { return *app_; }
  core::ui_state::SharedUiState& shared_ui() { return shared_ui_; }
  UiHarness& harness() { return harness_; }

  // The input of the next frame only.
  window_input::FrameInput& next_input() { return input_; }
  // The window's clipboard the frames read (in-process only unless replaced).
  window_input::DesktopClipboard& clipboard() { return clipboard_; }
  // One frame; returns the viewport commands it sent.
  std::vector<window_input::ViewportCommand> frame();
  // Ctrl+Alt+Shift and a press of `key` in the next frame.
  void press_session_shortcut(window_input::Key key);

 private:
  core::ui_state::SharedUiState shared_ui_;
  std::unique_ptr<ClientApp> app_;
  window_input::FrameInput input_;
  window_input::ViewportInfo viewport_;
  window_input::ViewportCommandQueue commands_;
  window_input::PlatformOutput output_;
  window_input::DesktopClipboard clipboard_{nullptr, nullptr};
  window_input::FrameImages images_;
  std::function<void()> wake_;
  std::vector<window_input::ViewportCommand> sent_;
  UiHarness harness_;
};

}  // namespace hollesmirn::native::testing
