#pragma once
// The diagnostics window: a metadata-only support snapshot (client identity; in a session the
// server, granted features, display mode and the RFB and traffic counters). It never shows
// document contents, file names or credentials.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/session/traffic_counters.hpp"
#include "core/wire/abilities.hpp"
#include "native/diagnostics/perf_metrics.hpp"
#include "native/session/local_services.hpp"
#include "native/viewer/display_mode.hpp"

namespace hollesmirn::core::rfb {
struct RfbSession;
}  // namespace hollesmirn::core::rfb
namespace hollesmirn::core::session {
struct SessionWelcome;
}  // namespace hollesmirn::core::session

namespace hollesmirn::native::ui {

struct SupportSnapshot {
  std::optional<std::uint64_t> frame_age_us;
  std::optional<std::uint64_t> interval_us;
  std::uint64_t frames = 0;
  std::uint64_t dropped_inputs = 0;
  std::uint64_t apply_us = 0;
  std::uint64_t texture_upload_us = 0;
  std::uint32_t inflight_cap = 0;
  std::uint32_t in_flight = 0;
  std::string server;
  std::string abilities_summary;
  std::pair<std::uint32_t, std::uint32_t> geometry{};  // the desktop's size now
  core::session::TrafficTotals traffic;
  std::uint64_t session_drops = 0;
  bool clipboard_copy_out = false;
  bool clipboard_paste_in = false;
  bool audio = false;
  // What the services found does not work on this computer.
  std::optional<std::string> clipboard_problem;
  std::optional<std::string> audio_problem;
  bool file_upload = false;
  bool file_download = false;
  bool print_picker = false;
  DisplayMode display_mode = DisplayMode::SharpText;
};

// "allowed: print, clipboard, …" for the granted abilities, or "view-only session".
[[nodiscard]] std::string abilities_summary(const core::wire::Abilities& abilities);

// "enabled" with both directions granted, "copy-out only", "paste-in only" or "disabled"; with
// a direction granted but the local clipboard out of reach, "not working: " and the reason.
[[nodiscard]] std::string clipboard_state(bool copy_out, bool paste_in,
                                          const std::optional<std::string>& problem = {});
// "enabled", "disabled", or "not working: " and the reason.
[[nodiscard]] std::string audio_state(bool granted, const std::optional<std::string>& problem);

// Everything the multiplexer carried each way, over the channels that are counted; the file
// rows are a part of these.
[[nodiscard]] std::uint64_t mux_local_to_remote_bytes(const core::session::TrafficTotals& traffic);
[[nodiscard]] std::uint64_t mux_remote_to_local_bytes(const core::session::TrafficTotals& traffic);

// What the snapshot reads of a session; a null pointer is a part the session lacks.
struct SupportSources {
  std::string_view server;
  const core::rfb::RfbSession* rfb = nullptr;
  const core::session::TrafficCounters* traffic = nullptr;
  const core::session::SessionWelcome* welcome = nullptr;
  const core::wire::Abilities* abilities = nullptr;  // after the start-up's audio switch
  bool transfer_slot_filled = false;
  bool print_slot_filled = false;
  std::optional<DisplayMode> display_mode;  // the viewer's, once it has one
  std::optional<LocalServices::Reading> local;
};

// Reads the counters one by one without a lock; the framebuffer is locked once, briefly.
[[nodiscard]] SupportSnapshot build_support_snapshot(const SupportSources& sources,
                                                     std::chrono::steady_clock::time_point now);

// "Hollesmirn diagnostics", bound to `diagnostics_open`; no snapshot outside a session.
void show_diagnostics_window(bool& diagnostics_open,
                             const std::optional<SupportSnapshot>& snapshot);
void draw_support_snapshot(const std::optional<SupportSnapshot>& snapshot);
void draw_snapshot_rows(const SupportSnapshot& snapshot);

}  // namespace hollesmirn::native::ui
