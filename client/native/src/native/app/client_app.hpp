#pragma once
// The application object the GUI runner owns: the runtime every task runs on, the screen
// state, the window flags and the last window arrangement applied. Its per-frame update is
// the whole user interface (app/client_app_frame.cpp).

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/platform/runtime.hpp"
#include "core/ui_state/shared_ui_state.hpp"
#include "native/app/window_arrangement.hpp"
#include "native/assets/png_decode.hpp"
#include "native/diagnostics/perf_metrics.hpp"
#include "native/ui/kit/screen_frame.hpp"
#include "native/ui/session/chat_history_view.hpp"
#include "native/ui/shell/panels.hpp"
#include "window_input/loop/native_runner.hpp"

namespace hollesmirn::native {

// The logo as a GPU texture: `owner` keeps the texture alive, `handle` is what screens draw.
struct LogoTexture {
  std::shared_ptr<const void> owner;
  ui::LogoHandle handle;
};

// Makes the logo texture; the program uploads through the runner, tests fake it.
using LogoTextureMaker = std::function<Expected<LogoTexture, std::string>(const RgbaImage&)>;

class ClientApp final : public window_input::App {
 public:
  ClientApp(std::shared_ptr<core::platform::Runtime> runtime,
            core::ui_state::SharedUiState shared_ui, bool suppress_v1_features_on_startup,
            LogoTextureMaker make_logo_texture);

  void update(window_input::FrameContext& frame) override;
  // Characters first shown in the last frame go to the font atlas, a batch at a time.
  void between_frames(ImGuiIO& io, window_input::FontAtlasPatches& font_patches) override;
  // A window closed during a session ends it as the user's disconnect does, and waits a
  // moment for the releases of keys the remote still holds to go out.
  void on_exit() override;

  std::shared_ptr<core::platform::Runtime> runtime;
  std::optional<LogoTexture> logo_texture;
  std::optional<TrafficSample> previous_traffic_sample;
  core::ui_state::SharedUiState shared_ui;
  bool about_open = false;
  bool transfer_drawer_open = false;
  bool transfer_drawer_flag = false;
  bool zoom_window_open = false;
  bool command_palette_open = false;
  bool chat_window_open = false;
  ui::ChatHistoryView chat_history;  // the chat window's copy, kept between frames
  bool v1_features_open = true;
  bool suppress_v1_features_on_startup = false;
  bool diagnostics_open = false;
  core::ui_state::WindowMode last_window_mode = core::ui_state::WindowMode::CompactLogin;
  ArrangementWatch arrangement_watch;
  WindowPlaces window_places;

 private:
  // True when the window shows the arrangement the phase wants (none queued in this frame).
  bool arrange_window(window_input::FrameContext& frame);
  std::optional<ui::LogoHandle> logo_for_frame();
  void draw_screen(core::ui_state::UiPhase& phase, std::optional<ui::LogoHandle> logo,
                   ui::NextPhase& next, const ui::PanelArea& area);
  // `closed_by_user` is set when the user ends the session in this frame.
  void draw_session(core::ui_state::UiPhase::Session& session, window_input::FrameContext& frame,
                    bool window_arranged, ui::NextPhase& next,
                    std::shared_ptr<core::broker::SessionControl>& closed_by_user,
                    ui::PanelArea& area);

  // Lets the frames part when nothing on screen moves, and the caret rest when no one types.
  void pace_frames(window_input::FrameContext& frame, bool live_transfer);

  LogoTextureMaker make_logo_texture_;
  bool logo_upload_failed_ = false;
  double last_input_time_ = 0.0;
};

// The sign-in phase the program starts in: the default broker address, nothing else.
[[nodiscard]] core::ui_state::UiPhase initial_login_phase();

// The logo uploaded through the runner's texture support.
[[nodiscard]] Expected<LogoTexture, std::string> upload_logo_texture(const RgbaImage& image);

// The runner's application creator: settings, screen state, runtime, request watcher.
[[nodiscard]] std::unique_ptr<ClientApp> create_app(window_input::CreationContext& context);

}  // namespace hollesmirn::native
