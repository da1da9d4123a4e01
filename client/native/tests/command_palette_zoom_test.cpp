// The session's command palette and zoom window, driven through the frame loop.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app_driver.hpp"
#include "core/broker/session_control.hpp"
#include "core/wire/abilities.hpp"
#include "native/session/session_attachments.hpp"
#include "native/ui/kit/colours.hpp"
#include "native/ui/session/zoom_window.hpp"
#include "native/viewer/viewer_state.hpp"

namespace hollesmirn::native {
namespace {

using core::ui_state::UiPhase;
using testing::AppDriver;
using ui::ItemKind;

// Every driver here uses this size. The zoom window's right-edge check measures against its
// 1200-point width.
const ImVec2 kWideWindow(1200.0f, 800.0f);

// The session control and viewer are shared with the UI phase built from them, so a test can read
// what clicks changed after the frames run.
struct SessionFixture {
  std::shared_ptr<core::broker::SessionControl> control = core::broker::SessionControl::create(
      "https://b", "bearer", core::broker::SessionResponseBody{});
  std::shared_ptr<ViewerState> viewer = std::make_shared<ViewerState>();

  // Left null, the abilities make the palette show every feature as denied.
  UiPhase phase(std::shared_ptr<const core::wire::Abilities> abilities = nullptr) const {
    UiPhase::Session session;
    session.control = control;
    session.viewer = viewer;
    session.abilities = std::move(abilities);
    return UiPhase(std::move(session));
  }
};

// Each `zoom_in` multiplies by 1.25 and is capped at 4: 3.8146973 × 1.25 ≈ 4.77 becomes 4.0. Each
// `zoom_out` divides by 1.25 and stops at 1: 1.0485759 / 1.25 ≈ 0.84 becomes 1.0.
TEST(ZoomSteps, MultiplyOrDivideByAQuarterWithinOneToFour) {
  const std::vector<float> up = {1.25f,      1.5625f,    1.953125f, 2.4414062f,
                                 3.0517578f, 3.8146973f, 4.0f,      4.0f};
  const std::vector<std::uint32_t> up_percent = {125, 156, 195, 244, 305, 381, 400, 400};
  float zoom = 1.0f;
  for (std::size_t i = 0; i < up.size(); ++i) {
    zoom = ui::zoom_in(zoom);
    EXPECT_FLOAT_EQ(zoom, up[i]) << i;
    EXPECT_EQ(ui::zoom_percent(zoom), up_percent[i]) << i;
  }
  const std::vector<float> down = {3.2f, 2.56f, 2.048f, 1.6384f, 1.31072f, 1.0485759f, 1.0f, 1.0f};
  for (std::size_t i = 0; i < down.size(); ++i) {
    zoom = ui::zoom_out(zoom);
    EXPECT_FLOAT_EQ(zoom, down[i]) << i;
  }
  EXPECT_EQ(ui::zoom_percent(zoom), 100U);

  // Anything other than a number in range lands on 1.0, whether NaN or below 1. `zoom_percent`
  // gives 0 for NaN or a negative zoom, and saturates at the `uint32` maximum for a huge one.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(ui::zoom_in(nan), 1.0f);
  EXPECT_EQ(ui::zoom_out(nan), 1.0f);
  EXPECT_EQ(ui::zoom_in(0.1f), 1.0f);
  EXPECT_EQ(ui::zoom_percent(nan), 0U);
  EXPECT_EQ(ui::zoom_percent(-3.0f), 0U);
  EXPECT_EQ(ui::zoom_percent(1e30f), std::numeric_limits<std::uint32_t>::max());
}

// The zoom window lists its mode buttons and then the zoom controls, with the current percentage
// as a button between `-` and `+`. The default mode, Sharp Text, is highlighted in `light` while
// the others are `ink`.
TEST(ZoomWindow, ShowsTheModesTheZoomAndTheModeLine) {
  SessionFixture fixture;
  AppDriver driver(fixture.phase(), true, kWideWindow);
  driver.app().zoom_window_open = true;
  driver.harness().run_frames(2);
  const auto& harness = driver.harness();
  std::vector<std::string> buttons;
  for (const ui::DrawnItem& item : harness.items()) {
    if (item.kind == ItemKind::Button) buttons.push_back(item.label);
  }
  EXPECT_EQ(buttons, (std::vector<std::string>{"Close", "Sharp Text", "Balanced", "Low Bandwidth",
                                               "Fit to Window", "100% Pixel", "-", "100%", "+"}));
  EXPECT_EQ(harness.find(ItemKind::Button, "Sharp Text")->colour, ui::colours::light)
      << "the selected mode";
  EXPECT_EQ(harness.find(ItemKind::Button, "Balanced")->colour, ui::colours::ink);
  EXPECT_EQ(harness.find(ItemKind::Button, "+")->size, 16.0f);
  const char* mode_line =
      "Mode: Sharp Text - nearest-neighbour scaling and viewport-matched desktop sizing";
  const ui::DrawnItem* line = harness.find(ItemKind::Text, mode_line);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->size, 11.0f);
  EXPECT_EQ(line->colour, ui::colours::light);
  // Anchored 12 points in from the top-right corner, inside an 8-point margin.
  const ui::DrawnItem* close = harness.find(ItemKind::Button, "Close");
  // The Close button's top sits at 12 + 8 = 20 points.
  EXPECT_FLOAT_EQ(close->min.y, 12.0f + 8.0f);
  // The `+` button's right edge may reach at most 1200 − 20 = 1180 points.
  EXPECT_LE(harness.find(ItemKind::Button, "+")->max.x, kWideWindow.x - 12.0f - 8.0f);
}

TEST(ZoomWindow, ButtonsStepResetAndPickModes) {
  SessionFixture fixture;
  AppDriver driver(fixture.phase(), true, kWideWindow);
  driver.app().zoom_window_open = true;
  driver.frame();
  auto& harness = driver.harness();
  ViewerState& viewer = *fixture.viewer;

  // Two steps give 1.25 × 1.25 = 1.5625. The label reads `156%` only once another frame has been
  // drawn.
  harness.click(ItemKind::Button, "+");
  harness.click(ItemKind::Button, "+");
  EXPECT_FLOAT_EQ(viewer.zoom, 1.5625f);
  harness.run_frames(1);
  EXPECT_NE(harness.find(ItemKind::Button, "156%"), nullptr);
  harness.click(ItemKind::Button, "-");
  EXPECT_FLOAT_EQ(viewer.zoom, 1.25f);

  viewer.pan = {30.0f, 40.0f};
  // The percentage label is itself a button, and clicking it resets zoom to 1 and pan to zero.
  harness.click(ItemKind::Button, "125%");
  EXPECT_EQ(viewer.zoom, 1.0f);
  EXPECT_EQ(viewer.pan, (window_input::Vec2{0.0f, 0.0f}));

  // Picking a mode, the selected one included, resets zoom and pan.
  for (const char* mode : {"100% Pixel", "100% Pixel", "Low Bandwidth"}) {
    SCOPED_TRACE(mode);
    // Zoom and pan are moved off their defaults each round so that a reset can be seen. The second
    // round does this when clicking the mode that is already selected.
    viewer.zoom = 2.0f;
    viewer.pan = {5.0f, 6.0f};
    harness.click(ItemKind::Button, mode);
    EXPECT_EQ(display_mode_label(viewer.display_mode), mode);
    EXPECT_EQ(viewer.zoom, 1.0f);
    EXPECT_EQ(viewer.pan, (window_input::Vec2{0.0f, 0.0f}));
  }
  // After one more frame, the highlight has moved to the last mode picked.
  harness.run_frames(1);
  EXPECT_EQ(harness.find(ItemKind::Button, "Low Bandwidth")->colour, ui::colours::light);
  EXPECT_EQ(harness.find(ItemKind::Button, "100% Pixel")->colour, ui::colours::ink);

  // Closing clears the flag, and the next frame draws none of the window's buttons.
  harness.click(ItemKind::Button, "Close");
  EXPECT_FALSE(driver.app().zoom_window_open);
  harness.run_frames(1);
  EXPECT_EQ(harness.find(ItemKind::Button, "Sharp Text"), nullptr);
}

// Returns up to `count` texts starting at the first one equal to `first`, clipped at the end of
// `texts`, or nothing if `first` is absent. For example, `{a,b,c}` with `first` `b` and `count` 5
// gives `{b,c}`.
std::vector<std::string> texts_after(const std::vector<std::string>& texts, const char* first,
                                     std::size_t count) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts[i] == first) {
      return {texts.begin() + static_cast<std::ptrdiff_t>(i),
              texts.begin() + static_cast<std::ptrdiff_t>(std::min(i + count, texts.size()))};
    }
  }
  return {};
}

// Only Chat and Elevated shell are granted here, so those two read `granted` and the other four
// features read `denied`.
TEST(CommandPalette, ShowsActionsFeaturesAndShortcuts) {
  SessionFixture fixture;
  core::wire::Abilities abilities;
  abilities.chat = true;
  abilities.remote_shell_elevated = true;
  AppDriver driver(fixture.phase(std::make_shared<const core::wire::Abilities>(abilities)), true,
                   kWideWindow);
  driver.app().command_palette_open = true;
  driver.harness().run_frames(2);
  const auto& harness = driver.harness();
  const ui::DrawnItem* title = harness.find(ItemKind::Text, "Workspace actions");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->size, 18.0f);
  EXPECT_EQ(title->colour, ui::colours::brand);
  // Asking for 31 texts but expecting 29 shows that the closing hint is the last text drawn.
  // `texts_after` returns 29 only if exactly 29 texts remain from the title onward.
  EXPECT_EQ(texts_after(harness.texts(), "Workspace actions", 31),
            (std::vector<std::string>{
                "Workspace actions",
                "Hidden controls for the current Hollesmirn workspace.",
                "Upload files",
                "Transfer history",
                "Zoom/display",
                "Diagnostics",
                "Chat",
                "Disconnect",
                "Session features",
                "Chat",
                "granted",
                "Audio",
                "denied",
                "Recording",
                "denied",
                "Remote shell",
                "denied",
                "Elevated shell",
                "granted",
                "Collaboration",
                "denied",
                "Shortcuts",
                "Upload files: Ctrl+Alt+Shift+U",
                "Transfer history: Ctrl+Alt+Shift+F",
                "Zoom/display: Ctrl+Alt+Shift+Z",
                "Diagnostics: Ctrl+Alt+Shift+D",
                "Chat: Ctrl+Alt+Shift+C",
                "Disconnect: Ctrl+Alt+Shift+Q",
                "Inside the workspace, use Hollesmirn Uploads, Available Apps, or Request App."}));
  // The sizes drawn: each heading's strong face is loaded at its own size.
  for (const char* heading : {"Session features", "Shortcuts"}) {
    const ui::DrawnItem* item = harness.find(ItemKind::Text, heading);
    ASSERT_NE(item, nullptr) << heading;
    EXPECT_EQ(item->size, 13.0f) << heading;
    EXPECT_EQ(item->face, ui::FontFace::Bold) << heading;
    EXPECT_EQ(item->colour, ui::colours::brand) << heading;
  }
  // `find` returns the first match: the `granted` belongs to Chat and the `denied` to Audio.
  EXPECT_EQ(harness.find(ItemKind::Text, "granted")->colour, ui::colours::brand);
  EXPECT_EQ(harness.find(ItemKind::Text, "denied")->colour, ui::colours::amber);
  EXPECT_EQ(harness
                .find(ItemKind::Text,
                      "Inside the workspace, use Hollesmirn Uploads, Available Apps, or "
                      "Request App.")
                ->colour,
            ui::colours::amber);
}

// With no abilities, all six features listed in the palette read `denied`.
TEST(CommandPalette, WithoutAbilitiesEveryFeatureIsDenied) {
  SessionFixture fixture;
  AppDriver driver(fixture.phase(), true, kWideWindow);
  driver.app().command_palette_open = true;
  driver.harness().run_frames(2);
  std::size_t denied = 0;
  for (const std::string& text : driver.harness().texts()) denied += text == "denied";
  EXPECT_EQ(denied, 6U);
  EXPECT_FALSE(driver.harness().shows_text("granted"));
}

// This fixture's session has no transfer table, so Upload files opens nothing. Each of the other
// buttons sets its own `ClientApp` flag, reached through a member pointer.
TEST(CommandPalette, ButtonsOpenTheirWindowsAndUploadNeedsATransferTable) {
  SessionFixture fixture;
  AppDriver driver(fixture.phase(), true, kWideWindow);
  ClientApp& app = driver.app();
  app.command_palette_open = true;
  driver.frame();
  auto& harness = driver.harness();

  harness.click(ItemKind::Button, "Upload files");
  EXPECT_FALSE(app.transfer_drawer_open) << "no transfer table in this session";
  const struct {
    const char* button;
    bool ClientApp::*flag;
  } openers[] = {{"Transfer history", &ClientApp::transfer_drawer_open},
                 {"Zoom/display", &ClientApp::zoom_window_open},
                 {"Diagnostics", &ClientApp::diagnostics_open},
                 {"Chat", &ClientApp::chat_window_open}};
  for (const auto& opener : openers) {
    SCOPED_TRACE(opener.button);
    // Each flag must start false, so a true value afterwards can only come from this click.
    EXPECT_FALSE(app.*opener.flag);
    harness.click(ItemKind::Button, opener.button);
    EXPECT_TRUE(app.*opener.flag);
    app.*opener.flag = false;  // its window could cover the next button
  }
  // Opening other windows leaves the palette itself open.
  EXPECT_TRUE(app.command_palette_open);
}

// Disconnect sets both the control's `closing` and `stop` flags and moves the shared UI to
// `SignedOut` with the reason `user disconnect`.
TEST(CommandPalette, DisconnectEndsTheSessionAsTheUser) {
  SessionFixture fixture;
  AppDriver driver(fixture.phase(), true, kWideWindow);
  driver.app().command_palette_open = true;
  driver.frame();
  driver.harness().click(ItemKind::Button, "Disconnect");
  EXPECT_TRUE(fixture.control->closing->load());
  EXPECT_TRUE(fixture.control->stop->load());
  EXPECT_EQ(std::get<UiPhase::SignedOut>(driver.shared_ui().snapshot().value).reason,
            "user disconnect");
  EXPECT_TRUE(driver.app().command_palette_open) << "the flag survives into the next session";
}

}  // namespace
}  // namespace hollesmirn::native
