/*
 * Builds a metadata snapshot of a live session and draws it as aligned key and value rows in a
 * window. build_support_snapshot fills a SupportSnapshot from whichever sources are present: pump
 * counters, traffic totals, geometry, abilities and local service problems. Missing sources leave
 * their defaults. show_diagnostics_window opens the window, and draw_support_snapshot draws the
 * client identity rows. With a snapshot, draw_snapshot_rows then formats each field through the
 * summary, state and byte-total helpers defined here. Without one, the window ends with "Session:
 * not live".
 */
#include "native/ui/session/diagnostics_window.hpp"

#include <imgui.h>

#include <array>
#include <mutex>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/rfb/rfb_session.hpp"
#include "core/session/session_welcome.hpp"
#include "native/session/session_watchdog.hpp"
#include "native/transfer/byte_size.hpp"
#include "native/ui/kit/colours.hpp"
#include "native/ui/kit/widgets.hpp"
#include "native/ui/kit/window_placement.hpp"

namespace hollesmirn::native::ui {
namespace {

constexpr float kWindowWidth = 520.0f;
constexpr float kRowWidth = 480.0f;
// Values start this far from the row's left edge, so with kRowWidth a value wraps at 480 - 180 =
// 300 pixels.
constexpr float kKeyColumn = 180.0f;
constexpr float kRowTextSize = 12.0f;
constexpr float kSeparatorSpacing = 6.0f;

std::string_view yes_no(bool value) { return value ? "yes" : "no"; }

void row(std::string_view key, std::string_view value) {
  // The begin/end form of PushID takes the key's bytes without needing a terminator, which a
  // string_view need not have; rows are told apart by key.
  ImGui::PushID(key.data(), key.data() + key.size());
  // Taken before the key is drawn, so every value starts at the same column whatever the key's
  // width.
  const float left = ImGui::GetCursorPosX();
  label(key, strong(kRowTextSize, colours::ink));
  ImGui::SameLine(left + kKeyColumn);
  // Values may come from the server: label() draws through TextUnformatted.
  label(value, TextLook{kRowTextSize, FontFace::Regular, colours::ink}, kRowWidth - kKeyColumn);
  ImGui::PopID();
}

void separator() {
  // Half the spacing on each side: 3 pixels above the line and 3 below.
  space(kSeparatorSpacing / 2);
  ImGui::Separator();
  space(kSeparatorSpacing / 2);
}

std::string micros(std::uint64_t us) { return fmt::format("{} us", us); }

}  // namespace

// Order is fixed: print, one clipboard word, then the array's order. Both clipboard directions
// collapse into "clipboard". For example, print, copy-out and audio give "allowed: print,
// copy-out, audio".
std::string abilities_summary(const core::wire::Abilities& a) {
  std::vector<std::string_view> words;
  if (a.print) words.emplace_back("print");
  if (a.clipboard_copy_out && a.clipboard_paste_in) {
    words.emplace_back("clipboard");
  } else if (a.clipboard_copy_out) {
    words.emplace_back("copy-out");
  } else if (a.clipboard_paste_in) {
    words.emplace_back("paste-in");
  }
  // The count must match the entries: one entry too many fails to compile.
  const std::array<std::pair<bool, std::string_view>, 10> rest = {{
      {a.file_download, "download"},
      {a.file_upload, "upload"},
      {a.usb, "usb"},
      {a.scanner, "scanner"},
      {a.audio, "audio"},
      {a.chat, "chat"},
      {a.recording, "recording"},
      {a.remote_shell, "remote shell"},
      {a.remote_shell_elevated, "elevated shell"},
      {a.collaboration, "collaboration"},
  }};
  for (const auto& [granted, word] : rest) {
    if (granted) words.push_back(word);
  }
  if (words.empty()) return "view-only session";
  return fmt::format("allowed: {}", fmt::join(words, ", "));
}

std::string clipboard_state(bool copy_out, bool paste_in,
                            const std::optional<std::string>& problem) {
  // A problem is reported only when some direction is granted. A problem with both directions off
  // still reads "disabled". For example, copy_out with problem "x" gives "not working: x".
  if ((copy_out || paste_in) && problem) return "not working: " + *problem;
  if (copy_out && paste_in) return "enabled";
  if (copy_out) return "copy-out only";
  if (paste_in) return "paste-in only";
  return "disabled";
}

std::string audio_state(bool granted, const std::optional<std::string>& problem) {
  // The grant is checked before the problem, so a problem on ungranted audio reads "disabled".
  if (!granted) return "disabled";
  if (problem) return "not working: " + *problem;
  return "enabled";
}

std::uint64_t mux_local_to_remote_bytes(const core::session::TrafficTotals& traffic) {
  // Upload bytes are counted inside this total, so the "File upload bytes" row is a part of it,
  // not an addition.
  return traffic.rfb_out_bytes + traffic.file_up_bytes;
}

std::uint64_t mux_remote_to_local_bytes(const core::session::TrafficTotals& traffic) {
  // For example, 1000 RFB bytes in, 200 audio bytes and 300 download bytes give 1500.
  return traffic.rfb_in_bytes + traffic.audio_bytes + traffic.file_down_bytes;
}

SupportSnapshot build_support_snapshot(const SupportSources& sources,
                                       std::chrono::steady_clock::time_point now) {
  SupportSnapshot s;
  const core::rfb::RfbSession* rfb = sources.rfb;
  // Without an RFB session or its stats, frame age and interval stay empty and the counters stay
  // zero; the rows then show "0 us" and "0.0" fps.
  if (rfb && rfb->stats) {
    const PumpReading pump = read_pump(*rfb->stats, now);
    s.frame_age_us = pump.frame_age_us;
    s.interval_us = pump.interval_us;
    s.frames = pump.frames;
    s.dropped_inputs = pump.dropped_inputs;
    s.apply_us = pump.apply_us;
    s.texture_upload_us = pump.texture_upload_us;
    s.inflight_cap = pump.inflight_cap;
    s.in_flight = pump.in_flight;
  }
  if (sources.traffic) s.traffic = sources.traffic->snapshot();
  s.session_drops = session_drop_count();
  s.server = std::string(sources.server);
  // The Welcome's size is only the starting value; the framebuffer below overrides it when it has
  // one.
  if (sources.welcome) s.geometry = sources.welcome->geometry;
  // The server may have resized the desktop since the Welcome: its framebuffer has the size.
  if (rfb && rfb->framebuffer) {
    std::lock_guard lock(rfb->framebuffer->mutex);
    const core::rfb::Framebuffer& framebuffer = rfb->framebuffer->framebuffer;
    // A zero-sized framebuffer keeps the Welcome's size; with neither source, the geometry stays
    // {0, 0} and shows "0x0".
    if (framebuffer.width != 0 && framebuffer.height != 0) {
      s.geometry = {framebuffer.width, framebuffer.height};
    }
  }
  // The phase's copy already has the start-up's audio decision applied.
  const core::wire::Abilities* abilities = sources.abilities;
  // Without the phase's copy, the Welcome's abilities are used. With neither, the summary is of a
  // default-constructed Abilities and the three booleans stay false.
  if (!abilities && sources.welcome) abilities = &sources.welcome->abilities;
  s.abilities_summary = abilities_summary(abilities ? *abilities : core::wire::Abilities{});
  if (abilities) {
    s.clipboard_copy_out = abilities->clipboard_copy_out;
    s.clipboard_paste_in = abilities->clipboard_paste_in;
    s.audio = abilities->audio;
  }
  if (sources.local) {
    s.clipboard_problem = sources.local->clipboard_problem;
    s.audio_problem = sources.local->audio_problem;
  }
  // The transfer context carries a copy of the session's abilities; while its slot is empty
  // no transfer is possible.
  if (sources.transfer_slot_filled && abilities) {
    s.file_upload = abilities->file_upload;
    s.file_download = abilities->file_download;
  }
  s.print_picker = sources.print_slot_filled;
  // Until the viewer has a mode, the snapshot keeps SupportSnapshot's default, SharpText.
  if (sources.display_mode) s.display_mode = *sources.display_mode;
  return s;
}

void show_diagnostics_window(bool& diagnostics_open,
                             const std::optional<SupportSnapshot>& snapshot) {
  // Only the width is set, and only on first use; the zero height lets the window fit its rows.
  ImGui::SetNextWindowSize(ImVec2(kWindowWidth, 0.0f), ImGuiCond_FirstUseEver);
  constexpr const char* kTitle = "Hollesmirn diagnostics";
  // The window fits its rows; this is about their height in a session.
  place_opening_window(kTitle, ImVec2(kWindowWidth, snapshot ? 640.0f : 160.0f));
  if (ImGui::Begin(kTitle, &diagnostics_open, ImGuiWindowFlags_NoCollapse)) {
    draw_support_snapshot(snapshot);
  }
  // End is called whether or not Begin returned true, as the toolkit requires.
  ImGui::End();
}

void draw_support_snapshot(const std::optional<SupportSnapshot>& snapshot) {
  label("Metadata-only support snapshot", strong(18.0f, colours::brand));
  space(6.0f);
  row("App", "Hollesmirn Client");
  row("Version", "1.0.2");
  row("Platform", "linux");
  row("Build", "release");
  // Outside a session only the four identity rows and this one are drawn.
  if (!snapshot) {
    row("Session", "not live");
    return;
  }
  separator();
  draw_snapshot_rows(*snapshot);
}

void draw_snapshot_rows(const SupportSnapshot& s) {
  row("Session", "live");
  row("Server", s.server);
  row("Geometry", fmt::format("{}x{}", s.geometry.first, s.geometry.second));
  row("Abilities", s.abilities_summary);
  row("Clipboard",
      clipboard_state(s.clipboard_copy_out, s.clipboard_paste_in, s.clipboard_problem));
  row("Audio", audio_state(s.audio, s.audio_problem));
  row("File upload", yes_no(s.file_upload));
  row("File download", yes_no(s.file_download));
  row("Print picker", yes_no(s.print_picker));
  row("Display mode", display_mode_label(s.display_mode));
  row("Display strategy", display_mode_description(s.display_mode));
  row("Session drops", fmt::format("{}", s.session_drops));
  separator();
  // The rate is derived from the frame interval: 16667 us gives 1000000 / 16667, about 60.0 fps. A
  // missing or zero interval shows 0.0 rather than dividing by zero.
  const double fps = s.interval_us && *s.interval_us != 0
                         ? 1'000'000.0 / static_cast<double>(*s.interval_us)
                         : 0.0;
  row("RFB frames", fmt::format("{}", s.frames));
  row("RFB fps", fmt::format("{:.1f}", fps));
  // A missing frame age is shown as "0 us".
  row("Frame age", micros(s.frame_age_us.value_or(0)));
  row("Texture upload", micros(s.texture_upload_us));
  row("Apply", micros(s.apply_us));
  row("Dropped inputs", fmt::format("{}", s.dropped_inputs));
  row("RFB cap", fmt::format("{}", s.inflight_cap));
  row("RFB in-flight", fmt::format("{}", s.in_flight));
  separator();
  row("Mux local->remote", format_bytes(mux_local_to_remote_bytes(s.traffic)));
  row("Mux remote->local", format_bytes(mux_remote_to_local_bytes(s.traffic)));
  row("File upload bytes", format_bytes(s.traffic.file_up_bytes));
  row("File download bytes", format_bytes(s.traffic.file_down_bytes));
}

}  // namespace hollesmirn::native::ui
