/*
 * AppDriver couples a ClientApp to a UiHarness: each harness frame builds a FrameContext from the
 * driver's own input, viewport, command, output, clipboard, image and wake state, calls update,
 * moves the commands the app sent into sent_ and clears the input. Tests queue input with
 * press_session_shortcut, then call frame, which runs one frame and returns that frame's commands.
 */
#include "app_driver.hpp"

#include <utility>

namespace hollesmirn::native::testing {
namespace {

// Gives any logo image a texture id of 1 and the image's size, so the logo draws with no real
// texture created.
Expected<LogoTexture, std::string> fake_logo_texture(const RgbaImage& image) {
  return LogoTexture{nullptr, ui::LogoHandle{reinterpret_cast<ImTextureID>(std::uintptr_t{1}),
                                             ImVec2(static_cast<float>(image.width),
                                                    static_cast<float>(image.height))}};
}

}  // namespace

AppDriver::AppDriver(core::ui_state::UiPhase initial, bool suppress_v1_features, ImVec2 window_size)
    : shared_ui_(std::move(initial)),
      app_(std::make_unique<ClientApp>(nullptr, shared_ui_, suppress_v1_features,
                                       fake_logo_texture)),
      harness_(
          [this] {
            // Images are cleared each frame so only this frame's are kept.
            images_.clear();
            window_input::FrameContext context{*ImGui::GetCurrentContext(),
                                               input_,
                                               std::nullopt,
                                               0.0,
                                               viewport_,
                                               commands_,
                                               output_,
                                               clipboard_,
                                               images_,
                                               wake_};
            app_->update(context);
            // Taking the commands leaves the queue empty, so each frame returns only what it sent.
            sent_ = commands_.take();
            // Input is reset after update, so a queued key is handled by exactly one frame.
            input_ = window_input::FrameInput{};
          },
          window_size) {}

std::vector<window_input::ViewportCommand> AppDriver::frame() {
  harness_.run_frames(1);
  return std::exchange(sent_, {});
}

void AppDriver::press_session_shortcut(window_input::Key key) {
  // Sets all four modifier flags, both for the frame and on the key event itself.
  input_.modifiers =
      window_input::Modifiers{.alt = true, .ctrl = true, .shift = true, .command = true};
  window_input::KeyEvent press;
  press.key = key;
  press.pressed = true;
  press.modifiers = input_.modifiers;
  input_.events.emplace_back(std::move(press));
}

}  // namespace hollesmirn::native::testing
