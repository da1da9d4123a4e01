// The viewer in the real runner without a display (SDL's offscreen driver), where the desktop
// reaches the window through its texture: the first frame uploads the whole framebuffer, later
// frames only its dirty rectangles, a resize uploads the whole image again, and a desktop beyond
// the GPU's texture limit shows a message. The texture is read back through a GL framebuffer
// object.

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/rfb/framebuffer.hpp"
#include "native/viewer/remote_viewer.hpp"
#include "support/desktop_library_leaks.hpp"
#include "viewer_test_session.hpp"
#include "window_input/loop/native_runner.hpp"

namespace hollesmirn::native {
namespace {

namespace wi = window_input;

using Pixels = std::vector<std::uint8_t>;

void fill(core::rfb::Framebuffer& fb, std::uint32_t x, std::uint32_t y, std::uint32_t w,
          std::uint32_t h, std::uint8_t shade) {
  for (std::uint32_t row = y; row < y + h; ++row) {
    for (std::uint32_t col = x; col < x + w; ++col) {
      const std::size_t at = (std::size_t{row} * fb.width + col) * 4;
      fb.pixels[at] = shade;
      fb.pixels[at + 1] = static_cast<std::uint8_t>(col);
      fb.pixels[at + 2] = static_cast<std::uint8_t>(row);
      fb.pixels[at + 3] = 255;
    }
  }
}

// The framebuffer's pixels (blue, green, red, fourth byte) as red, green, blue, alpha.
Pixels as_rgba(Pixels pixels) {
  for (std::size_t at = 0; at + 3 < pixels.size(); at += 4) std::swap(pixels[at], pixels[at + 2]);
  return pixels;
}

Pixels read_back(const wi::Texture& texture) {
  const GLuint name = texture.gl_name();
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
  Pixels pixels(std::size_t{texture.width()} * texture.height() * 4);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, static_cast<GLsizei>(texture.width()),
                 static_cast<GLsizei>(texture.height()), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  } else {
    ADD_FAILURE() << "texture not readable";
  }
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  glDeleteFramebuffers(1, &fbo);
  return pixels;
}

class ViewerApp final : public wi::App {
 public:
  explicit ViewerApp(int& frames) : frames_(frames) {}

  void update(wi::FrameContext& frame) override {
    ++frames_;
    check_previous_frame();
    prepare_frame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(320, 240));
    ImGui::Begin("##viewer_test", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    result_ = show_remote_viewer(frame, test_.session, state_, true, nullptr, true);
    shown_ = frame.images.surfaces().size();
    ImGui::End();
  }

 private:
  core::rfb::Framebuffer& fb() { return test_.session.framebuffer->framebuffer; }
  const wi::Texture* texture() const {
    return state_.picture ? state_.picture->texture() : nullptr;
  }

  // What this frame's viewer will see.
  void prepare_frame() {
    switch (frames_) {
      case 1:  // a fresh session: pattern 10, not marked dirty
        test_.session.framebuffer = core::rfb::make_shared_framebuffer(64, 48);
        fill(fb(), 0, 0, 64, 48, 10);
        core::rfb::clear_dirty(fb());
        expected_.assign(fb().pixels.begin(), fb().pixels.end());
        break;
      case 2: {  // one good rectangle, two bad ones, and a change nobody marked dirty
        const Pixels before(fb().pixels.begin(), fb().pixels.end());
        fill(fb(), 8, 4, 16, 8, 20);
        fill(fb(), 56, 40, 8, 8, 30);  // only inside the rectangle that reaches past the edge
        expected_.assign(fb().pixels.begin(), fb().pixels.end());
        for (std::uint32_t row = 40; row < 48; ++row) {
          const std::size_t at = (std::size_t{row} * 64 + 56) * 4;
          std::copy_n(before.begin() + static_cast<std::ptrdiff_t>(at), 8 * 4,
                      expected_.begin() + static_cast<std::ptrdiff_t>(at));
        }
        fb().dirty_rects = {{8, 4, 16, 8}, {0, 0, 0, 5}, {56, 40, 9, 8}};
        fb().dirty = true;
        break;
      }
      case 3:  // the server resized the desktop
        core::rfb::resize_framebuffer(fb(), 32, 16);
        fill(fb(), 0, 0, 32, 16, 40);
        expected_.assign(fb().pixels.begin(), fb().pixels.end());
        break;
      case 4:  // beyond every texture limit (16384 is the peer cap as well)
        core::rfb::resize_framebuffer(fb(), wi::max_texture_size() + 1, 1);
        break;
      default:
        break;
    }
  }

  void check_previous_frame() {
    switch (frames_) {
      case 2: {
        ASSERT_NE(texture(), nullptr);
        EXPECT_EQ(texture()->width(), 64U);
        EXPECT_EQ(texture()->height(), 48U);
        EXPECT_EQ(read_back(*texture()), as_rgba(expected_));
        EXPECT_EQ(shown_, 1U);
        // New pixels wake the runner: the viewer gave the framebuffer the runner's wake.
        EXPECT_TRUE(static_cast<bool>(test_.session.framebuffer->on_change));
        // The area (320 x 240 points) is far from 64 x 48: one request, the smallest size.
        const auto events = test_.events();
        ASSERT_EQ(events.size(), 1U);
        const auto* request = std::get_if<core::rfb::RfbSetDesktopSize>(&events[0].event);
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->width, 640);
        EXPECT_EQ(request->height, 360);
        EXPECT_FALSE(result_.paste_requested);
        break;
      }
      case 3:
        ASSERT_NE(texture(), nullptr);
        EXPECT_EQ(read_back(*texture()), as_rgba(expected_));
        EXPECT_FALSE(fb().dirty);
        EXPECT_TRUE(fb().dirty_rects.empty());
        EXPECT_TRUE(test_.events().empty());  // the same wanted size is not asked again
        break;
      case 4:
        ASSERT_NE(texture(), nullptr);
        EXPECT_EQ(texture()->width(), 32U);
        EXPECT_EQ(read_back(*texture()), as_rgba(expected_));
        break;
      case 5:  // a message in place of the desktop
        EXPECT_EQ(shown_, 0U);
        EXPECT_FALSE(result_.has_focus);
        break;
      default:
        break;
    }
  }

  testing::TestSession test_;
  ViewerState state_;
  ViewerResult result_;
  std::size_t shown_ = 0;
  Pixels expected_;
  int& frames_;
};

// Local input through the whole viewer: the toolkit's own pointer state decides hovering and
// focus, the frame's events (made up here) become RFB events.
class InputApp final : public wi::App {
 public:
  explicit InputApp(int& frames) : frames_(frames) {}

  void update(wi::FrameContext& frame) override {
    ++frames_;
    if (frames_ == 1) {
      test_.session.framebuffer = core::rfb::make_shared_framebuffer(64, 48);
      ImGui::GetIO().MousePos = ImVec2(100, 100);  // seen by the next frame's hover test
    }
    const bool field_wanted = frames_ >= 3;
    bool field_active = false;
    if (field_wanted) {
      ImGui::SetNextWindowPos(ImVec2(200, 170));
      ImGui::SetNextWindowSize(ImVec2(110, 60));
      ImGui::Begin("Chat", nullptr, ImGuiWindowFlags_NoSavedSettings);
      ImGui::SetKeyboardFocusHere();
      ImGui::InputText("##message", field_text_, sizeof field_text_);
      field_active = ImGui::IsItemActive();
      ImGui::End();
    }

    wi::FrameInput input;
    input.focused = true;
    input.pointer_position = wi::Vec2{100, 100};
    if (frames_ >= 2) {
      input.events.emplace_back(
          wi::PointerButtonEvent{{100, 100}, wi::PointerButton::Primary, true, {}});
      input.events.emplace_back(
          wi::PointerButtonEvent{{100, 100}, wi::PointerButton::Primary, false, {}});
      input.events.emplace_back(wi::TextEvent{"a", {}});
    }
    wi::ViewportCommandQueue commands;
    wi::FrameContext context{frame.imgui,      input,           frame.previous_frame_cpu_seconds,
                             frame.input_time, frame.viewport,  commands,
                             frame.output,     frame.clipboard, frame.images,
                             frame.wake};

    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(320, 240));
    ImGui::Begin("##viewer_test", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    const ViewerResult result =
        show_remote_viewer(context, test_.session, state_, true, nullptr, true);
    ImGui::End();
    const auto events = test_.events();
    const auto sent = commands.take();

    if (frames_ == 2) {
      // Hovered: the viewer takes the keys; the click of this frame arrives whole, and the
      // pointer standing where it was released sends nothing more.
      EXPECT_TRUE(result.has_focus);
      const auto at = map_to_image({100, 100}, {8, 8}, {224.0F * 64 / 48, 224}, 64, 48);
      const std::vector<core::rfb::RfbInputEvent> expected = {
          testing::pointer(at.x, at.y, 1), testing::pointer(at.x, at.y, 0),
          testing::key(0x61, true), testing::key(0x61, false)};
      EXPECT_EQ(events, expected);
      ASSERT_EQ(sent.size(), 3U);
      EXPECT_TRUE(std::get<wi::viewport_command::ImeAllowed>(sent[0]).value);
      EXPECT_EQ(std::get<wi::viewport_command::SetImePurpose>(sent[1]).purpose,
                wi::ImePurpose::Normal);
      EXPECT_TRUE(std::holds_alternative<wi::viewport_command::ImeRect>(sent[2]));
    }
    if (field_active) {
      ++field_frames_;
      // A field of the program has the keys: typing stays out of the remote desktop.
      EXPECT_FALSE(result.has_focus);
      for (const auto& event : events) {
        EXPECT_FALSE(std::holds_alternative<core::rfb::RfbKey>(event.event));
      }
    }
  }

  ~InputApp() override { EXPECT_GE(field_frames_, 2); }

 private:
  testing::TestSession test_;
  ViewerState state_;
  char field_text_[32] = {};
  int field_frames_ = 0;
  int& frames_;
};

TEST(ViewerRemoteViewer, ClickAndTypingReachTheRemoteOnlyWhileTheViewerHasTheKeys) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  wi::NativeOptions options;
  options.title = "Viewer input";
  options.inner_size = wi::Vec2{320, 240};
  options.allow_offscreen_driver = true;
  options.frame_limit = 7;
  int frames = 0;
  const auto result = wi::run_native(
      options, [&](wi::CreationContext&) { return std::make_unique<InputApp>(frames); });
  ASSERT_TRUE(result.has_value()) << result.error().to_string();
  EXPECT_EQ(frames, 7);
}

TEST(ViewerRemoteViewer, UploadsWholeThenDirtyRectanglesAndRefusesOversizedDesktops) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  wi::NativeOptions options;
  options.title = "Viewer";
  options.inner_size = wi::Vec2{320, 240};
  options.allow_offscreen_driver = true;
  options.frame_limit = 5;
  int frames = 0;
  const auto result = wi::run_native(
      options, [&](wi::CreationContext&) { return std::make_unique<ViewerApp>(frames); });
  ASSERT_TRUE(result.has_value()) << result.error().to_string();
  EXPECT_EQ(frames, 5);
}

}  // namespace
}  // namespace hollesmirn::native
