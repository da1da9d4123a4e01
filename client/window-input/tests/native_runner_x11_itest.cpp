// The runner's window on a real X server (Xvfb, OpenGL ES 3 through Mesa's software GLX):
// title, sizes, minimum size, icon and class as other X clients see them, and viewport commands
// carried out.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "support/desktop_library_leaks.hpp"
#include "support/xvfb_server.hpp"
#include "window_input/loop/native_runner.hpp"
#include "window_input/render/frame_images.hpp"
#include "window_input/render/frame_present.hpp"
#include "window_input/render/pixel_surface.hpp"
#include "window_input/render/texture_upload.hpp"

// Last: Xlib's macros (CursorShape, None, Bool ...) would clash with the names above.
#include <GLES3/gl3.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/shm.h>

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
constexpr int kPatchWindowWidth = 320;
constexpr int kPatchWindowHeight = 300;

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

// Red, green, blue, 255 (a plain texture's order); `patched` gives the patches their second
// colours.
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

// The same pixels as the window's: blue, green, red, then a byte it does not show.
std::vector<std::uint8_t> window_order(std::vector<std::uint8_t> pixels) {
  for (std::size_t at = 0; at < pixels.size(); at += 4) {
    std::swap(pixels[at], pixels[at + 2]);
    pixels[at + 3] = 0;
  }
  return pixels;
}

// Pixels in a System V segment, as the framebuffer keeps them, and what changed since the draw
// step last looked.
class SegmentPixels final : public PixelSource {
 public:
  SegmentPixels() {
    id_ = shmget(IPC_PRIVATE, kBytes, IPC_CREAT | 0600);
    if (id_ < 0) return;
    void* at = shmat(id_, nullptr, 0);
    shmctl(id_, IPC_RMID, nullptr);  // gone once the last one lets go
    if (at != reinterpret_cast<void*>(-1)) data_ = static_cast<std::uint8_t*>(at);
  }
  ~SegmentPixels() override {
    if (data_ != nullptr) shmdt(data_);
  }
  SegmentPixels(const SegmentPixels&) = delete;
  SegmentPixels& operator=(const SegmentPixels&) = delete;
  [[nodiscard]] bool ready() const { return data_ != nullptr; }

  void set(const std::vector<std::uint8_t>& rgba, const Patch& p) {
    const std::vector<std::uint8_t> pixels = window_order(rgba);
    for (std::uint32_t y = p.y; y < p.y + p.h; ++y) {
      const std::size_t at = (std::size_t{y} * kPatchWidth + p.x) * 4;
      std::memcpy(data_ + at, pixels.data() + at, std::size_t{p.w} * 4);
    }
    changes_.rects.push_back({static_cast<int>(p.x), static_cast<int>(p.y),
                              static_cast<int>(p.x + p.w), static_cast<int>(p.y + p.h)});
  }

  void take_changes(const Use& use) override {
    use({data_, kPatchWidth, kPatchHeight, std::size_t{kPatchWidth} * 4, id_}, changes_);
    changes_ = {};
  }

 private:
  static constexpr std::size_t kBytes = std::size_t{kPatchWidth} * kPatchHeight * 4;
  int id_ = -1;
  std::uint8_t* data_ = nullptr;
  SourceChanges changes_{.whole = true, .rects = {}};
};

// What the window shows, as red, green, blue, 255: what the X server holds, whichever way the
// pixels reached it.
std::vector<std::uint8_t> window_picture() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(SDL_GL_GetCurrentWindow(), &info) != SDL_TRUE) return {};
  Display* display = info.info.x11.display;
  XSync(display, False);
  XImage* image = XGetImage(display, info.info.x11.window, 0, 0, kPatchWindowWidth,
                            kPatchWindowHeight, AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  std::vector<std::uint8_t> pixels;
  pixels.reserve(std::size_t{kPatchWindowWidth} * kPatchWindowHeight * 4);
  for (int y = 0; y < kPatchWindowHeight; ++y) {
    for (int x = 0; x < kPatchWindowWidth; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      pixels.push_back(static_cast<std::uint8_t>(pixel >> 16));
      pixels.push_back(static_cast<std::uint8_t>(pixel >> 8));
      pixels.push_back(static_cast<std::uint8_t>(pixel));
      pixels.push_back(255);
    }
  }
  XDestroyImage(image);
  return pixels;
}

// What a scene draws: a plain texture's images; the program's pixels copied and drawn scaled
// under a translucent window (their changes go through the surface's texture); or the
// program's pixels copied alone, its two halves swapped as two monitors' tiles are (their
// changes go straight into the window where it takes them).
enum class Scene : std::uint8_t { Texture, SurfaceUnderWindow, SurfaceAlone };

struct PatchedPicture {
  std::vector<std::uint8_t> window;  // red, green, blue, 255
  bool kept = false;                 // a frame may draw only a part of the window
  bool puts_pixels = false;          // the window system takes the program's pixels
  // SurfaceAlone: the surface's texture as the last frame left it.
  std::vector<std::uint8_t> surface_texture;
};

// Reads back a texture through a framebuffer object, as red, green, blue, alpha.
std::vector<std::uint8_t> texture_pixels(const Texture& texture) {
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.gl_name(), 0);
  std::vector<std::uint8_t> pixels(std::size_t{texture.width()} * texture.height() * 4);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
    glReadPixels(0, 0, static_cast<GLsizei>(texture.width()),
                 static_cast<GLsizei>(texture.height()), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  }
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  glDeleteFramebuffers(1, &fbo);
  return pixels;
}

// The same picture two ways: patched over frames that repeat their draw lists (redrawn, or
// put, where the patches show), or made with the final pixels from the start (drawn whole).
// Reads what the window shows after the last patch's frame.
class PatchedPictureApp final : public App {
 public:
  PatchedPictureApp(Scene scene, bool patch_over_frames, PatchedPicture& found)
      : scene_(scene), patch_over_frames_(patch_over_frames), found_(found) {}

  void update(FrameContext& frame) override {
    ++frames_;
    const std::vector<std::uint8_t> final_pixels = patch_image(true);
    if (frames_ == 1) start(final_pixels);
    const int patch = frames_ - kFirstPatchFrame;
    if (patch_over_frames_ && patch >= 0 && patch < static_cast<int>(std::size(kPatches))) {
      const Patch& p = kPatches[patch];
      if (scene_ == Scene::Texture) {
        ASSERT_TRUE(
            update_rgba_texture(texture_, RgbaRegion{final_pixels, kPatchWidth, p.x, p.y, p.w, p.h})
                .has_value());
      } else {
        pixels_->set(final_pixels, p);
      }
    }
    if (frames_ == kPatchReadFrame) {
      found_.window = window_picture();
      const FramePresenter presenter = FramePresenter::for_window(SDL_GL_GetCurrentWindow());
      // Over GLX (copied in parts) or EGL (a preserved buffer).
      found_.kept = presenter.keeps_back_buffer();
      found_.puts_pixels = presenter.puts_pixels();
      if (surface_->texture() != nullptr) {
        found_.surface_texture = texture_pixels(*surface_->texture());
      }
    }
    ImDrawList& background = *ImGui::GetBackgroundDrawList();
    switch (scene_) {
      case Scene::Texture:
        add_opaque_image(background, texture_.imgui_id(), ImVec2(0, 0),
                         ImVec2(kPatchWidth, kPatchHeight), ImVec2(0, 0), ImVec2(1, 1));
        // Stretched by an uneven factor: nearest sampling picks texels between pixel edges.
        add_opaque_image(background, texture_.imgui_id(), ImVec2(3, 140), ImVec2(303.5F, 290.25F),
                         ImVec2(0, 0), ImVec2(1, 1));
        // Part of the texture, texel for pixel, running past the window's right edge.
        add_opaque_image(background, texture_.imgui_id(), ImVec2(230, 20), ImVec2(358, 84),
                         ImVec2(0.25F, 0.5F), ImVec2(0.75F, 1.0F));
        translucent_window();
        break;
      case Scene::SurfaceUnderWindow:
        frame.images.add_copy(background, surface_, {0, 0, 256, 128}, {0, 0, 256, 128});
        ASSERT_TRUE(frame.images
                        .add_scaled(background, surface_, kPatchWidth, kPatchHeight, ImVec2(3, 140),
                                    ImVec2(303.5F, 290.25F), ImVec2(0, 0), ImVec2(1, 1))
                        .has_value());
        // Running past the window's right edge.
        frame.images.add_copy(background, surface_, {64, 64, 192, 128}, {230, 20, 358, 84});
        translucent_window();
        break;
      case Scene::SurfaceAlone:
        frame.images.add_copy(background, surface_, {128, 0, 256, 128}, {0, 0, 128, 128});
        frame.images.add_copy(background, surface_, {0, 0, 128, 128}, {128, 0, 256, 128});
        break;
    }
  }

 private:
  void start(const std::vector<std::uint8_t>& final_pixels) {
    const std::vector<std::uint8_t> first = patch_over_frames_ ? patch_image(false) : final_pixels;
    if (scene_ == Scene::Texture) {
      auto created = create_rgba_texture(kPatchWidth, kPatchHeight, first, TextureFilter::Nearest);
      ASSERT_TRUE(created.has_value());
      texture_ = std::move(*created);
    }
    auto pixels = std::make_shared<SegmentPixels>();
    ASSERT_TRUE(pixels->ready());
    pixels->set(first, {0, 0, kPatchWidth, kPatchHeight});
    pixels_ = pixels;
    surface_ = std::make_shared<PixelSurface>(std::move(pixels));
  }

  // A window over the images: drawn again where they change, blended over them.
  static void translucent_window() {
    ImGui::SetNextWindowPos(ImVec2(100, 60));
    ImGui::SetNextWindowSize(ImVec2(200, 120));
    ImGui::SetNextWindowBgAlpha(0.5F);
    ImGui::Begin("Over", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::TextUnformatted("text over the desktop");
    ImGui::End();
  }

  Scene scene_;
  bool patch_over_frames_;
  PatchedPicture& found_;
  int frames_ = 0;
  Texture texture_;
  std::shared_ptr<SegmentPixels> pixels_;
  std::shared_ptr<PixelSurface> surface_;
};

PatchedPicture patched_picture(Scene scene, bool patch_over_frames) {
  NativeOptions options;
  options.title = "Patched";
  options.inner_size = Vec2{kPatchWindowWidth, kPatchWindowHeight};
  options.frame_limit = kPatchReadFrame;
  PatchedPicture found;
  const auto result = run_native(options, [&](CreationContext&) {
    return std::make_unique<PatchedPictureApp>(scene, patch_over_frames, found);
  });
  EXPECT_TRUE(result.has_value()) << result.error().to_string();
  return found;
}

std::size_t differing_pixels(const std::vector<std::uint8_t>& a,
                             const std::vector<std::uint8_t>& b) {
  std::size_t differing = 0;
  for (std::size_t i = 0; i + 3 < std::min(a.size(), b.size()); i += 4) {
    differing += std::memcmp(&a[i], &b[i], 3) != 0 ? 1 : 0;
  }
  return differing;
}

TEST(NativeRunnerX11, RedrawingWhereTexturesChangedGivesTheWholeFramesPicture) {
  test_support::XvfbServer server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  setenv("DISPLAY", server.display().c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  for (const Scene scene : {Scene::Texture, Scene::SurfaceUnderWindow, Scene::SurfaceAlone}) {
    SCOPED_TRACE(testing::Message() << "scene " << static_cast<int>(scene));
    const PatchedPicture whole = patched_picture(scene, false);
    const PatchedPicture patched = patched_picture(scene, true);
    ASSERT_EQ(whole.window.size(), std::size_t{kPatchWindowWidth} * kPatchWindowHeight * 4);
    ASSERT_EQ(patched.window.size(), whole.window.size());
    EXPECT_TRUE(patched.kept) << "the back buffer is not kept: every frame was drawn whole";
    EXPECT_EQ(differing_pixels(patched.window, whole.window), 0U);
    if (scene != Scene::SurfaceAlone) continue;
    // Xvfb takes the program's pages: the patches reached the window without the texture,
    // which still holds the first pixels.
    EXPECT_TRUE(patched.puts_pixels);
    const std::vector<std::uint8_t> first = patch_image(false);
    EXPECT_EQ(differing_pixels(patched.surface_texture, first), 0U);
    // Each tile shows its half of the pixels, pixel for pixel.
    const std::vector<std::uint8_t> final_pixels = patch_image(true);
    std::size_t wrong = 0;
    for (std::uint32_t y = 0; y < kPatchHeight; ++y) {
      for (std::uint32_t x = 0; x < kPatchWidth; ++x) {
        const std::uint32_t source_x = (x + 128) % 256;
        wrong += std::memcmp(&patched.window[(std::size_t{y} * kPatchWindowWidth + x) * 4],
                             &final_pixels[(std::size_t{y} * kPatchWidth + source_x) * 4], 3) != 0;
      }
    }
    EXPECT_EQ(wrong, 0U);
  }
}

}  // namespace
}  // namespace hollesmirn::window_input
