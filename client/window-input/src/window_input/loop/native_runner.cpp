/*
 * Runs the native window. run_native checks the display, starts SDL video, creates the window, the
 * GL context with the toolkit, and then the application, and hands the UI thread to a FrameLoop
 * until the window closes. Guards for SDL, the GPU toolkit, the clipboard relay and the wake are
 * locals declared in start order, so they end in the reverse order on every return. FrameLoop
 * alternates wait_for_next_frame, which drains SDL events into the input adapter and the
 * FrameSchedule, with frame, which feeds ImGui, calls the application, draws and applies the
 * platform output.
 */
#include "window_input/loop/native_runner.hpp"

// Sections: start-up; the frame; run_native.

#include <SDL.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/log/log.hpp"
#include "window_input/input/imgui_feed.hpp"
#include "window_input/input/window_input_adapter.hpp"
#include "window_input/loop/display_check.hpp"
#include "window_input/loop/frame_schedule.hpp"
#include "window_input/loop/frame_wake.hpp"
#include "window_input/loop/gpu_toolkit.hpp"
#include "window_input/loop/platform_output_apply.hpp"
#include "window_input/loop/sdl_log.hpp"
#include "window_input/loop/toolkit_callbacks.hpp"
#include "window_input/loop/window_event_wait.hpp"
#include "window_input/render/font_texture.hpp"
#include "window_input/render/frame_draw.hpp"
#include "window_input/render/frame_present.hpp"
#include "window_input/render/texture_upload.hpp"
#include "window_input/shared/log_targets.hpp"
#include "window_input/window_system/desktop_clipboard.hpp"
#include "window_input/window_system/native_window.hpp"
#include "window_input/window_system/right_alt_key.hpp"
#include "window_input/window_system/sdl_window_surface.hpp"
#include "window_input/window_system/viewport_command_runner.hpp"
#include "window_input/window_system/window_clipboard_relay.hpp"
#include "window_input/window_system/x11_window_system.hpp"

namespace hollesmirn::window_input {
namespace {

using Clock = std::chrono::steady_clock;

// ---- start-up -----------------------------------------------------------------------------------

struct SdlVideo {
  SdlVideo() = default;
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;
  // Runs when run_native returns; locals die in reverse order, so every guard declared after this
  // one has already ended by then.
  ~SdlVideo() { SDL_Quit(); }
};

// Wakes that come after the window has gone do nothing.
struct WakeClosedAtEnd {
  explicit WakeClosedAtEnd(FrameWakeSignal& w) : wake(w) {}
  WakeClosedAtEnd(const WakeClosedAtEnd&) = delete;
  WakeClosedAtEnd& operator=(const WakeClosedAtEnd&) = delete;
  // Declared after the signal's shared_ptr in run_native, so the close happens while the
  // application may still hold copies of the wake function.
  ~WakeClosedAtEnd() { wake.close(); }
  FrameWakeSignal& wake;
};

// The window's clipboard relay, published for other threads while the window lives.
struct PublishedRelay {
  explicit PublishedRelay(std::shared_ptr<WindowClipboardRelay> r) : relay(std::move(r)) {
    publish_window_clipboard_relay(relay);
  }
  PublishedRelay(const PublishedRelay&) = delete;
  PublishedRelay& operator=(const PublishedRelay&) = delete;
  ~PublishedRelay() {
    publish_window_clipboard_relay(nullptr);
    if (relay) relay->close();
  }
  std::shared_ptr<WindowClipboardRelay> relay;
};

// ---- the frame ----------------------------------------------------------------------------------

// Window events after which the window's pixels must be drawn again, changed or not.
bool window_lost_picture(std::uint8_t window_event) {
  // For example, an EXPOSED event after another window uncovered this one returns true; handle
  // then forgets the drawn picture and asks for a frame, so the next frame is drawn whole.
  switch (window_event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      return true;
    default:
      return false;
  }
}

class FrameLoop {
 public:
  // event_wait_ gets the wake descriptor so that a sleep outside SDL also ends when a wake event
  // is queued. The body points ImGui's clipboard and input-method callbacks at bridge_, so an
  // ImGui context has to be current when this runs.
  FrameLoop(SDL_Window* window, App& app, const NativeOptions& options, DesktopClipboard clipboard,
            WindowClipboardRelay* relay, FrameWakeSignal& wake, std::function<void()> wake_function,
            FramePresenter presenter)
      : window_(window),
        app_(app),
        options_(options),
        relay_(relay),
        wake_(wake),
        wake_function_(std::move(wake_function)),
        event_wait_(window, wake.wake_fd()),
        surface_(options.open_address),
        adapter_(std::move(clipboard)),
        drag_watch_(X11DragWatch::for_window(window)),
        right_alt_is_altgr_(right_alt_is_altgr(window)),
        drawer_(std::move(presenter)),
        started_(Clock::now()),
        last_frame_(started_) {
    bridge_.clipboard = &adapter_.clipboard();
    ImGuiIO& io = ImGui::GetIO();
    io.ClipboardUserData = &bridge_;
    io.GetClipboardTextFn = toolkit_get_clipboard;
    io.SetClipboardTextFn = toolkit_set_clipboard;
    io.ImeSetInputScreenPosFn = toolkit_ime_position;
  }
  FrameLoop(const FrameLoop&) = delete;
  FrameLoop& operator=(const FrameLoop&) = delete;
  // Clears every callback the constructor installed, so ImGui never calls into the destroyed
  // bridge, and drops the file-level input-method position.
  ~FrameLoop() {
    ImGuiIO& io = ImGui::GetIO();
    io.ClipboardUserData = nullptr;
    io.GetClipboardTextFn = nullptr;
    io.SetClipboardTextFn = nullptr;
    io.ImeSetInputScreenPosFn = nullptr;
    forget_toolkit_ime_position();
  }

  void run() {
    // Counts finished frames for frame_limit: with a limit of 3, run returns right after the third
    // frame is drawn.
    std::uint64_t frames = 0;
    while (true) {
      wait_for_next_frame();
      // quit_ is set by handle; it is checked before frame() so that no frame is drawn after the
      // window closes.
      if (quit_) {
        return;
      }
      const bool close = frame();
      ++frames;
      if (close || (options_.frame_limit && frames >= *options_.frame_limit)) {
        return;
      }
    }
  }

  // Sleeps in SDL until the schedule has the next frame due: input, a wake, or the tick since
  // the last one; events that change nothing (window-system traffic) do not start a frame.
  void wait_for_next_frame() {
    // Every queued event is handled first, then the schedule decides. If no frame is due yet, the
    // loop sleeps for one event or until the wait limit, handles that event, and goes around again
    // to poll anything that came in the meantime.
    while (!quit_) {
      SDL_Event event;
      while (SDL_PollEvent(&event) == 1) {
        handle(event);
      }
      const auto now = Clock::now();
      if (quit_ || schedule_.due(now)) {
        return;
      }
      // The schedule's limit is passed to the event wait as an int timeout.
      const auto wait = schedule_.wait_limit(now).count();
      if (event_wait_.wait(static_cast<int>(wait), event)) {
        handle(event);
      }
    }
  }

 private:
  // Read from the window on each call, so a change of scale or size is seen by the very next
  // event.
  WindowContext context() const {
    WindowContext context;
    context.scale_factor = window_scale_factor(window_);
    context.coordinates_per_point = window_coordinates_per_point(window_);
    context.window_size = window_size_in_points(window_);
    context.right_alt_is_altgr = right_alt_is_altgr_;
    return context;
  }

  void handle(const SDL_Event& event) {
    // taken() comes before the schedule is woken, so a wake from another thread that arrives from
    // now on queues a fresh event rather than being swallowed.
    if (event.type == wake_.event_type()) {
      wake_.taken();
      schedule_.wake();
      return;
    }
    // A close of this window is matched by its ID; a close event for any other window ID falls
    // through to translation.
    if (event.type == SDL_QUIT ||
        (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
         event.window.windowID == SDL_GetWindowID(window_))) {
      quit_ = true;
      return;
    }
    // This does not return: the same event still goes on to the adapter, which sees the resize,
    // for example.
    if (event.type == SDL_WINDOWEVENT && window_lost_picture(event.window.event)) {
      forget_picture();
      schedule_.ask();
    }
    if (event.type == SDL_KEYMAPCHANGED) {
      // The user switched layouts (setxkbmap, the desktop's layout switcher) while we run.
      right_alt_is_altgr_ = right_alt_is_altgr(window_);
    }
    // System window-manager events go only to the drag watch and never reach translation; when
    // drag_watch_ is empty they are dropped.
    if (event.type == SDL_SYSWMEVENT) {
      if (drag_watch_) {
        switch (drag_watch_->classify(event)) {
          case DragNotice::Entered:
            // XDND tells the paths only on the drop: one entry stands for the drag.
            adapter_.file_hovered({});
            schedule_.ask();
            break;
          case DragNotice::Left:
            adapter_.file_hover_cancelled();
            schedule_.ask();
            break;
          case DragNotice::Dropped:
          case DragNotice::Nothing:
            break;
        }
      }
      return;
    }
    const TranslationResult result = adapter_.translate_window_event(event, context());
    if (result.repaint) {
      schedule_.ask();
    }
    // SDL allocates the dropped path and the receiver must free it; it is freed after translation,
    // so the adapter has to keep its own copy.
    if (event.type == SDL_DROPFILE && event.drop.file != nullptr) {
      SDL_free(event.drop.file);
    }
  }

  // One frame; true when the application asked to close.
  bool frame() {
    // The start time for this frame's CPU time, which the next frame receives as
    // previous_frame_cpu_seconds.
    const auto cpu_start = Clock::now();
    schedule_.frame_started(cpu_start);
    // The relay exists only when the clipboard has a Wayland side; it serves that store once per
    // frame.
    if (relay_ != nullptr) {
      if (ClipboardStore* store = adapter_.clipboard().wayland_store()) relay_->serve(*store);
    }
    window_watch_.refresh(window_, std::chrono::duration<double>(cpu_start - started_).count());
    const WindowContext window_context = context();
    update_viewport_info(viewport_info_, window_, window_watch_.full_screen());
    // The drawable size is in pixels, while the window context's sizes are in points.
    int drawable_w = 0;
    int drawable_h = 0;
    SDL_GL_GetDrawableSize(window_, &drawable_w, &drawable_h);
    const FrameInput input = adapter_.take_frame_input(
        Vec2{static_cast<float>(drawable_w), static_cast<float>(drawable_h)}, window_context);

    ImGuiIO& io = ImGui::GetIO();
    // ImGui has no zoom of its own: its units are points.
    io.DisplaySize = ImVec2(window_context.window_size.x, window_context.window_size.y);
    // ImGui multiplies positions in points by this: at scale 2, a point at x 10 is drawn at pixel
    // 20.
    io.DisplayFramebufferScale = ImVec2(window_context.scale_factor, window_context.scale_factor);
    const auto now = Clock::now();
    // Kept at least 0.1 ms, so that two frames that share a clock reading never give ImGui a zero
    // time step.
    io.DeltaTime = std::max(std::chrono::duration<float>(now - last_frame_).count(), 1e-4F);
    last_frame_ = now;
    feed_.feed(input, io);
    if (feed_.pending_changes() > 0) {
      schedule_.ask();  // what waits goes in the very next frame
    }

    // Order matters: the application may change the font atlas only in between_frames, and the
    // changed atlas is uploaded before NewFrame uses it.
    delete_deferred_textures();
    app_.between_frames(io, font_patches_);
    refresh_font_texture(io);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();

    PlatformOutput output;
    // bridge_.output is set only around update and Render, so a copy that ImGui makes in this
    // frame lands in this frame's output; outside that span, toolkit_set_clipboard drops the text.
    bridge_.output = &output;
    // Emptied every frame: the application fills the images again in each update.
    images_.clear();
    FrameContext frame_context{*ImGui::GetCurrentContext(),
                               input,
                               previous_cpu_seconds_,
                               std::chrono::duration<double>(now - started_).count(),
                               viewport_info_,
                               commands_,
                               output,
                               adapter_.clipboard(),
                               images_,
                               wake_function_};
    app_.update(frame_context);
    // A default cursor means the application set none, so ImGui's choice is used.
    if (output.cursor == CursorShape::DefaultCursor) {
      output.cursor = cursor_from_imgui(ImGui::GetMouseCursor());
    }
    ImGui::Render();
    bridge_.output = nullptr;
    // Without an input-method area from the application, one is built from ImGui's last text
    // cursor: a position of (100, 40) with a 16-point font gives the rectangle (100, 40) to (101,
    // 56).
    const std::optional<Vec2> ime_position = last_toolkit_ime_position();
    if (!output.ime_rect && io.WantTextInput && ime_position) {
      const float line = ImGui::GetFontSize();
      output.ime_rect = Rect{*ime_position, {ime_position->x + 1.0F, ime_position->y + line}};
    }

    // When the drawer reports true, another frame is asked for.
    if (drawer_.draw(*ImGui::GetDrawData(), images_, drawable_w, drawable_h)) schedule_.ask();

    // The platform output is applied after drawing, then the viewport commands, each in the order
    // the application queued them.
    apply_platform_output(adapter_, surface_, output, !input.events.empty());
    for (const ViewportCommand& command : commands_.take()) {
      run_viewport_command(window_, surface_, command, viewport_info_);
    }
    if (frame_context.repaint_requested) {
      schedule_.ask();
    }
    // Set every frame: an application that stops setting its interval returns to the periodic tick
    // on the next frame.
    schedule_.set_quiet_interval(frame_context.quiet_interval.value_or(
        std::chrono::duration_cast<std::chrono::milliseconds>(FrameSchedule::kInterval)));
    // Measured up to the end of the frame, after commands and output have been applied.
    previous_cpu_seconds_ = std::chrono::duration<float>(Clock::now() - cpu_start).count();
    return frame_context.close_requested;
  }

  // What the application changed in the atlas between frames goes to the GPU before the frame.
  void refresh_font_texture(ImGuiIO& io) {
    // A changed atlas invalidates every drawn glyph, so the next frame is drawn whole.
    if (font_texture_.refresh(*io.Fonts, font_patches_)) forget_picture();
  }

  // The next drawn frame is drawn whole.
  void forget_picture() { drawer_.forget_picture(); }

  SDL_Window* window_;
  App& app_;
  const NativeOptions& options_;
  WindowClipboardRelay* relay_;
  FrameWakeSignal& wake_;
  const std::function<void()> wake_function_;
  WindowEventWait event_wait_;
  FrameSchedule schedule_;
  SdlWindowSurface surface_;
  WindowInputAdapter adapter_;
  ImGuiFeed feed_;
  ToolkitBridge bridge_;
  std::optional<X11DragWatch> drag_watch_;
  bool right_alt_is_altgr_;
  FrameDrawer drawer_;
  FrameImages images_;
  FontTexture font_texture_;
  FontAtlasPatches font_patches_;
  ViewportInfo viewport_info_;
  WindowSystemWatch window_watch_;
  ViewportCommandQueue commands_;
  Clock::time_point started_;
  Clock::time_point last_frame_;
  std::optional<float> previous_cpu_seconds_;
  bool quit_ = false;
};

}  // namespace

// ---- run_native ---------------------------------------------------------------------------------

Expected<void, RunnerError> run_native(const NativeOptions& options, const AppCreator& creator) {
  // A failed display check is returned as it is, before SDL starts.
  if (auto display = check_display(options); !display) {
    return display;
  }
  // Installed before SDL_Init, so SDL's start-up messages reach the log as well.
  SDL_LogSetOutputFunction(forward_sdl_message, nullptr);
  // No EGL hint: on X11 SDL makes the OpenGL ES context through GLX when the server offers ES
  // profiles (else through EGL), since Mesa's software GLX puts frames with MIT-SHM and in
  // parts, where its software EGL pushes the whole window through the X socket at every swap.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // Touch is turned into pointer input here, not by SDL.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  // With "0", SDL does not ask the compositor to be bypassed for this window.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  if (options.app_id) {
    // SDL 2.26 has no hint for these: it reads the X11 class when its video starts and the
    // Wayland app id when it creates a window, both from the environment.
    SDL_setenv("SDL_VIDEO_X11_WMCLASS", options.app_id->c_str(), 1);
    SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", options.app_id->c_str(), 1);
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    return unexpected(RunnerError{RunnerErrorKind::NoDisplay, SDL_GetError()});
  }
  // Created right after SDL_Init succeeded, so every return from here on quits SDL.
  SdlVideo video;
  const char* driver = SDL_GetCurrentVideoDriver();
  const std::string_view driver_name = driver != nullptr ? driver : "";
  if (driver_name != "x11" && driver_name != "wayland" &&
      !(options.allow_offscreen_driver && headless_driver(driver_name))) {
    return unexpected(RunnerError{RunnerErrorKind::NoDisplay,
                                  "unsupported video driver " + std::string(driver_name)});
  }
  log::debug(kLogTarget, "window system started", {{"driver", driver_name}});

  // Must come before create_native_window, so that the window is made for these context
  // attributes.
  request_gles3_context();

  ViewportSettings settings;
  settings.title = options.title;
  settings.inner_size = options.inner_size;
  settings.min_inner_size = options.min_inner_size;
  settings.resizable = options.resizable;
  settings.icon = options.icon;
  settings.fit_work_area = options.fit_work_area;
  auto window = create_native_window(settings);
  if (!window) {
    return unexpected(RunnerError{RunnerErrorKind::WindowCreation, window.error()});
  }

  // Runs before GpuToolkit::start creates the ImGui context.
  if (options.before_toolkit) options.before_toolkit();
  auto gpu = GpuToolkit::start(window->get());
  if (!gpu) {
    return unexpected(gpu.error());
  }
  // Turns on SDL's text input events for the window.
  SDL_StartTextInput();

  // Read once the GL context is current, and handed to the application in its creation context.
  const std::uint32_t max_side = max_texture_size();
  DesktopClipboard clipboard = clipboard_new(current_display_kind());
  const PublishedRelay relay(
      clipboard.has_wayland_clipboard() ? std::make_shared<WindowClipboardRelay>() : nullptr);
  // SDL_RegisterEvents returns (Uint32)-1 when no event types are left, which equals kNoEventType,
  // and then wakes do nothing.
  const auto wake = std::make_shared<FrameWakeSignal>(SDL_RegisterEvents(1));
  const WakeClosedAtEnd wake_closed(*wake);
  {
    CreationContext creation{(*gpu)->imgui(), max_side, wake_function(wake)};
    std::unique_ptr<App> app = creator(creation);
    // A creator that returns no application ends the run with a Renderer error.
    if (!app) {
      return unexpected(
          RunnerError{RunnerErrorKind::Renderer, "the application creator gave no application"});
    }
    // The loop gets creation.wake, so frames hand the application the same wake function its
    // creator received.
    FrameLoop loop(window->get(), *app, options, std::move(clipboard), relay.relay.get(), *wake,
                   creation.wake, FramePresenter::for_window(window->get()));
    loop.run();
    // on_exit runs after the last frame, while the window and the GPU context still exist.
    app->on_exit();
    // The application (and its textures) goes while the GPU context is still current.
  }
  SDL_StopTextInput();
  return {};
}

}  // namespace hollesmirn::window_input
