// The frame loop: window arrangements, the top bar and the session shortcuts.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app_driver.hpp"
#include "base/log/log_sink.hpp"
#include "core/broker/session_control.hpp"
#include "core/rfb/rfb_session.hpp"
#include "native/app/window_arrangement.hpp"

namespace hollesmirn::native {
namespace {

using core::ui_state::UiPhase;
using testing::AppDriver;
using ui::ItemKind;
using window_input::Key;

// Turns each viewport command into a short word so whole command sequences compare as string
// lists. Sizes and positions are cut to whole numbers through long long, a MaxInnerSize of
// infinity in both axes reads "max none", and any other alternative reads "other".
std::string describe(const window_input::ViewportCommand& command) {
  namespace vc = window_input::viewport_command;
  const auto size = [](window_input::Vec2 v) {
    return std::to_string(static_cast<long long>(v.x)) + "x" +
           std::to_string(static_cast<long long>(v.y));
  };
  return std::visit(
      [&](const auto& c) -> std::string {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, vc::Fullscreen>) return c.value ? "fullscreen" : "windowed";
        if constexpr (std::is_same_v<C, vc::Maximized>) return c.value ? "maximized" : "restored";
        if constexpr (std::is_same_v<C, vc::Decorations>) return c.value ? "decorated" : "bare";
        if constexpr (std::is_same_v<C, vc::Resizable>) return c.value ? "resizable" : "fixed";
        if constexpr (std::is_same_v<C, vc::MinInnerSize>) return "min " + size(c.size);
        if constexpr (std::is_same_v<C, vc::MaxInnerSize>) {
          return std::isinf(c.size.x) && std::isinf(c.size.y) ? "max none" : "max " + size(c.size);
        }
        if constexpr (std::is_same_v<C, vc::InnerSize>) return "inner " + size(c.size);
        if constexpr (std::is_same_v<C, vc::OuterPosition>) return "at " + size(c.position);
        return "other";
      },
      command);
}

// Keeps the commands' order, since the tests compare the sequence in which they are sent.
std::vector<std::string> describe(const std::vector<window_input::ViewportCommand>& commands) {
  std::vector<std::string> out;
  for (const auto& command : commands) out.push_back(describe(command));
  return out;
}

// Gives a session phase that has only a control and the all_screens choice; no rfb session or
// viewer state is attached.
struct SessionFixture {
  std::shared_ptr<core::broker::SessionControl> control = core::broker::SessionControl::create(
      "https://b", "bearer", core::broker::SessionResponseBody{});

  UiPhase phase(bool all_screens) const {
    UiPhase::Session session;
    session.control = control;
    session.all_screens = all_screens;
    return UiPhase(std::move(session));
  }
};

UiPhase signed_out(std::string reason) { return UiPhase(UiPhase::SignedOut{std::move(reason)}); }

// Arrangement commands go out only when the phase calls for a different arrangement: a frame with
// the same phase returns an empty list. Login and connecting share the compact arrangement, so
// neither sends anything at start.
TEST(WindowArrangement, FollowsThePhaseAndSendsEachArrangementOnce) {
  // The compact arrangement in full: a 520x700 inner window at 80x80 with a 480x680 minimum and no
  // maximum.
  const std::vector<std::string> compact = {"windowed",    "restored", "decorated",     "resizable",
                                            "min 480x680", "max none", "inner 520x700", "at 80x80"};
  SessionFixture session;
  AppDriver driver(initial_login_phase());
  EXPECT_TRUE(driver.frame().empty());
  driver.shared_ui().replace(UiPhase(UiPhase::Connecting{}));
  EXPECT_TRUE(driver.frame().empty()) << "every phase before a session is compact";

  driver.shared_ui().replace(session.phase(false));
  EXPECT_EQ(describe(driver.frame()), (std::vector<std::string>{"decorated", "resizable", "min 0x0",
                                                                "restored", "fullscreen"}));
  EXPECT_TRUE(driver.frame().empty());

  driver.shared_ui().replace(signed_out("user disconnect"));
  EXPECT_EQ(describe(driver.frame()), compact);
  EXPECT_TRUE(driver.frame().empty());

  // Without a monitor layout all screens fall back to plain full screen. With no display
  // the monitor query finds none.
  ::unsetenv("DISPLAY");
  driver.shared_ui().replace(session.phase(true));
  EXPECT_EQ(describe(driver.frame()),
            (std::vector<std::string>{"min 0x0", "restored", "fullscreen"}));
  EXPECT_EQ(driver.app().last_window_mode, core::ui_state::WindowMode::AllScreens);
}

TEST(WindowArrangement, AllScreensCoversTheMonitorBoundsWithABareFixedWindow) {
  // A Rect from (-1920, 0) to (1920, 1200): two side-by-side 1920-wide monitors, 3840 wide in all.
  const window_input::Rect bounds{{-1920.0f, 0.0f}, {1920.0f, 1200.0f}};
  // All screens gives a bare, fixed window placed at the rectangle's top-left corner and sized to
  // its whole width and height, 3840x1200.
  EXPECT_EQ(describe(window_arrangement_commands(core::ui_state::WindowMode::AllScreens, bounds)),
            (std::vector<std::string>{"windowed", "restored", "bare", "fixed", "min 0x0",
                                      "at -1920x0", "inner 3840x1200"}));
}

// The work area (points) of the monitor decides: the compact window with room for a title bar
// and a panel, or a maximised window the window system fits to the work area, without a
// minimum it could not hold.
TEST(WindowArrangement, TheCompactWindowIsMaximisedWhereTheWorkAreaCannotHoldIt) {
  const std::vector<std::string> compact = {"windowed",    "restored", "decorated",     "resizable",
                                            "min 480x680", "max none", "inner 520x700", "at 80x80"};
  const std::vector<std::string> maximised = {"windowed", "decorated", "resizable",
                                              "min 0x0",  "max none",  "maximized"};
  const struct {
    const char* what;
    std::optional<window_input::Vec2> work_area;
    // A reference to one of the two lists declared above, which outlive the cases array.
    const std::vector<std::string>& commands;
  } cases[] = {
      {"no work area known", std::nullopt, compact},
      {"1280 x 1024", window_input::Vec2{1280, 1024}, compact},
      {"1366 x 768, just enough", window_input::Vec2{1366, 768}, compact},
      {"1366 x 768 less a panel", window_input::Vec2{1366, 740}, maximised},
      {"1024 x 600", window_input::Vec2{1024, 600}, maximised},
      {"960 x 540 points (1920 x 1080 at scale 2)", window_input::Vec2{960, 540}, maximised},
      {"too narrow", window_input::Vec2{500, 1000}, maximised},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The compact place is built from kCompactPosition and the case's work area; with no work area
    // known the compact list is kept.
    EXPECT_EQ(describe(window_arrangement_commands(core::ui_state::WindowMode::CompactLogin,
                                                   std::nullopt, {kCompactPosition, c.work_area})),
              c.commands);
  }
}

// Frames of a window system that shows an arrangement late, or never.
TEST(WindowArrangement, CountsAsShownOnceTheWindowHasItsSizeOrAfterTheLongestWait) {
  using window_input::Vec2;
  // The compact size is what the window reports before the window system carries out the
  // arrangement.
  const Vec2 compact{520.0f, 700.0f};
  const Vec2 monitor{1920.0f, 1080.0f};
  const struct {
    const char* what;
    std::optional<Vec2> arranged;
    std::vector<std::optional<Vec2>> sizes;  // one frame each, 10 ms apart
    std::size_t first_shown;                 // index into sizes; sizes.size() for never
  } cases[] = {
      {"resized two frames late", monitor, {compact, compact, monitor, compact}, 2},
      {"a size on the way is not the arrangement",
       monitor,
       {compact, Vec2{1280.0f, 700.0f}, monitor},
       2},
      {"minimised until it is shown", monitor, {std::nullopt, monitor}, 1},
      {"nothing to wait for", std::nullopt, {compact}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ArrangementWatch watch;
    // Each watch is asked at time 0, and the frames below are stamped 0.01 s, 0.02 s, ... after
    // it.
    watch.asked(c.arranged, 0.0);
    for (std::size_t frame = 0; frame < c.sizes.size(); ++frame) {
      // The expectation is false before first_shown and true from then on: once the reported size
      // matches the arranged size, later sizes no longer matter.
      EXPECT_EQ(watch.shown(c.sizes[frame], 0.01 * (frame + 1)), frame >= c.first_shown)
          << "frame " << frame;
    }
  }

  // This window system never applies the size, so the watch counts the arrangement as shown only
  // when kLongestWaitSeconds has passed since it was asked at 5.0: 0.01 s short is false, exactly
  // that age is true.
  ArrangementWatch refused;
  refused.asked(monitor, 5.0);
  EXPECT_FALSE(refused.shown(compact, 5.0 + ArrangementWatch::kLongestWaitSeconds - 0.01));
  EXPECT_TRUE(refused.shown(compact, 5.0 + ArrangementWatch::kLongestWaitSeconds));
  EXPECT_TRUE(refused.shown(compact, 9.0)) << "once shown it stays shown";
}

// ThisScreen uses the monitor size, AllScreens the whole bounds (1920 - (-1920) = 3840 by 1200),
// AllScreens without bounds falls back to the monitor, and CompactLogin has no arranged size at
// all.
TEST(WindowArrangement, ArrangedSizeIsTheMonitorOrAllMonitorsRectangle) {
  const window_input::Vec2 monitor{1600.0f, 1000.0f};
  const window_input::Rect bounds{{-1920.0f, 0.0f}, {1920.0f, 1200.0f}};
  EXPECT_EQ(arranged_window_size(core::ui_state::WindowMode::ThisScreen, bounds, monitor), monitor);
  EXPECT_EQ(arranged_window_size(core::ui_state::WindowMode::AllScreens, bounds, monitor),
            (window_input::Vec2{3840.0f, 1200.0f}));
  EXPECT_EQ(arranged_window_size(core::ui_state::WindowMode::AllScreens, std::nullopt, monitor),
            monitor);
  EXPECT_EQ(arranged_window_size(core::ui_state::WindowMode::CompactLogin, bounds, monitor),
            std::nullopt);
}

// Each case puts the inner window at about four fifths of the screen and centres the outer frame.
// For "openbox's frame" the extents add 2 across and 26 down, so the outer 1026x844 window sits at
// ((1280 - 1026) / 2, (1024 - 844) / 2) = (127, 90).
TEST(WindowArrangement, AWindowedSessionWindowTakesMostOfItsScreenCentredWithItsFrame) {
  using window_input::Rect;
  using window_input::Vec2;
  const struct {
    const char* what;
    Rect screen;
    FrameExtents frame;
    Vec2 inner;
    Vec2 outer_position;
  } cases[] = {
      {"no frame", {{0, 0}, {1280, 1024}}, {}, {1024, 818}, {128, 103}},
      {"openbox's frame", {{0, 0}, {1280, 1024}}, {1, 21, 1, 5}, {1024, 818}, {127, 90}},
      {"a second monitor", {{1920, 0}, {3840, 1080}}, {}, {1536, 864}, {2112, 108}},
      {"a small screen", {{0, 0}, {800, 600}}, {2, 20, 2, 2}, {640, 480}, {78, 49}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const WindowedPlace place = windowed_session_place(c.screen, c.frame);
    EXPECT_EQ(place.inner_size, c.inner);
    EXPECT_EQ(place.outer_position, c.outer_position);
  }
}

TEST(WindowArrangement, PlacesFollowTheSignInWindowAndASessionWindowLeavingFullScreen) {
  using window_input::Rect;
  using window_input::Vec2;
  // The sign-in window's outer and inner rects differ by 1, 21, 1 and 5 points on its sides, the
  // same frame as the openbox case above.
  window_input::ViewportInfo compact;
  compact.outer_rect = Rect{{300, 200}, {822, 926}};
  compact.inner_rect = Rect{{301, 221}, {821, 921}};
  compact.monitor_size = Vec2{1280, 1024};
  WindowPlaces places;
  // Before any arrangement has been recorded the compact position is the default kCompactPosition.
  EXPECT_EQ(places.compact_position(), kCompactPosition) << "nothing known yet";
  // Recording the compact window keeps its outer rect's corner, so a later compact arrangement
  // returns to where the user left it.
  places.arranging(core::ui_state::WindowMode::CompactLogin, compact);
  EXPECT_EQ(places.compact_position(), (Vec2{300, 200}));
  EXPECT_EQ(describe(window_arrangement_commands(core::ui_state::WindowMode::CompactLogin,
                                                 std::nullopt, places.compact_place(compact)))
                .back(),
            "at 300x200");

  window_input::ViewportInfo full = compact;
  full.fullscreen = true;
  full.inner_rect = full.outer_rect = Rect{{0, 0}, {1280, 1024}};
  const Vec2 screen{1280, 1024};
  const Vec2 left{520, 700};
  // follow_session gives a place only when the viewport says full screen but the reported size
  // differs from the monitor; a window that is not full screen, or one filling the screen, gives
  // nothing.
  EXPECT_FALSE(places.follow_session(compact, left)) << "not full screen yet";
  EXPECT_FALSE(places.follow_session(full, screen));
  // SDL keeps its full-screen flag: the size tells.
  const std::optional<WindowedPlace> place = places.follow_session(full, left);
  ASSERT_TRUE(place);
  EXPECT_EQ(place->inner_size, (Vec2{1024, 818}));
  EXPECT_EQ(place->outer_position, (Vec2{127, 90}));
  EXPECT_EQ(describe(windowed_place_commands(*place)),
            (std::vector<std::string>{"windowed", "inner 1024x818", "at 127x90"}));
  // The next frame reports the new windowed size, and no second place is given.
  EXPECT_FALSE(places.follow_session(full, Vec2{1024, 818})) << "once";

  // A new screen resolution resizes a full-screen window: the monitor changed first.
  EXPECT_FALSE(places.follow_session(full, screen));
  // After the monitor changes to 1024x768, a full-screen size of 1024x768 matches the new monitor,
  // so the resize is not taken for leaving full screen.
  full.monitor_size = Vec2{1024, 768};
  EXPECT_FALSE(places.follow_session(full, screen));
  EXPECT_FALSE(places.follow_session(full, Vec2{1024, 768}));
  // Maximised or minimised: left as it is.
  window_input::ViewportInfo maximized = full;
  maximized.maximized = true;
  // A maximised window reporting a smaller size is left alone, and so is a frame with no size at
  // all (minimised).
  EXPECT_FALSE(places.follow_session(maximized, Vec2{1024, 740}));
  EXPECT_FALSE(places.follow_session(full, std::nullopt));
}

TEST(TopBar, MenuItemsSetTheirWindowsAndTheBarIsGoneInASession) {
  // False lets the V1 features window open at start.
  AppDriver driver(initial_login_phase(), false);
  ASSERT_TRUE(driver.app().v1_features_open) << "shown at start unless suppressed";
  driver.frame();
  // Each choice opens the top bar's menu by its title button and then clicks the item, all within
  // one frame's drawn items.
  const auto choose = [&](const char* item) {
    driver.harness().click(ItemKind::Button, "Hollesmirn Client");
    driver.harness().click(ItemKind::Button, item);
  };
  choose("About");
  EXPECT_TRUE(driver.app().about_open);
  // V1 toggles the V1 features flag, so choosing it twice restores it, while About and Diagnostics
  // only open their windows.
  choose("V1");
  EXPECT_FALSE(driver.app().v1_features_open);
  choose("Diagnostics");
  EXPECT_TRUE(driver.app().diagnostics_open);
  choose("V1");
  EXPECT_TRUE(driver.app().v1_features_open);

  SessionFixture session;
  driver.shared_ui().replace(session.phase(false));
  driver.frame();
  // In a session the top bar is not drawn, but flags set before the session are kept.
  EXPECT_EQ(driver.harness().find(ItemKind::Button, "Hollesmirn Client"), nullptr);
  EXPECT_TRUE(driver.app().about_open) << "windows opened before the session stay open";
}

TEST(TopBar, V1FeaturesStartClosedWhenTheSettingSuppressesThem) {
  AppDriver suppressed(initial_login_phase(), true);
  EXPECT_FALSE(suppressed.app().v1_features_open);
}

// The session start-up attaches the viewer's state to every session. Without one the viewer
// draws nothing and the bug is reported once; no view is started over behind its back.
TEST(ViewerPanel, ASessionWithoutViewerStateDrawsNothingAndSaysSoOnce) {
  // Captures the log lines written while it is in scope, so the test can count the report.
  log::CaptureSink logs;
  SessionFixture fixture;
  UiPhase phase = fixture.phase(false);
  // An rfb session is attached but the viewer is left empty, which is the case under test.
  phase.get_if<UiPhase::Session>()->rfb = std::make_shared<core::rfb::RfbSession>();
  AppDriver driver(std::move(phase));
  driver.frame();
  driver.frame();
  // Two frames, one log line: the report is not repeated each frame.
  EXPECT_EQ(logs.with_message("live session without viewer state").size(), 1U);
  const UiPhase after = driver.shared_ui().snapshot();
  ASSERT_TRUE(after.is<UiPhase::Session>());
  // The viewer stays empty in the shared state, so nothing was created in its place.
  EXPECT_TRUE(after.get_if<UiPhase::Session>()->viewer.empty());
}

TEST(SessionShortcuts, ToggleTheirWindowsOnlyWithCtrlAltShift) {
  SessionFixture session;
  AppDriver driver(session.phase(false));
  ClientApp& app = driver.app();
  const struct {
    Key key;
    // A pointer to the ClientApp flag the key toggles, so one loop checks every window.
    bool ClientApp::*flag;
  } toggles[] = {{Key::Z, &ClientApp::zoom_window_open},
                 {Key::P, &ClientApp::command_palette_open},
                 {Key::D, &ClientApp::diagnostics_open}};
  for (const auto& toggle : toggles) {
    SCOPED_TRACE(window_input::key_name(toggle.key));
    // Each key is pressed twice: the first press flips the flag, the second brings it back,
    // whatever its starting value.
    const bool before = app.*toggle.flag;
    driver.press_session_shortcut(toggle.key);
    driver.frame();
    EXPECT_NE(app.*toggle.flag, before);
    driver.press_session_shortcut(toggle.key);
    driver.frame();
    EXPECT_EQ(app.*toggle.flag, before);
  }

  // V and C too: with Ctrl, Alt and Shift all held they arrive as keys, not paste and copy.
  const bool v1_before = app.v1_features_open;
  driver.press_session_shortcut(Key::V);
  driver.frame();
  EXPECT_NE(app.v1_features_open, v1_before);
  driver.press_session_shortcut(Key::C);
  driver.frame();
  // C is checked only to open chat, not to toggle.
  EXPECT_TRUE(app.chat_window_open);

  // No transfer context in this session: F does nothing.
  driver.press_session_shortcut(Key::F);
  driver.frame();
  EXPECT_FALSE(app.transfer_drawer_open);
}

TEST(SessionShortcuts, CtrlAltShiftQDisconnectsAndCtrlShiftQDoesNot) {
  SessionFixture session;
  AppDriver driver(session.phase(false));
  // Ctrl, Shift and command without Alt: the Q press must leave the session running and closing
  // unset.
  driver.next_input().modifiers = {.ctrl = true, .shift = true, .command = true};
  window_input::KeyEvent q;
  q.key = Key::Q;
  q.pressed = true;
  driver.next_input().events.emplace_back(q);
  driver.frame();
  EXPECT_TRUE(driver.shared_ui().snapshot().is<UiPhase::Session>());
  EXPECT_FALSE(session.control->closing->load());

  // With the full shortcut the control's closing and stop flags are set and the phase becomes
  // SignedOut with the reason "user disconnect"; the next frame draws the signed-out screen.
  driver.press_session_shortcut(Key::Q);
  driver.frame();
  EXPECT_TRUE(session.control->closing->load());
  EXPECT_TRUE(session.control->stop->load());
  EXPECT_EQ(std::get<UiPhase::SignedOut>(driver.shared_ui().snapshot().value).reason,
            "user disconnect");
  driver.frame();
  EXPECT_TRUE(driver.harness().shows_text("Signed out"));
}

// A paste reads the desktop clipboard, whose owner may take its time, before the frame holds
// the screen state: the request watcher and the watchdog never wait behind a Ctrl+V.
TEST(SessionPaste, TheClipboardIsReadOutsideTheHoldOnTheScreenState) {
  // Asks, while the clipboard is read, whether another thread can take the screen state.
  class WatchingStore final : public window_input::ClipboardStore {
   public:
    // Holds a reference to the driver's shared state, which outlives this store because the driver
    // owns the clipboard the store is moved into.
    explicit WatchingStore(const core::ui_state::SharedUiState& shared) : shared_(shared) {}
    Expected<std::string, std::string> get_text() override {
      ++reads;
      // Kept past the read: had the frame held the state, the other thread waits for its end.
      other_ = std::async(std::launch::async, [this] { (void)shared_.snapshot(); });
      // Waits up to five seconds for the other thread's snapshot; ready means the state could be
      // taken while the clipboard was being read.
      free_while_read = other_.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
      return std::string("hello");
    }
    Expected<void, std::string> set_text(std::string_view) override { return {}; }

    int reads = 0;
    bool free_while_read = false;

   private:
    const core::ui_state::SharedUiState& shared_;
    std::future<void> other_;
  };
  SessionFixture session;
  AppDriver driver(session.phase(false));
  auto store = std::make_unique<WatchingStore>(driver.shared_ui());
  // A reference kept before the store is moved into the clipboard, so the test can read its
  // counters afterwards.
  const WatchingStore& watched = *store;
  driver.clipboard() = window_input::DesktopClipboard(nullptr, std::move(store));

  // A frame without a paste event must not read the clipboard.
  driver.frame();
  EXPECT_EQ(watched.reads, 0) << "read only when a paste is asked for";
  driver.next_input().modifiers = {.ctrl = true, .command = true};
  // The paste event carries the same modifiers as the frame's input.
  driver.next_input().events.emplace_back(window_input::PasteEvent{driver.next_input().modifiers});
  driver.frame();
  EXPECT_EQ(watched.reads, 1);
  EXPECT_TRUE(watched.free_while_read);
}

}  // namespace
}  // namespace hollesmirn::native
