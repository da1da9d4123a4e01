// The window as the window manager (openbox on Xvfb) has it, where SDL 2 does not follow it:
// a full-screen state set or taken away through the window manager, and a size it refuses.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/desktop_library_leaks.hpp"
#include "support/xvfb_server.hpp"
#include "window_input/loop/native_runner.hpp"

#include <SDL.h>

extern char** environ;

namespace hollesmirn::window_input {
namespace {

// openbox on the display DISPLAY names, ended by its PID.
class Openbox {
 public:
  Openbox() {
    char name[] = "openbox";
    char* argv[] = {name, nullptr};
    if (posix_spawnp(&pid_, "openbox", nullptr, nullptr, argv, environ) != 0) pid_ = -1;
    for (int look = 0; look < 150 && !running(); ++look) {
      (void)test_support::run_capture("sleep 0.1");
    }
  }
  ~Openbox() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  Openbox(const Openbox&) = delete;
  Openbox& operator=(const Openbox&) = delete;

  [[nodiscard]] static bool running() {
    return test_support::run_capture("xprop -root _NET_SUPPORTING_WM_CHECK 2>&1")
               .value_or("")
               .find("window id") != std::string::npos;
  }

 private:
  pid_t pid_ = -1;
};

std::string wm_state() {
  return test_support::run_capture("timeout 10 xprop -name 'Hollesmirn Client' _NET_WM_STATE 2>&1")
      .value_or("(failed)");
}

void wmctrl(const char* change) {
  (void)test_support::run_capture(std::string("timeout 10 wmctrl -r 'Hollesmirn Client' -b ") +
                                  change + " 2>&1");
}

struct Seen {
  bool entered_full_screen = false;  // the viewport information followed the window manager
  int sdl_width_when_refused = 0;    // SDL's width right after the refused request
  int followed_width = 0;            // SDL's width once it follows the window again
  bool left_full_screen = false;     // after the full-screen command said windowed
};

// Steps, each once the window shows what the step before did: the window manager makes the
// window full screen; a size is asked for that it refuses; the window has its real size
// again in SDL; a windowed command takes it out of full screen.
class WindowManagerApp final : public App {
 public:
  explicit WindowManagerApp(Seen& seen) : seen_(seen) {}

  void update(FrameContext& frame) override {
    ImGui::Begin("Window manager");
    ImGui::TextUnformatted("steps");
    ImGui::End();
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window, &w, &h);
    const double now = frame.input_time;
    switch (step_) {
      case 0:
        if (now > 0.5) {
          wmctrl("add,fullscreen");
          next(now);
        }
        break;
      case 1:
        if (frame.viewport.fullscreen && w == 1280) {
          seen_.entered_full_screen = true;
          SDL_SetWindowSize(window, 300, 200);
          SDL_GetWindowSize(window, &w, &h);
          seen_.sdl_width_when_refused = w;
          next(now);
        }
        break;
      case 2:
        if (w == 1280) {
          seen_.followed_width = w;
          frame.viewport_commands.send(viewport_command::Fullscreen{false});
          next(now);
        }
        break;
      case 3:
        if (wm_state().find("_NET_WM_STATE_FULLSCREEN") == std::string::npos) {
          seen_.left_full_screen = true;
          frame.request_close();
        }
        break;
      default:
        break;
    }
    if (now - step_started_ > 10.0) frame.request_close();
  }

 private:
  void next(double now) {
    ++step_;
    step_started_ = now;
  }

  Seen& seen_;
  int step_ = 0;
  double step_started_ = 0.0;
};

TEST(WindowManagerState, FullScreenAndARefusedSizeAreFollowed) {
  test_support::XvfbServer server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  setenv("DISPLAY", server.display().c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  const Openbox openbox;
  ASSERT_TRUE(Openbox::running()) << "openbox did not start";

  NativeOptions options;
  options.title = "Hollesmirn Client";
  options.inner_size = Vec2{520, 700};
  Seen seen;
  const auto result = run_native(
      options, [&](CreationContext&) { return std::make_unique<WindowManagerApp>(seen); });
  ASSERT_TRUE(result.has_value()) << result.error().to_string();
  EXPECT_TRUE(seen.entered_full_screen) << "the window manager's state was not seen";
  EXPECT_EQ(seen.sdl_width_when_refused, 300) << "SDL takes the size it asked for";
  EXPECT_EQ(seen.followed_width, 1280) << "SDL was not given the window's size";
  EXPECT_TRUE(seen.left_full_screen) << wm_state();
}

}  // namespace
}  // namespace hollesmirn::window_input
