// The diagnostics window, driven through the whole frame loop.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app_driver.hpp"
#include "core/broker/session_control.hpp"
#include "core/rfb/framebuffer.hpp"
#include "core/rfb/rfb_session.hpp"
#include "core/session/session_welcome.hpp"
#include "core/session/traffic_counters.hpp"
#include "native/session/local_services.hpp"
#include "native/session/session_attachments.hpp"
#include "native/ui/kit/colours.hpp"
#include "native/ui/session/diagnostics_window.hpp"
#include "native/ui/session/no_sound_notice.hpp"
#include "native/viewer/viewer_state.hpp"

namespace hollesmirn::native {
namespace {

using core::ui_state::UiPhase;
using testing::AppDriver;
using ui::ItemKind;

// The value drawn right after the row's key, or "" when the key is not drawn.
std::string row_value(const testing::UiHarness& harness, std::string_view key) {
  // Copies every text the harness drew in the last frame, in draw order; the lookup depends on a
  // row's value being drawn immediately after its key.
  const std::vector<std::string> texts = harness.texts();
  // The bound i + 1 < size keeps texts[i + 1] in range, so an empty frame or a key drawn last
  // yields "". Only the first matching text counts, so an earlier identical text elsewhere would
  // be taken as the key.
  for (std::size_t i = 0; i + 1 < texts.size(); ++i) {
    if (texts[i] == key) return texts[i + 1];
  }
  return "";
}

void expect_rows(const testing::UiHarness& harness,
                 const std::vector<std::pair<std::string, std::string>>& rows) {
  // Each mismatch names its key and the loop goes on, so one run reports every wrong row rather
  // than stopping at the first.
  for (const auto& [key, value] : rows) EXPECT_EQ(row_value(harness, key), value) << key;
}

// Owns the shared objects a live session phase points to; the test keeps them after the driver
// takes the phase, so it can change counters, geometry or the framebuffer between frames.
struct LiveSession {
  std::shared_ptr<core::rfb::RfbSession> rfb = std::make_shared<core::rfb::RfbSession>();
  std::shared_ptr<core::session::TrafficCounters> traffic =
      std::make_shared<core::session::TrafficCounters>();
  std::shared_ptr<core::session::SessionWelcome> welcome =
      std::make_shared<core::session::SessionWelcome>();

  // Each call puts a fresh stats object on rfb and overwrites the welcome's geometry and
  // abilities, so anything set on those before calling is lost; tests that want another geometry
  // set it afterwards. The abilities go both into the welcome and into a separate shared copy on
  // the session.
  UiPhase phase(const core::wire::Abilities& abilities) {
    // The constructor argument 2 is the value the window later shows in the "RFB cap" row.
    rfb->stats = std::make_shared<core::rfb::RfbPumpStats>(2);
    welcome->geometry = {1920, 1080};
    welcome->abilities = abilities;
    UiPhase::Session session;
    session.multiplex_address = "mux.test:7443";
    session.welcome = welcome;
    session.rfb = rfb;
    session.traffic = traffic;
    session.abilities = std::make_shared<core::wire::Abilities>(abilities);
    // The control is what the clipboard and audio tests install their local services on.
    session.control = core::broker::SessionControl::create("https://b", "bearer", {});
    session.viewer = std::make_shared<ViewerState>();
    return UiPhase(std::move(session));
  }
};

// With the login phase and the window opened by hand, only the identity rows and "not live"
// appear; rows that need a session, such as Geometry and RFB frames, are not drawn.
TEST(DiagnosticsWindow, OutsideASessionShowsTheIdentityAndNotLive) {
  // Passing true suppresses the V1 features window at start, as the top bar tests show, so it does
  // not share the frame.
  AppDriver driver(initial_login_phase(), true);
  driver.app().diagnostics_open = true;
  driver.frame();
  const auto& harness = driver.harness();
  const ui::DrawnItem* title = harness.find(ItemKind::Text, "Metadata-only support snapshot");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->size, 18.0f);
  EXPECT_EQ(title->face, ui::FontFace::Bold);
  EXPECT_EQ(title->colour, ui::colours::brand);
  expect_rows(harness, {{"App", "Hollesmirn Client"},
                        {"Version", "1.0.2"},
                        {"Platform", "linux"},
                        {"Build", "release"},
                        {"Session", "not live"}});
  EXPECT_FALSE(harness.shows_text("Geometry"));
  EXPECT_FALSE(harness.shows_text("RFB frames"));
}

TEST(DiagnosticsWindow, TheShortcutOpensItAndASessionShowsLiveCounters) {
  LiveSession live;
  core::wire::Abilities abilities;
  abilities.print = true;
  abilities.clipboard_copy_out = true;
  abilities.clipboard_paste_in = true;
  AppDriver driver(live.phase(abilities), true);
  driver.frame();
  // Closed at start: the title only appears once the Ctrl+Alt+Shift+D shortcut toggles
  // diagnostics_open.
  EXPECT_FALSE(driver.harness().shows_text("Metadata-only support snapshot"));
  driver.press_session_shortcut(window_input::Key::D);
  driver.frame();
  ASSERT_TRUE(driver.app().diagnostics_open);

  live.rfb->stats->frames = 1;
  live.rfb->stats->last_update_us = ~std::uint64_t{0};  // stamped "after now": age 0
  live.traffic->rfb_out_bytes = 512;
  // 3 * 1024 * 1024 / 2 is 1,572,864 bytes, shown as "1.5 MiB"; the 512 outgoing bytes stay below
  // a KiB and are shown as "512 B".
  live.traffic->rfb_in_bytes = 3 * 1024 * 1024 / 2;
  driver.frame();
  const auto& harness = driver.harness();
  // "RFB fps" reads "0.0" while interval_us is still unset. Print plus both clipboard directions
  // are summarised as "print, clipboard", and a single direction would read copy-out or paste-in
  // as in the summary test. No file, download or print picker ability was granted, so those rows
  // say "no".
  expect_rows(harness, {{"Session", "live"},
                        {"Server", "mux.test:7443"},
                        {"Geometry", "1920x1080"},
                        {"Abilities", "allowed: print, clipboard"},
                        {"Clipboard", "enabled"},
                        {"File upload", "no"},
                        {"File download", "no"},
                        {"Print picker", "no"},
                        {"Display mode", std::string(display_mode_label(DisplayMode::SharpText))},
                        {"RFB frames", "1"},
                        {"RFB fps", "0.0"},
                        {"Frame age", "0 us"},
                        {"Mux local->remote", "512 B"},
                        {"Mux remote->local", "1.5 MiB"},
                        {"File download bytes", "0 B"}});

  // Counters move between frames; nothing is cached.
  live.rfb->stats->frames = 7;
  // 40,000 us between frames is 1,000,000 / 40,000 = 25 frames a second, the "25.0" expected
  // below.
  live.rfb->stats->interval_us = 40'000;
  live.rfb->stats->apply_us = 321;
  live.rfb->stats->texture_upload_us = 55;
  live.rfb->stats->dropped_inputs = 4;
  live.rfb->stats->in_flight = 1;
  // 2048 bytes is exactly 2 KiB and is shown with one decimal, "2.0 KiB".
  live.traffic->file_up_bytes = 2048;
  driver.frame();
  // The harness reference from the earlier frame is reused; row_value re-reads its texts each
  // call, so the checks see the frame just drawn.
  expect_rows(harness, {{"RFB frames", "7"},
                        {"RFB fps", "25.0"},
                        {"Apply", "321 us"},
                        {"Texture upload", "55 us"},
                        {"Dropped inputs", "4"},
                        {"RFB cap", "2"},
                        {"RFB in-flight", "1"},
                        {"File upload bytes", "2.0 KiB"}});
}

TEST(DiagnosticsWindow, AServerNameWithFormatCharactersIsShownAsItIs) {
  LiveSession live;
  UiPhase phase = live.phase({});
  // printf-style directives in the address must come out verbatim, with no expansion or argument
  // reads. An empty ability set summarises as "view-only session".
  phase.get_if<UiPhase::Session>()->multiplex_address = "%s%n%x:1";
  AppDriver driver(std::move(phase), true);
  driver.app().diagnostics_open = true;
  driver.frame();
  expect_rows(driver.harness(), {{"Server", "%s%n%x:1"}, {"Abilities", "view-only session"}});
}

TEST(DiagnosticsWindow, EachLineTellsTheSessionAsItIsNow) {
  LiveSession live;
  core::wire::Abilities abilities;
  abilities.file_upload = true;
  UiPhase phase = live.phase(abilities);
  // Set after phase(), because phase() writes its own 1920x1080 into the welcome.
  live.welcome->geometry = {1024, 768};
  live.rfb->framebuffer = core::rfb::make_shared_framebuffer(1024, 768);
  AppDriver driver(std::move(phase), true);
  driver.app().diagnostics_open = true;
  driver.frame();
  // Only file_upload was granted, so Clipboard reads "disabled" even though no local clipboard
  // problem is recorded.
  expect_rows(driver.harness(), {{"Geometry", "1024x768"}, {"Clipboard", "disabled"}});

  // The server resized its desktop; an upload and a download went through the multiplexer.
  {
    // Resizing under the framebuffer's own mutex means the frame that reads the size never sees a
    // half-done change; the Geometry row then follows the framebuffer, 1600x900, not the welcome's
    // 1024x768.
    std::lock_guard lock(live.rfb->framebuffer->mutex);
    core::rfb::resize_framebuffer(live.rfb->framebuffer->framebuffer, 1600, 900);
  }
  // The mux rows are sums: local->remote is rfb_out 512 + file_up 2048 = 2560 bytes = "2.5 KiB",
  // and remote->local is rfb_in 1024 + audio 1024 + file_down 2048 = 4096 bytes = "4.0 KiB".
  live.traffic->rfb_out_bytes = 512;
  live.traffic->file_up_bytes = 2048;
  live.traffic->rfb_in_bytes = 1024;
  live.traffic->audio_bytes = 1024;
  live.traffic->file_down_bytes = 2048;
  driver.frame();
  expect_rows(driver.harness(), {{"Geometry", "1600x900"},
                                 {"Mux local->remote", "2.5 KiB"},
                                 {"Mux remote->local", "4.0 KiB"},
                                 {"File upload bytes", "2.0 KiB"},
                                 {"File download bytes", "2.0 KiB"}});
}

// The clipboard and audio lines say what works: what the session granted, and whether this
// computer can do it.
TEST(DiagnosticsWindow, TheClipboardAndAudioLinesSayWhatWorksHere) {
  // An empty optional means this computer reports no problem for that service.
  const std::optional<std::string> fine;
  const std::optional<std::string> no_xclip = "xclip is not installed";
  const std::optional<std::string> no_player = "neither paplay nor aplay could be started";
  // Each row gives the granted abilities, the local problems and the expected Clipboard and Audio
  // lines. A local problem shows as "not working" only where the session granted the feature; with
  // nothing granted the line stays "disabled".
  const struct {
    bool copy_out;
    bool paste_in;
    bool audio;
    std::optional<std::string> clipboard_problem;
    std::optional<std::string> audio_problem;
    const char* clipboard;
    const char* audio_line;
  } cases[] = {
      {true, true, true, fine, fine, "enabled", "enabled"},
      {true, false, false, fine, fine, "copy-out only", "disabled"},
      {false, true, false, fine, fine, "paste-in only", "disabled"},
      {false, false, false, no_xclip, no_player, "disabled", "disabled"},
      {true, true, true, no_xclip, no_player, "not working: xclip is not installed",
       "not working: neither paplay nor aplay could be started"},
      {false, true, true, no_xclip, fine, "not working: xclip is not installed", "enabled"},
  };
  // A fresh LiveSession, LocalServices and driver per case, so no state from one case reaches the
  // next.
  for (const auto& c : cases) {
    LiveSession live;
    core::wire::Abilities abilities;
    abilities.clipboard_copy_out = c.copy_out;
    abilities.clipboard_paste_in = c.paste_in;
    abilities.audio = c.audio;
    UiPhase phase = live.phase(abilities);
    auto local = std::make_shared<LocalServices>();
    // Problems are recorded before the first frame, so the window reads them on its first draw.
    if (c.clipboard_problem) local->clipboard_unavailable(*c.clipboard_problem);
    if (c.audio_problem) local->audio_unavailable(*c.audio_problem);
    // The window finds the local problems through the session control's local_services, so they
    // must be installed there rather than kept only by the test.
    phase.get_if<UiPhase::Session>()->control->local_services.install(local);
    AppDriver driver(std::move(phase), true);
    driver.app().diagnostics_open = true;
    driver.frame();
    expect_rows(driver.harness(), {{"Clipboard", c.clipboard}, {"Audio", c.audio_line}});
  }
}

// No sound is said once on screen: a bar over the session until the user dismisses it.
TEST(NoSoundNotice, ShowsTheReasonUntilDismissed) {
  LiveSession live;
  core::wire::Abilities abilities;
  abilities.audio = true;
  UiPhase phase = live.phase(abilities);
  auto local = std::make_shared<LocalServices>();
  phase.get_if<UiPhase::Session>()->control->local_services.install(local);
  AppDriver driver(std::move(phase), true);
  driver.frame();
  // Audio is granted and no problem has been recorded yet, so no bar is shown.
  EXPECT_FALSE(driver.harness().shows_text(std::string(ui::kNoSoundHeading)));

  // The audio loop found no player; a later failure does not replace the first reason.
  local->audio_unavailable("neither paplay nor aplay could be started");
  // This second failure is expected to be ignored: the notice keeps the first reason recorded.
  local->audio_unavailable("the audio player stopped: Broken pipe");
  driver.frame();
  EXPECT_TRUE(driver.harness().shows_text(std::string(ui::kNoSoundHeading)));
  EXPECT_TRUE(driver.harness().shows_text("neither paplay nor aplay could be started"));
  driver.harness().click(ItemKind::Button, "Dismiss");
  driver.frame();
  // The test lets two frames pass after the click before checking that the bar is gone.
  driver.frame();
  EXPECT_FALSE(driver.harness().shows_text(std::string(ui::kNoSoundHeading)));
  // The dismissal is recorded in the local services, not only in the window.
  EXPECT_TRUE(local->read().audio_notice_dismissed);
}

TEST(AbilitiesSummary, NamesGrantedAbilitiesInOrderOrSaysViewOnly) {
  // Returns an Abilities with every field named by the given member pointers set true, using a
  // comma fold over the pack.
  const auto with = [](auto... fields) {
    core::wire::Abilities a;
    ((a.*fields = true), ...);
    return a;
  };
  using A = core::wire::Abilities;
  const struct {
    core::wire::Abilities abilities;
    const char* want;
  } cases[] = {
      {A{}, "view-only session"},
      {with(&A::multi_monitor, &A::sso_session), "view-only session"},
      {with(&A::clipboard_copy_out), "allowed: copy-out"},
      {with(&A::clipboard_paste_in, &A::chat), "allowed: paste-in, chat"},
      {with(&A::collaboration, &A::remote_shell_elevated, &A::remote_shell, &A::recording,
            &A::audio, &A::scanner, &A::usb, &A::file_upload, &A::file_download, &A::print),
       "allowed: print, download, upload, usb, scanner, audio, recording, remote shell, "
       "elevated shell, collaboration"},
  };
  for (const auto& c : cases) EXPECT_EQ(ui::abilities_summary(c.abilities), c.want);
}

}  // namespace
}  // namespace hollesmirn::native
