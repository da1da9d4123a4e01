#pragma once
// The GUI toolkit's native runner: one SDL2 window with an OpenGL ES 3 context (GLX on X11 where
// the server offers ES profiles, else EGL), Dear ImGui drawn by its OpenGL3 renderer, and this
// bridge as the platform layer. It owns the UI thread from run_native until the window closes.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "base/util/expected.hpp"
#include "window_input/render/frame_images.hpp"
#include "window_input/render/texture_upload.hpp"
#include "window_input/shared/clipboard.hpp"
#include "window_input/shared/font_atlas_patches.hpp"
#include "window_input/shared/frame_input.hpp"
#include "window_input/shared/geometry.hpp"
#include "window_input/shared/platform_output.hpp"
#include "window_input/shared/viewport_commands.hpp"
#include "window_input/shared/window_icon.hpp"
#include "window_input/window_system/clipboard_paste.hpp"
#include "window_input/window_system/viewport_info.hpp"
#include "window_input/window_system/web_address.hpp"

namespace hollesmirn::window_input {

struct NativeOptions {
  std::string title;                   // window title (and application name)
  std::optional<Vec2> inner_size;      // points
  std::optional<Vec2> min_inner_size;  // points
  // Opens maximised, without the minimum, where the work area cannot hold the inner size.
  bool fit_work_area = false;
  std::optional<WindowIcon> icon;
  std::optional<std::string> app_id;  // X11 class name and Wayland app id
  bool resizable = true;
  // Opens the web addresses the toolkit asks for (PlatformOutput::open_url): the program hands
  // in the desktop's opener. Without one such addresses are refused.
  AddressOpener open_address;
  // Runs on the UI thread once the window exists, before the toolkit's context is made: where
  // the program waits for toolkit work it began on another thread at start (the toolkit's
  // allocator counts into the current context, so none may run then).
  std::function<void()> before_toolkit;
  // Tests only: accept SDL_VIDEODRIVER=offscreen (no display). The program never sets it, so
  // without an X11 or Wayland display it gets an error instead of an invisible window.
  bool allow_offscreen_driver = false;
  // Tests only: end normally after this many frames.
  std::optional<std::uint64_t> frame_limit;
};

// Given to the application creator, once, before the first frame.
struct CreationContext {
  ImGuiContext& imgui;  // current; fonts added here are built before the first frame
  std::uint32_t max_texture_side;
  // Any thread, at any time (after the window has gone it does nothing): the next frame runs at
  // once rather than at the next periodic one. For background work with something new to show
  // (remote pixels, a task's result); wakes in quick succession run one frame.
  std::function<void()> wake;
};

// Given to the application every frame. ImGui::NewFrame has been called.
struct FrameContext {
  ImGuiContext& imgui;
  const FrameInput& input;
  // CPU time the previous frame took (input, update, drawing); none on the first frame.
  std::optional<float> previous_frame_cpu_seconds;
  // The toolkit's input clock: seconds since the runner started.
  double input_time = 0.0;
  const ViewportInfo& viewport;
  // Applied after the frame, in order.
  ViewportCommandQueue& viewport_commands;
  // Applied after the frame; the cursor is filled from ImGui after the update unless the
  // application changed it.
  PlatformOutput& output;
  DesktopClipboard& clipboard;
  // Where the application's own pixels (the remote desktop) go this frame: what it copies into
  // the window and what it draws scaled (frame_images.hpp).
  FrameImages& images;
  // The runner's wake (CreationContext::wake), for the application to hand to background work
  // that will have something new to show.
  const std::function<void()>& wake;
  // What this frame's paste found on the clipboard (read_frame_paste), filled by the
  // application before its screens run; none when it asked for no paste.
  std::optional<ClipboardPaste> paste = std::nullopt;

  // Run the next frame at once instead of within the usual 33 ms.
  void request_repaint() { repaint_requested = true; }
  // How far apart frames may be while nothing happens (no input, no wake): long when nothing
  // on screen moves by itself, so an idle window sleeps. The 33 ms tick unless set.
  void set_quiet_interval(std::chrono::milliseconds interval) { quiet_interval = interval; }
  // Close the window after this frame; run_native then returns normally.
  void request_close() { close_requested = true; }

  bool repaint_requested = false;
  std::optional<std::chrono::milliseconds> quiet_interval{};
  bool close_requested = false;
};

class App {
 public:
  virtual ~App() = default;
  virtual void update(FrameContext& frame) = 0;
  // Before every frame, outside it: the one moment the toolkit lets the font atlas change. A
  // changed atlas is built and uploaded before the frame, and so are the glyphs added to the
  // built one in `font_patches`.
  virtual void between_frames(ImGuiIO& /*io*/, FontAtlasPatches& /*font_patches*/) {}
  // Once, after the last frame, when the window has been closed; the window and the GPU
  // context still exist.
  virtual void on_exit() {}
};

using AppCreator = std::function<std::unique_ptr<App>(CreationContext&)>;

enum class RunnerErrorKind : std::uint8_t {
  NoDisplay,       // neither an X11 nor a Wayland display (or only the offscreen driver)
  VideoInit,       // SDL could not start its video subsystem
  WindowCreation,  // the window could not be created
  GpuContext,      // no OpenGL ES 3 context
  Renderer,        // the toolkit's renderer could not start
};

struct RunnerError {
  RunnerErrorKind kind;
  std::string detail;  // the window system's or GPU layer's own text
  // "no X11 or Wayland display: ...", "window creation failed: ..." and so on.
  [[nodiscard]] std::string to_string() const;
};

// Creates the window, calls `creator` once, then runs frames (at once on input or a wake, then
// 33 ms apart, or as far apart as the application allows while nothing happens) until the
// window is closed. Never exits the process.
[[nodiscard]] Expected<void, RunnerError> run_native(const NativeOptions& options,
                                                     const AppCreator& creator);

}  // namespace hollesmirn::window_input
