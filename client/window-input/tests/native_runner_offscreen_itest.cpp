// The runner without a display (SDL's offscreen driver, tests only): frames run, the
// application sees a started ImGui frame, textures upload, and the real program's refusal
// to run without a display.

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <thread>

#include "support/desktop_library_leaks.hpp"
#include "window_input/loop/native_runner.hpp"

namespace hollesmirn::window_input {
namespace {

// Counts frames through a pointer owned by the test, and checks what the runner hands each update.
class DrawingApp final : public App {
 public:
  explicit DrawingApp(int* frames) : frames_(frames) {}

  // ImGui's frame count matches the update count, so each update runs inside one started frame.
  // The previous frame's CPU time is empty only on the first frame.
  void update(FrameContext& frame) override {
    ++*frames_;
    EXPECT_EQ(ImGui::GetCurrentContext(), &frame.imgui);
    EXPECT_EQ(ImGui::GetFrameCount(), *frames_);
    EXPECT_GE(frame.input_time, 0.0);
    EXPECT_EQ(frame.previous_frame_cpu_seconds.has_value(), *frames_ > 1);
    // Made once. A valid texture skips this block on every later frame.
    if (!texture_.valid()) {
      // 64 by 32 RGBA is 8192 bytes, each set to 0x80.
      std::vector<std::uint8_t> pixels(64 * 32 * 4, 0x80);
      auto created = create_rgba_texture(64, 32, pixels, TextureFilter::Nearest);
      ASSERT_TRUE(created.has_value());
      texture_ = std::move(*created);
      // A sub-rectangle of a wider source image.
      EXPECT_TRUE(update_rgba_texture(texture_, RgbaRegion{pixels, 64, 8, 4, 16, 16}).has_value());
      // Starting at x 60 with width 8 ends at 68, past the 64 texels, which gives InvalidSize.
      EXPECT_EQ(update_rgba_texture(texture_, RgbaRegion{pixels, 64, 60, 0, 8, 8}).error(),
                TextureError::InvalidSize);
      EXPECT_EQ(create_rgba_texture(0, 4, {}, TextureFilter::Linear).error(),
                TextureError::InvalidSize);
      // A 4 by 4 RGBA texture needs 64 bytes, so 10 bytes gives PixelsTooShort.
      EXPECT_EQ(create_rgba_texture(4, 4, std::span<const std::uint8_t>(pixels.data(), 10),
                                    TextureFilter::Linear)
                    .error(),
                TextureError::PixelsTooShort);
    }
    ImGui::Begin("Smoke");
    ImGui::TextUnformatted("frame");
    ImGui::Image(texture_.imgui_id(), ImVec2(64, 32));
    ImGui::End();
    // The same resize is sent on every frame.
    frame.viewport_commands.send(viewport_command::InnerSize{{300, 200}});
  }

 private:
  int* frames_;
  Texture texture_;
};

TEST(NativeRunnerOffscreen, RunsFramesAndEndsNormally) {
  // The offscreen driver is used only because allow_offscreen_driver is set below; without it the
  // run is refused.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  NativeOptions options;
  options.title = "Smoke";
  options.inner_size = Vec2{320, 240};
  options.allow_offscreen_driver = true;
  // The run ends normally after four updates, which is why the frame count is expected to be
  // exactly 4.
  options.frame_limit = 4;
  int frames = 0;
  std::uint32_t max_side = 0;
  const auto result = run_native(options, [&](CreationContext& creation) {
    max_side = creation.max_texture_side;
    // No ImGui settings file is used.
    EXPECT_EQ(ImGui::GetIO().IniFilename, nullptr);
    return std::make_unique<DrawingApp>(&frames);
  });
  ASSERT_TRUE(result.has_value()) << result.error().to_string();
  EXPECT_EQ(frames, 4);
  EXPECT_GE(max_side, 2048U);
}

// A screen replaced by background work drops its texture on a thread without the GPU
// context; the name must still be deleted, on the UI thread, before the next frame.
class ForeignDropApp final : public App {
 public:
  explicit ForeignDropApp(bool* deleted) : deleted_(deleted) {}

  void update(FrameContext&) override {
    ++frames_;
    if (frames_ == 1) {
      auto created = create_rgba_texture(8, 8, {}, TextureFilter::Nearest);
      ASSERT_TRUE(created.has_value());
      // The texture's ImGui id carries its GL name, which is read back here to check it later with
      // glIsTexture.
      name_ = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(created->imgui_id()));
      EXPECT_EQ(glIsTexture(name_), GL_TRUE);
      // The texture is moved into the thread and destroyed there, on a thread that has no GL
      // context.
      std::thread([texture = std::move(*created)]() mutable {
        const Texture dropped = std::move(texture);
      }).join();
    } else if (frames_ == 2) {
      *deleted_ = glIsTexture(name_) == GL_FALSE;
    }
    ImGui::Begin("Drop");
    ImGui::End();
  }

 private:
  bool* deleted_;
  int frames_ = 0;
  GLuint name_ = 0;
};

TEST(NativeRunnerOffscreen, TextureDroppedOffTheUiThreadIsDeletedBeforeTheNextFrame) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  NativeOptions options;
  options.title = "Drop";
  options.inner_size = Vec2{64, 64};
  options.allow_offscreen_driver = true;
  options.frame_limit = 2;
  bool deleted = false;
  const auto result = run_native(
      options, [&](CreationContext&) { return std::make_unique<ForeignDropApp>(&deleted); });
  ASSERT_TRUE(result.has_value()) << result.error().to_string();
  EXPECT_TRUE(deleted);
}

// The first run is refused with NoDisplay because allow_offscreen_driver is left unset. The second
// run has no driver and no display variables, and fails with the error text shown. The app factory
// is called in neither run.
TEST(NativeRunnerOffscreen, ProgramRefusesToRunWithoutADisplay) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  NativeOptions options;
  options.title = "Refused";
  bool created = false;
  auto result = run_native(options, [&](CreationContext&) {
    created = true;
    return std::unique_ptr<App>();
  });
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, RunnerErrorKind::NoDisplay);

  unsetenv("SDL_VIDEODRIVER");
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  result = run_native(options, [&](CreationContext&) {
    created = true;
    return std::unique_ptr<App>();
  });
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().to_string(),
            "no X11 or Wayland display: neither DISPLAY nor WAYLAND_DISPLAY is set");
  EXPECT_FALSE(created);
}

}  // namespace
}  // namespace hollesmirn::window_input
