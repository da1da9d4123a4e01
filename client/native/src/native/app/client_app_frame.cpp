// The per-frame update of ClientApp, in the order the frame runs:
//   style, window arrangement, logo texture, top bar and free-standing windows, the screen
//   of the current phase (in a session: the session windows and the viewer) under the
//   screen-state lock, then the installation of the next phase a screen asked for, and last how
//   soon the next frame must come when nothing happens.
// The runner runs a frame at once on input, on new remote pixels and when a background task
// changes the screen state; between those, as often as something on screen moves (frame_pace).

// Sections: the frame; window and logo; the screen outside a session; the session.

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/log/log.hpp"
#include "core/broker/session_control.hpp"
#include "core/rfb/framebuffer.hpp"
#include "core/rfb/rfb_session.hpp"
#include "native/app/client_app.hpp"
#include "native/app/fatal.hpp"
#include "native/app/frame_pace.hpp"
#include "native/app/window_arrangement.hpp"
#include "native/assets/logo.hpp"
#include "native/choosers/transfer_choosers.hpp"
#include "native/diagnostics/perf_metrics.hpp"
#include "native/log_targets.hpp"
#include "native/monitors/monitor_layout.hpp"
#include "native/session/local_services.hpp"
#include "native/session/session_attachments.hpp"
#include "native/session/session_teardown.hpp"
#include "native/transfer/transfer_context.hpp"
#include "native/ui/kit/caret_blink.hpp"
#include "native/ui/kit/colours.hpp"
#include "native/ui/kit/fonts.hpp"
#include "native/ui/kit/keyboard_navigation.hpp"
#include "native/ui/kit/style.hpp"
#include "native/ui/kit/widgets.hpp"
#include "native/ui/kit/window_placement.hpp"
#include "native/ui/session/about_window.hpp"
#include "native/ui/session/chat_window.hpp"
#include "native/ui/session/command_palette.hpp"
#include "native/ui/session/diagnostics_window.hpp"
#include "native/ui/session/drop_overlay.hpp"
#include "native/ui/session/no_sound_notice.hpp"
#include "native/ui/session/print_dialog.hpp"
#include "native/ui/session/transfer_drawer.hpp"
#include "native/ui/session/update_notice.hpp"
#include "native/ui/session/v1_features_window.hpp"
#include "native/ui/session/zoom_window.hpp"
#include "native/ui/shell/top_bar.hpp"
#include "native/ui/sign_in/admin_passkey_screen.hpp"
#include "native/ui/sign_in/connecting_screen.hpp"
#include "native/ui/sign_in/login_screen.hpp"
#include "native/ui/sign_in/password_reset_window.hpp"
#include "native/ui/sign_in/signed_out_screen.hpp"
#include "native/ui/sign_in/two_factor_screen.hpp"
#include "native/viewer/viewer_panel.hpp"
#include "native/viewer/viewer_state.hpp"
#include "window_input/window_system/clipboard_paste.hpp"

namespace hollesmirn::native {
namespace {

using window_input::Key;

constexpr float kBarMargin = 8.0f;

void toggle(bool& flag) { flag = !flag; }

std::shared_ptr<TransferContext> transfer_of(const core::ui_state::UiPhase::Session& session) {
  return session.control ? session.control->transfer.get() : nullptr;
}

// What the diagnostics window reads of the session.
ui::SupportSources support_sources(const core::ui_state::UiPhase::Session& session) {
  ui::SupportSources sources;
  sources.server = session.multiplex_address;
  sources.rfb = session.rfb.get();
  sources.traffic = session.traffic.get();
  sources.welcome = session.welcome.get();
  sources.abilities = session.abilities.get();
  if (session.control) {
    sources.transfer_slot_filled = !session.control->transfer.empty();
    sources.print_slot_filled = !session.control->print.empty();
    if (const auto local = session.control->local_services.get()) sources.local = local->read();
  }
  if (const auto viewer = session.viewer.get()) sources.display_mode = viewer->display_mode;
  return sources;
}

}  // namespace

// ---- the frame ----------------------------------------------------------------------------------

void ClientApp::between_frames(ImGuiIO& io, window_input::FontAtlasPatches& font_patches) {
  if (ui::refresh_fonts(*io.Fonts, font_patches)) {
    log::debug(kFontsLogTarget, "glyphs added to the font atlas",
               {{"glyphs", static_cast<std::uint64_t>(font_patches.glyphs.size())}});
  }
}

void ClientApp::update(window_input::FrameContext& frame) {
  ui::apply_style();
  // The commands queued now reach the window after this frame, and the window system shows
  // them frames later: until then the window keeps the arrangement of the previous phase.
  const bool window_arranged = arrange_window(frame);
  const std::optional<ui::LogoHandle> logo = logo_for_frame();

  const bool in_session = shared_ui.lock_quiet()->is<core::ui_state::UiPhase::Session>();
  // Read before the screen state is held below: the clipboard's owner may take its time, and
  // the request watcher and the watchdog wait for that hold.
  if (in_session) frame.paste = window_input::read_frame_paste(frame.input, frame.clipboard);
  ui::update_keyboard_navigation(!in_session);
  ui::PanelArea area = ui::PanelArea::whole_window();
  if (!in_session) {
    ui::TopPanel bar(area, "##top_bar", ui::colours::brand, kBarMargin);
    ui::draw_top_bar(about_open, v1_features_open, diagnostics_open);
  }
  if (about_open) ui::draw_about_window(about_open, logo);
  if (v1_features_open) {
    ui::draw_v1_features_window(v1_features_open, suppress_v1_features_on_startup, !in_session);
  }
  if (!in_session && diagnostics_open) ui::show_diagnostics_window(diagnostics_open, std::nullopt);

  ui::NextPhase next;
  std::shared_ptr<core::broker::SessionControl> closed_by_user;
  bool live_transfer = false;
  {
    auto phase = shared_ui.lock_quiet();
    if (auto* session = phase->get_if<core::ui_state::UiPhase::Session>()) {
      draw_session(*session, frame, window_arranged, next, closed_by_user, area);
      if (const auto transfer = transfer_of(*session)) {
        const std::lock_guard rows(transfer->state->mutex);
        live_transfer = count_live_transfers(*transfer->state) > 0;
      }
    } else {
      draw_screen(*phase, logo, next, area);
    }
  }
  // A background replacement landing between the two locks is overwritten: the screen's
  // request of this frame wins.
  if (next) shared_ui.replace(std::move(*next));
  // Only now: the session screen has gone, and with it the viewer queued the releases of the
  // keys the remote still held, which the end of the session lets out first.
  if (closed_by_user) end_session_by_user(*closed_by_user);
  pace_frames(frame, live_transfer);
}

void ClientApp::pace_frames(window_input::FrameContext& frame, bool live_transfer) {
  if (!frame.input.events.empty()) last_input_time_ = frame.input_time;
  ImGuiIO& io = ImGui::GetIO();
  // Read by the next frame's text fields: a caret at rest is drawn shown.
  io.ConfigInputTextCursorBlink =
      caret_blinks(frame.input.focused, frame.input_time - last_input_time_);
  ScreenMotion motion;
  motion.spinner = ui::take_moving_items();
  motion.caret_blinking = io.WantTextInput && io.ConfigInputTextCursorBlink;
  if (const auto turn = ui::seconds_to_active_caret_turn()) {
    motion.caret_turns_in =
        std::chrono::ceil<std::chrono::milliseconds>(std::chrono::duration<double>(*turn));
  }
  motion.live_transfer = live_transfer;
  motion.glyphs_coming = ui::glyphs_on_their_way();
  frame.set_quiet_interval(quiet_frame_interval(motion));
}

// ---- window and logo ----------------------------------------------------------------------------

bool ClientApp::arrange_window(window_input::FrameContext& frame) {
  const core::ui_state::WindowMode wanted = wanted_window_mode(*shared_ui.lock_quiet());
  if (wanted == last_window_mode) {
    std::optional<window_input::Vec2> window_size;
    if (frame.input.screen_rect) {
      window_size =
          window_input::Vec2{frame.input.screen_rect->width(), frame.input.screen_rect->height()};
    }
    if (!arrangement_watch.shown(window_size, frame.input_time)) return false;
    if (wanted != core::ui_state::WindowMode::ThisScreen) return true;
    const std::optional<WindowedPlace> place =
        window_places.follow_session(frame.viewport, window_size);
    if (!place) return true;
    // Left full screen through the window manager, which gives back the sign-in window's
    // size: the remote desktop is asked for a size only once the window has its own.
    for (auto& command : windowed_place_commands(*place)) {
      frame.viewport_commands.send(std::move(command));
    }
    arrangement_watch.asked(place->inner_size, frame.input_time);
    return false;
  }
  std::optional<window_input::Rect> bounds;
  if (wanted == core::ui_state::WindowMode::AllScreens) {
    if (const auto layout = monitor_layout_snapshot()) {
      // The monitors' pixels in points: one each at scale 1, fewer on a scaled desktop.
      const float per_pixel = 1.0f / std::max(frame.viewport.scale_factor, 1.0f);
      const LocalBounds& local = layout->local_bounds;
      bounds = window_input::Rect{
          {local.x * per_pixel, local.y * per_pixel},
          {(local.x + local.width) * per_pixel, (local.y + local.height) * per_pixel}};
    }
  }
  window_places.arranging(last_window_mode, frame.viewport);
  for (auto& command :
       window_arrangement_commands(wanted, bounds, window_places.compact_place(frame.viewport))) {
    frame.viewport_commands.send(std::move(command));
  }
  last_window_mode = wanted;
  arrangement_watch.asked(arranged_window_size(wanted, bounds, frame.viewport.monitor_size),
                          frame.input_time);
  return false;
}

std::optional<ui::LogoHandle> ClientApp::logo_for_frame() {
  if (!logo_texture && !logo_upload_failed_) {
    auto image = decode_logo();
    if (!image) fatal_error(kLogoFatalText, image.error());
    auto texture = make_logo_texture_(*image);
    if (texture) {
      logo_texture = std::move(*texture);
    } else {
      // The screens work without the logo; trying every frame would only repeat the failure.
      logo_upload_failed_ = true;
      log::warn(kProgramLogTarget, "logo texture upload failed", {{"error", texture.error()}});
    }
  }
  if (!logo_texture) return std::nullopt;
  return logo_texture->handle;
}

// ---- the screen outside a session ---------------------------------------------------------------

void ClientApp::draw_screen(core::ui_state::UiPhase& phase, std::optional<ui::LogoHandle> logo,
                            ui::NextPhase& next, const ui::PanelArea& area) {
  ui::CentralPanel panel(area, "##screen", ui::colours::light,
                         ui::screen_margin(ImGui::GetMainViewport()->Size.y));
  std::visit(
      [&](auto& screen) {
        using Screen = std::decay_t<decltype(screen)>;
        if constexpr (std::is_same_v<Screen, core::ui_state::UiPhase::Login>) {
          ui::draw_login_screen(logo, screen, next);
        } else if constexpr (std::is_same_v<Screen, core::ui_state::UiPhase::PasswordReset>) {
          ui::password_reset_window(logo, screen, next, runtime, shared_ui);
        } else if constexpr (std::is_same_v<Screen, core::ui_state::UiPhase::TwoFactor>) {
          ui::draw_two_factor_screen(logo, screen, next, runtime, shared_ui);
        } else if constexpr (std::is_same_v<Screen, core::ui_state::UiPhase::AdminPasskey>) {
          ui::draw_admin_passkey_screen(logo, screen, next, shared_ui);
        } else if constexpr (std::is_same_v<Screen, core::ui_state::UiPhase::Connecting>) {
          ui::draw_connecting_screen(logo, screen.server);
        } else if constexpr (std::is_same_v<Screen, core::ui_state::UiPhase::SignedOut>) {
          ui::draw_signed_out_screen(screen.reason, screen.unfinished_transfers, next);
        }
      },
      phase.value);
}

// ---- the session --------------------------------------------------------------------------------

void ClientApp::draw_session(core::ui_state::UiPhase::Session& session,
                             window_input::FrameContext& frame, bool window_arranged,
                             ui::NextPhase& next,
                             std::shared_ptr<core::broker::SessionControl>& closed_by_user,
                             ui::PanelArea& area) {
  const window_input::FrameInput& input = frame.input;
  // The keys are those of kProgramShortcutKeys, which the viewer leaves alone.
  const auto fired = [&](Key key) { return input.shortcut_pressed(key); };

  log_performance_metrics(session, frame.input_time, frame.previous_frame_cpu_seconds,
                          previous_traffic_sample, process_last_perf_report());
  if (session.update_hint && !session.update_hint->dismissed) {
    ui::TopPanel notice(area, "##update_notice", ui::colours::pale, kBarMargin);
    ui::draw_update_notice_bar(*session.update_hint);
  }
  if (const auto local = session.control ? session.control->local_services.get() : nullptr) {
    const LocalServices::Reading reading = local->read();
    if (reading.audio_problem && !reading.audio_notice_dismissed) {
      ui::TopPanel notice(area, "##no_sound_notice", ui::colours::pale, kBarMargin);
      if (ui::draw_no_sound_notice(*reading.audio_problem)) local->dismiss_audio_notice();
    }
  }

  if (fired(Key::Z)) toggle(zoom_window_open);
  if (zoom_window_open) {
    const std::shared_ptr<ViewerState> viewer = session.viewer.get();
    if (viewer && ui::draw_zoom_window(zoom_window_open, *viewer)) frame.request_repaint();
  }

  if (auto transfer = transfer_of(session)) {
    if (fired(Key::F)) toggle(transfer_drawer_open);
    if (fired(Key::U) && transfer->abilities.file_upload) {
      transfer_drawer_open = true;
      upload_files_picker_thread_start(*transfer);
    }
    if (transfer_drawer_open) {
      ui::show_transfer_drawer(transfer_drawer_open, transfer_drawer_flag, *transfer);
    }
    ui::draw_drop_overlay(input.hovered_files, transfer->abilities);
    ui::handle_file_drop(transfer_drawer_open, *transfer, input.dropped_files);
  }

  if (fired(Key::P)) toggle(command_palette_open);
  if (fired(Key::V)) toggle(v1_features_open);
  if (fired(Key::D)) toggle(diagnostics_open);
  if (fired(Key::C)) toggle(chat_window_open);
  bool disconnect = false;
  if (command_palette_open) {
    const ui::WorkspaceFlags flags{transfer_drawer_open, zoom_window_open, diagnostics_open,
                                   chat_window_open};
    disconnect =
        ui::draw_command_palette(command_palette_open, flags, transfer_of(session),
                                 session.abilities ? *session.abilities : core::wire::Abilities{});
  }
  if (diagnostics_open) {
    const auto now = std::chrono::steady_clock::now();
    ui::show_diagnostics_window(diagnostics_open,
                                ui::build_support_snapshot(support_sources(session), now));
  }
  if (chat_window_open) {
    ImGui::SetNextWindowSize(ImVec2(520.0f, 440.0f), ImGuiCond_FirstUseEver);
    ui::place_opening_window(ui::kChatWindowTitle, ImVec2(520.0f, 440.0f));
    if (ImGui::Begin(ui::kChatWindowTitle, &chat_window_open)) {
      const bool chat_granted = session.abilities && session.abilities->chat;
      ui::draw_chat_window(chat_granted, session.control ? session.control->chat.get() : nullptr,
                           chat_history);
    }
    ImGui::End();
  }

  if (disconnect || fired(Key::Q)) {
    closed_by_user = session.control;
    next = core::ui_state::UiPhase(
        core::ui_state::UiPhase::SignedOut{std::string(ui::kUserDisconnectReason)});
  }

  {
    ui::CentralPanel viewer(area, "##viewer", ui::colours::black, 0.0f);
    draw_viewer_panel(session, frame, window_arranged);
  }
  ui::run_print_step(
      session.control ? session.control->print.get() : nullptr,
      logo_texture ? std::optional<ui::LogoHandle>(logo_texture->handle) : std::nullopt);
}

}  // namespace hollesmirn::native
