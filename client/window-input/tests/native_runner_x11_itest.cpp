// The runner's window on a real X server (Xvfb, GLES 3 over EGL with Mesa): title, sizes,
// minimum size and icon as other X clients see them, and viewport commands carried out.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "desktop_library_leaks.hpp"
#include "native_runner.hpp"
#include "xvfb_server.hpp"

// Last: Xlib's macros (CursorShape, None, Bool ...) would clash with the names above.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace hollesmirn::window_input {
namespace {

using ::testing::HasSubstr;

std::string window_query(const std::string& tool, const std::string& extra = "") {
  return testing::run_capture("timeout 10 " + tool + " -name 'Hollesmirn Client' " + extra +
                              " 2>&1")
      .value_or("(failed)");
}

struct Findings {
  std::string created_geometry;
  std::string size_hints;
  std::string icon;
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
  testing::XvfbServer server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  setenv("DISPLAY", server.display().c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");

  NativeOptions options;
  options.title = "Hollesmirn Client";
  options.inner_size = Vec2{520, 700};
  options.min_inner_size = Vec2{480, 680};
  options.icon = WindowIcon{2, 2, std::vector<std::uint8_t>(16, 0xff)};
  Findings found;
  const auto result =
      run_native(options, [&](CreationContext&) { return std::make_unique<InspectingApp>(found); });
  ASSERT_TRUE(result.has_value()) << result.error().to_string();

  EXPECT_THAT(found.created_geometry, HasSubstr("Width: 520"));
  EXPECT_THAT(found.created_geometry, HasSubstr("Height: 700"));
  EXPECT_THAT(found.size_hints, HasSubstr("program specified minimum size: 480 by 680"));
  EXPECT_THAT(found.icon, HasSubstr("Icon (2 x 2)"));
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
  testing::XvfbServer server;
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

}  // namespace
}  // namespace hollesmirn::window_input
