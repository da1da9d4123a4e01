// The runner's window on a real X server (Xvfb, OpenGL ES 3 through Mesa's software GLX):
// title, sizes, minimum size, icon and class as other X clients see them, and viewport commands
// carried out.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "support/desktop_library_leaks.hpp"
#include "support/xvfb_server.hpp"
#include "window_input/loop/native_runner.hpp"
#include "window_input/render/frame_present.hpp"
#include "window_input/render/texture_upload.hpp"

// Last: Xlib's macros (CursorShape, None, Bool ...) would clash with the names above.
#include <GLES3/gl3.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace hollesmirn::window_input {
namespace {

using ::testing::HasSubstr;

std::string window_query(const std::string& tool, const std::string& extra = "") {
  return test_support::run_capture("timeout 10 " + tool + " -name 'Hollesmirn Client' " + extra +
                                   " 2>&1")
      .value_or("(failed)");
}

struct Findings {
  std::string created_geometry;
  std::string size_hints;
  std::string icon;
  std::string window_class;
  std::string moved_geometry;
  ViewportInfo info_at_start;
  ViewportInfo info_after_commands;
};

class InspectingApp final : public App {
 public:
  explicit InspectingApp(Findings& findings) : found_(findings) {}

  void update(FrameContext& frame) override {
    ++frames_;
    ImGui::Begin("Inspect");
    ImGui::TextUnformatted("window");
    ImGui::End();
    if (frames_ == 5) {
      found_.created_geometry = window_query("xwininfo");
      found_.size_hints = window_query("xprop", "WM_NORMAL_HINTS");
      found_.icon = window_query("xprop", "_NET_WM_ICON");
      found_.window_class = window_query("xprop", "WM_CLASS");
      found_.info_at_start = frame.viewport;
      // In queue order: the minimum goes first, or SDL keeps the height at 680.
      frame.viewport_commands.send(viewport_command::MinInnerSize{{0, 0}});
      frame.viewport_commands.send(viewport_command::InnerSize{{600, 650}});
      frame.viewport_commands.send(viewport_command::OuterPosition{{80, 90}});
    }
    if (frames_ == 15) {
      found_.moved_geometry = window_query("xwininfo");
      found_.info_after_commands = frame.viewport;
      frame.request_close();
    }
  }

  Findings& found_;
  int frames_ = 0;
};

TEST(NativeRunnerX11, WindowMatchesTheOptions) {
  test_support::XvfbServer server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  setenv("DISPLAY", server.display().c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");

  NativeOptions options;
  options.title = "Hollesmirn Client";
  options.inner_size = Vec2{520, 700};
  options.min_inner_size = Vec2{480, 680};
  options.icon = WindowIcon{2, 2, std::vector<std::uint8_t>(16, 0xff)};
  options.app_id = "com.hollesmirn.client";
  Findings found;
  const auto result =
      run_native(options, [&](CreationContext&) { return std::make_unique<InspectingApp>(found); });
  ASSERT_TRUE(result.has_value()) << result.error().to_string();

  EXPECT_THAT(found.created_geometry, HasSubstr("Width: 520"));
  EXPECT_THAT(found.created_geometry, HasSubstr("Height: 700"));
  EXPECT_THAT(found.size_hints, HasSubstr("program specified minimum size: 480 by 680"));
  EXPECT_THAT(found.icon, HasSubstr("Icon (2 x 2)"));
  EXPECT_THAT(found.window_class, HasSubstr("\"com.hollesmirn.client\""));
  EXPECT_EQ(found.info_at_start.title, "Hollesmirn Client");
  ASSERT_TRUE(found.info_at_start.inner_rect.has_value());
  EXPECT_EQ(found.info_at_start.inner_rect->width(), 520.0F);
  EXPECT_EQ(found.info_at_start.monitor_size, (Vec2{1280, 1024}));
  EXPECT_FALSE(found.info_at_start.minimized);

  EXPECT_THAT(found.moved_geometry, HasSubstr("Width: 600"));
  EXPECT_THAT(found.moved_geometry, HasSubstr("Height: 650"));
  EXPECT_THAT(found.moved_geometry, HasSubstr("Absolute upper-left X:  80"));
  EXPECT_THAT(found.moved_geometry, HasSubstr("Absolute upper-left Y:  90"));
  ASSERT_TRUE(found.info_after_commands.inner_rect.has_value());
  EXPECT_EQ(found.info_after_commands.inner_rect->min, (Vec2{80, 90}));
}

// Plays the drag source of XDND: announces a drag over the window, then leaves.
class DragSource {
 public:
  DragSource() : display_(XOpenDisplay(nullptr)) {}
  ~DragSource() {
    if (display_ != nullptr) {
      XCloseDisplay(display_);
    }
  }
  DragSource(const DragSource&) = delete;
  DragSource& operator=(const DragSource&) = delete;

  void send(const char* message, Window target) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = XInternAtom(display_, message, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(DefaultRootWindow(display_));
    event.xclient.data.l[1] = 5L << 24;  // XDND version 5, types in the message
    event.xclient.data.l[2] = static_cast<long>(XInternAtom(display_, "text/uri-list", False));
    XSendEvent(display_, target, False, NoEventMask, &event);
    XFlush(display_);
  }

 private:
  Display* display_;
};

class DragApp final : public App {
 public:
  explicit DragApp(std::vector<std::size_t>& hovered) : hovered_(hovered) {}

  void update(FrameContext& frame) override {
    ++frames_;
    hovered_.push_back(frame.input.hovered_files.size());
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(SDL_GL_GetCurrentWindow(), &info) != SDL_TRUE) {
      frame.request_close();
      return;
    }
    if (frames_ == 3) {
      source_.send("XdndEnter", info.info.x11.window);
    }
    if (frames_ == 8) {
      source_.send("XdndLeave", info.info.x11.window);
    }
    if (frames_ == 13) {
      frame.request_close();
    }
  }

 private:
  std::vector<std::size_t>& hovered_;
  DragSource source_;
  int frames_ = 0;
};

TEST(NativeRunnerX11, FilesDraggedOverTheWindowAreHovered) {
  test_support::XvfbServer server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  setenv("DISPLAY", server.display().c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");

  NativeOptions options;
  options.title = "Hollesmirn Client";
  options.inner_size = Vec2{200, 200};
  std::vector<std::size_t> hovered;
  const auto result =
      run_native(options, [&](CreationContext&) { return std::make_unique<DragApp>(hovered); });
  ASSERT_TRUE(result.has_value()) << result.error().to_string();
  ASSERT_EQ(hovered.size(), 13U);
  EXPECT_EQ(hovered[2], 0U);   // before the drag
  EXPECT_EQ(hovered[7], 1U);   // during it, one entry stands for the dragged files
  EXPECT_EQ(hovered[12], 0U);  // after it left
}

// ---- redrawing only what changed ----------------------------------------------------------

constexpr std::uint32_t kPatchWidth = 256;
constexpr std::uint32_t kPatchHeight = 128;

struct Patch {
  std::uint32_t x, y, w, h;
};
// Corners, edges, single texels and a row: where rounding would show.
constexpr Patch kPatches[] = {{10, 10, 20, 20}, {200, 100, 56, 28}, {0, 0, 1, 1},
                              {128, 64, 64, 1}, {255, 0, 1, 128},   {40, 90, 3, 30}};
// The window settles in the first frames; then one patch a frame; the frame after the last
// patch reads back the picture its frame drew.
constexpr int kFirstPatchFrame = 4;
constexpr int kPatchReadFrame = kFirstPatchFrame + static_cast<int>(std::size(kPatches));

std::vector<std::uint8_t> patch_image(bool patched) {
  std::vector<std::uint8_t> pixels(std::size_t{kPatchWidth} * kPatchHeight * 4);
  for (std::uint32_t y = 0; y < kPatchHeight; ++y) {
    for (std::uint32_t x = 0; x < kPatchWidth; ++x) {
      bool inside = false;
      for (const Patch& p : kPatches) {
        inside = inside || (x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h);
      }
      std::uint8_t* px = &pixels[(std::size_t{y} * kPatchWidth + x) * 4];
      const bool second = patched && inside;
      px[0] = static_cast<std::uint8_t>(second ? 255 - x : x);
      px[1] = static_cast<std::uint8_t>(second ? y * 2 : 255 - y);
      px[2] = static_cast<std::uint8_t>((x * 7 + y * 3) ^ (second ? 0x5a : 0));
      px[3] = 255;
    }
  }
  return pixels;
}

// The same picture two ways: patched texture by texture update over frames that repeat their
// draw lists (redrawn where the patches show), or made with the final pixels from the start
// (drawn whole); from a texture kept as RGBA (its images shaded) or in window order (those
// shown texel for pixel copied). Reads back what the frame before the last one drew.
class PatchedPictureApp final : public App {
 public:
  PatchedPictureApp(bool patch_over_frames, TextureStorage storage,
                    std::vector<std::uint8_t>* picture, bool* kept, bool* window_order)
      : patch_over_frames_(patch_over_frames),
        storage_(storage),
        picture_(picture),
        kept_(kept),
        window_order_(window_order) {}

  void update(FrameContext&) override {
    ++frames_;
    const std::vector<std::uint8_t> final_pixels = patch_image(true);
    if (frames_ == 1) {
      auto created = create_rgba_texture(kPatchWidth, kPatchHeight,
                                         patch_over_frames_ ? patch_image(false) : final_pixels,
                                         TextureFilter::Nearest, storage_);
      ASSERT_TRUE(created.has_value());
      texture_ = std::move(*created);
      *window_order_ = texture_.window_order();
    }
    const int patch = frames_ - kFirstPatchFrame;
    if (patch_over_frames_ && patch >= 0 && patch < static_cast<int>(std::size(kPatches))) {
      const Patch& p = kPatches[patch];
      ASSERT_TRUE(
          update_rgba_texture(texture_, RgbaRegion{final_pixels, kPatchWidth, p.x, p.y, p.w, p.h})
              .has_value());
    }
    if (frames_ == kPatchReadFrame) {
      GLint viewport[4] = {};
      glGetIntegerv(GL_VIEWPORT, viewport);
      picture_->resize(static_cast<std::size_t>(viewport[2]) * viewport[3] * 4);
      glReadPixels(0, 0, viewport[2], viewport[3], GL_RGBA, GL_UNSIGNED_BYTE, picture_->data());
      // Over GLX (copied in parts) or EGL (a preserved buffer).
      *kept_ = FramePresenter::for_window(SDL_GL_GetCurrentWindow()).keeps_back_buffer();
    }
    ImDrawList& background = *ImGui::GetBackgroundDrawList();
    add_opaque_image(background, texture_.imgui_id(), ImVec2(0, 0),
                     ImVec2(kPatchWidth, kPatchHeight), ImVec2(0, 0), ImVec2(1, 1));
    // Stretched by an uneven factor: nearest sampling picks texels between pixel edges.
    add_opaque_image(background, texture_.imgui_id(), ImVec2(3, 140), ImVec2(303.5F, 290.25F),
                     ImVec2(0, 0), ImVec2(1, 1));
    // Part of the texture, texel for pixel, running past the window's right edge.
    add_opaque_image(background, texture_.imgui_id(), ImVec2(230, 20), ImVec2(358, 84),
                     ImVec2(0.25F, 0.5F), ImVec2(0.75F, 1.0F));
    // A translucent window over both images: blended again where they change.
    ImGui::SetNextWindowPos(ImVec2(100, 60));
    ImGui::SetNextWindowSize(ImVec2(200, 120));
    ImGui::SetNextWindowBgAlpha(0.5F);
    ImGui::Begin("Over", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::TextUnformatted("text over the desktop");
    ImGui::End();
  }

 private:
  bool patch_over_frames_;
  TextureStorage storage_;
  std::vector<std::uint8_t>* picture_;
  bool* kept_;
  bool* window_order_;
  int frames_ = 0;
  Texture texture_;
};

TEST(NativeRunnerX11, RedrawingWhereTexturesChangedGivesTheWholeFramesPicture) {
  test_support::XvfbServer server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  setenv("DISPLAY", server.display().c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  const auto picture = [](bool patch_over_frames, TextureStorage storage) {
    NativeOptions options;
    options.title = "Patched";
    options.inner_size = Vec2{320, 300};
    options.frame_limit = kPatchReadFrame;
    std::vector<std::uint8_t> pixels;
    bool kept = false;
    bool window_order = false;
    const auto result = run_native(options, [&](CreationContext&) {
      return std::make_unique<PatchedPictureApp>(patch_over_frames, storage, &pixels, &kept,
                                                 &window_order);
    });
    EXPECT_TRUE(result.has_value()) << result.error().to_string();
    EXPECT_TRUE(kept) << "the back buffer is not kept: every frame was drawn whole";
    // Mesa's software GPU has BGRA textures, so the copies are what is compared here.
    EXPECT_EQ(window_order, storage == TextureStorage::WindowOrder);
    return pixels;
  };
  const std::vector<std::uint8_t> whole = picture(false, TextureStorage::Rgba);
  ASSERT_FALSE(whole.empty());
  const struct {
    bool patch_over_frames;
    TextureStorage storage;
  } cases[] = {{true, TextureStorage::Rgba},
               {true, TextureStorage::WindowOrder},
               {false, TextureStorage::WindowOrder}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "patched over frames " << c.patch_over_frames << ", window order "
                 << (c.storage == TextureStorage::WindowOrder));
    const std::vector<std::uint8_t> drawn = picture(c.patch_over_frames, c.storage);
    ASSERT_EQ(drawn.size(), whole.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < whole.size(); i += 4) {
      differing += std::memcmp(&drawn[i], &whole[i], 3) != 0 ? 1 : 0;
    }
    EXPECT_EQ(differing, 0U);
    // The patches did reach the picture (it is not the unpatched one).
    EXPECT_NE(drawn, std::vector<std::uint8_t>(drawn.size(), 0));
  }
}

}  // namespace
}  // namespace hollesmirn::window_input
