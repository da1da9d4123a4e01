// The About window, the V1 features window with its saved choice, and the update notice.

#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app_driver.hpp"
#include "base/log/log_sink.hpp"
#include "native/settings/persisted_settings.hpp"
#include "native/ui/kit/colours.hpp"
#include "native/ui/session/about_window.hpp"
#include "native/ui/session/update_notice.hpp"
#include "native/ui/session/v1_features_window.hpp"
#include "support/scoped_env.hpp"
#include "support/scratch_folder.hpp"

namespace hollesmirn::native {
namespace {

namespace fs = std::filesystem;
using core::ui_state::UiPhase;
using testing::AppDriver;
using testing::UiHarness;
using ui::ItemKind;

// Tests check the About window, the V1 features window and the update notice by what they draw
// (text, size, face, colour, position) and by the settings file they leave behind, driving the
// client either through AppDriver or by calling one draw function inside a bare UiHarness.
// ConfigHome points XDG_CONFIG_HOME at a scratch folder and is built before any driver or
// load_settings call, so every settings read and write in a test lands in its own settings.json.
// The suppression choice goes from the driver's constructor argument into app().v1_features_open,
// is toggled in memory by the checkbox, and is written only when the window closes from its own
// Close button, title-bar close or Escape; closing with the shortcut writes nothing.
// kSuppressedFile is the exact byte text expected after saving suppression with no downloads
// folder, so any change to indentation or key order fails these tests.
constexpr const char* kSuppressedFile =
    "{\n  \"downloads_dir\": null,\n  \"suppress_v1_features_on_startup\": true\n}";

// A private XDG_CONFIG_HOME for the test's lifetime.
class ConfigHome {
 public:
  // Members initialise in declaration order, so scratch_ already owns its folder when dir_ binds
  // to its path and when this body sets the variable.
  ConfigHome() { environment_.set("XDG_CONFIG_HOME", dir_.string()); }
  // Copying is deleted because dir_ is a reference into scratch_; a default copy would bind to the
  // source object's path, not its own folder.
  ConfigHome(const ConfigHome&) = delete;
  ConfigHome& operator=(const ConfigHome&) = delete;

  // The settings file the client is expected to use under the redirected config home:
  // <dir>/hollesmirn/settings.json.
  [[nodiscard]] fs::path file() const { return dir_ / "hollesmirn" / "settings.json"; }
  // Returns nullopt when the file cannot be opened, which the tests read as nothing having been
  // saved.
  [[nodiscard]] std::optional<std::string> read() const {
    std::ifstream in(file(), std::ios::binary);
    if (!in) return std::nullopt;
    // Reads the whole file in binary mode so newlines compare byte for byte with kSuppressedFile.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void write(const std::string& text) const {
    // The hollesmirn folder is created first because an ofstream does not create missing
    // directories.
    fs::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::binary) << text;
  }
  [[nodiscard]] const fs::path& dir() const { return dir_; }

 private:
  test_support::ScratchFolder scratch_{"about-v1"};
  // Refers to the path owned by scratch_, so it stays valid for exactly as long as this object.
  const fs::path& dir_ = scratch_.path();
  test_support::ScopedEnvironment environment_;
};

// ASSERT_NE inside a void helper returns only from the helper, so a missing text fails without
// ending the test; each message names the text that failed.
void expect_look(const UiHarness& harness, const char* text, float size, ui::FontFace face,
                 ImU32 colour) {
  const ui::DrawnItem* item = harness.find(ItemKind::Text, text);
  ASSERT_NE(item, nullptr) << text;
  EXPECT_EQ(item->size, size) << text;
  EXPECT_EQ(item->face, face) << text;
  EXPECT_EQ(item->colour, colour) << text;
}

// A Session phase with an optional update hint; the default gives a session with no update notice.
UiPhase session_phase(std::optional<core::broker::ManualUpdateHint> hint = std::nullopt) {
  UiPhase::Session session;
  session.update_hint = std::move(hint);
  return UiPhase(std::move(session));
}

// Queues the shortcut key event and runs one frame so the app has handled it before the caller
// checks state.
void press_ctrl_alt_shift_v(AppDriver& driver) {
  driver.press_session_shortcut(window_input::Key::V);
  driver.frame();
}

TEST(AboutWindow, ShowsNameVersionPublisherAndBundleIdUnderTheLogo) {
  // true suppresses the V1 features window at start, leaving the About window as the only one
  // opened.
  AppDriver driver(initial_login_phase(), true, ImVec2(800.0f, 700.0f));
  driver.app().about_open = true;
  driver.harness().run_frames(2);
  const UiHarness& harness = driver.harness();
  EXPECT_NE(ImGui::FindWindowByName("About Hollesmirn Client"), nullptr);
  expect_look(harness, "Hollesmirn Client", 28.0f, ui::FontFace::Bold, ui::colours::brand);
  for (const char* line :
       {"Private remote-workspace client", "Version 1.0.2", "Published by Hollesmirn"}) {
    expect_look(harness, line, ui::kBodyTextSize, ui::FontFace::Regular, ui::colours::ink);
  }
  expect_look(harness, "Bundle ID: com.hollesmirn.client", 12.0f, ui::FontFace::Regular,
              ui::colours::ink);
  // The logo is the image item with an empty label; its 64 by 64 size and a bottom edge above the
  // tagline place it under no text.
  const ui::DrawnItem* logo = harness.find(ItemKind::Image, "");
  ASSERT_NE(logo, nullptr);
  EXPECT_FLOAT_EQ(logo->max.x - logo->min.x, 64.0f);
  EXPECT_FLOAT_EQ(logo->max.y - logo->min.y, 64.0f);
  EXPECT_LT(logo->max.y, harness.find(ItemKind::Text, "Private remote-workspace client")->min.y);
}

TEST(AboutWindow, WithoutALogoStartsWithTheName) {
  bool open = true;
  // Drawn directly with no logo, so no image item exists and the name is the first text of the
  // frame.
  UiHarness harness([&] { ui::draw_about_window(open, std::nullopt); });
  harness.run_frames(2);
  EXPECT_EQ(harness.find(ItemKind::Image, ""), nullptr);
  ASSERT_FALSE(harness.texts().empty());
  EXPECT_EQ(harness.texts().front(), "Hollesmirn Client");
}

TEST(V1Features, ShowsTheWholeTableInOrder) {
  ConfigHome home;
  // false lets the V1 features window open at start over the login phase.
  AppDriver driver(initial_login_phase(), false, ImVec2(1000.0f, 900.0f));
  driver.harness().run_frames(2);
  const UiHarness& harness = driver.harness();
  expect_look(harness, "V1", 18.0f, ui::FontFace::Bold, ui::colours::brand);
  for (const char* heading : {"Feature", "State", "V1 contract"}) {
    expect_look(harness, heading, ui::kBodyTextSize, ui::FontFace::Bold, ui::colours::ink);
  }
  // Pinning the row count and both ends keeps the comparison below from passing on an empty or
  // truncated table.
  ASSERT_EQ(ui::kV1FeatureRows.size(), 17U);
  EXPECT_EQ(ui::kV1FeatureRows.front().feature, "Client version");
  EXPECT_EQ(ui::kV1FeatureRows.back().contract, "signed release page and version guidance");
  std::vector<std::string> expected = {"V1", "Feature", "State", "V1 contract"};
  for (const ui::V1FeatureRow& row : ui::kV1FeatureRows) {
    expected.emplace_back(row.feature);
    expected.emplace_back(row.state);
    expected.emplace_back(row.contract);
  }
  expected.emplace_back(
      "Shortcuts: Ctrl+Alt+Shift+V shows this panel; Ctrl+Alt+Shift+D shows diagnostics.");
  expected.emplace_back("Do not show this again");
  expected.emplace_back("Close");
  std::vector<std::string> shown;
  bool in_window = false;
  // Collects texts from the window's own V1 heading through its Close button, then compares that
  // run with the table order.
  for (const std::string& text : harness.texts()) {
    if (text == "V1" && !in_window) in_window = true;  // the menu's "V1" is not drawn closed
    if (in_window) shown.push_back(text);
    if (in_window && text == "Close") break;
  }
  EXPECT_EQ(shown, expected);
  expect_look(harness, "Policy-controlled", ui::kBodyTextSize, ui::FontFace::Bold,
              ui::colours::brand);
  expect_look(harness, "current V1 client line", 12.0f, ui::FontFace::Regular, ui::colours::ink);
}

TEST(V1Features, DoNotShowAgainThenCloseWritesTheFileAndTheNextStartSkipsTheWindow) {
  ConfigHome home;
  {
    // load_settings reads the empty config home, so suppression starts false and the window opens
    // on this first run.
    AppDriver driver(initial_login_phase(), load_settings().suppress_v1_features_on_startup,
                     ImVec2(1000.0f, 900.0f));
    ASSERT_TRUE(driver.app().v1_features_open) << "first run without a file";
    driver.harness().click(ItemKind::CheckBox, "Do not show this again");
    EXPECT_TRUE(driver.app().suppress_v1_features_on_startup);
    EXPECT_EQ(home.read(), std::nullopt) << "ticking alone saves nothing";
    driver.harness().click(ItemKind::Button, "Close");
    EXPECT_FALSE(driver.app().v1_features_open);
    EXPECT_EQ(home.read(), std::optional<std::string>(kSuppressedFile));
  }

  // A second driver loads the file just saved, gets suppression true and keeps the window closed.
  AppDriver next_start(initial_login_phase(), load_settings().suppress_v1_features_on_startup);
  EXPECT_FALSE(next_start.app().v1_features_open);
}

TEST(V1Features, TheShortcutClosesWithoutSavingAndTheNextCloseFromTheWindowSaves) {
  ConfigHome home;
  // In a session with suppression false the window is open at start, so the checkbox can be ticked
  // at once.
  AppDriver driver(session_phase(), false, ImVec2(1000.0f, 900.0f));
  driver.harness().click(ItemKind::CheckBox, "Do not show this again");
  // The shortcut toggles the open window closed; the ticked choice stays only in memory.
  press_ctrl_alt_shift_v(driver);
  EXPECT_FALSE(driver.app().v1_features_open);
  // An extra frame shows the save is not just deferred to a later frame.
  driver.frame();
  EXPECT_EQ(home.read(), std::nullopt);

  // The shortcut reopens the window; its Close button then saves the choice ticked before the
  // first close.
  press_ctrl_alt_shift_v(driver);
  ASSERT_TRUE(driver.app().v1_features_open);
  driver.harness().click(ItemKind::Button, "Close");
  EXPECT_EQ(home.read(), std::optional<std::string>(kSuppressedFile));
}

TEST(V1Features, UntickingAndTheTitleBarCloseWritesFalseAndKeepsTheDownloadsFolder) {
  ConfigHome home;
  // A downloads folder is already saved; the rewrite below must carry it over unchanged.
  home.write("{\"downloads_dir\": \"/data/in\", \"suppress_v1_features_on_startup\": true}");
  // Suppressed at start, so the window is opened by hand and the checkbox starts ticked; the click
  // unticks it.
  AppDriver driver(initial_login_phase(), true, ImVec2(1000.0f, 900.0f));
  driver.app().v1_features_open = true;
  driver.harness().click(ItemKind::CheckBox, "Do not show this again");
  ASSERT_FALSE(driver.app().suppress_v1_features_on_startup);

  // The toolkit's close control sits at the right end of the title bar.
  const ImGuiWindow* window = ImGui::FindWindowByName("V1 features");
  ASSERT_NE(window, nullptr);
  const ImRect bar = window->TitleBarRect();
  const float font = ImGui::GetFontSize();
  ImGuiIO& io = ImGui::GetIO();
  // Aims at the close control's centre: right edge minus frame padding minus half a font size,
  // mid-height of the bar; for example a bar ending at 1000 with padding 4 and font 13 gives x
  // 989.5.
  io.MousePos = ImVec2(bar.Max.x - ImGui::GetStyle().FramePadding.x - font * 0.5f,
                       (bar.Min.y + bar.Max.y) * 0.5f);
  // Moving first lets the hover register; press and release then fall on separate frames, as a
  // click needs both.
  driver.frame();
  io.MouseDown[0] = true;
  driver.frame();
  io.MouseDown[0] = false;
  driver.frame();
  EXPECT_FALSE(driver.app().v1_features_open);
  EXPECT_EQ(home.read(),
            std::optional<std::string>("{\n  \"downloads_dir\": \"/data/in\",\n  "
                                       "\"suppress_v1_features_on_startup\": false\n}"));
}

// A first start: the window over the sign-in form closes with Close, or with Escape while
// the form has the keys, saves the choice either way, and the caret is back in the first field
// still to fill, what was typed before kept; Tab then goes on from there.
TEST(V1Features, ClosedByCloseOrEscapeItGivesTheCaretBackToTheForm) {
  // Each way runs with its own ConfigHome and driver, so one run's saved file cannot affect the
  // other.
  for (const bool by_escape : {false, true}) {
    SCOPED_TRACE(by_escape ? "Escape" : "Close");
    ConfigHome home;
    UiPhase::Login login;
    login.server = "https://b";
    // The server is prefilled and false opens the V1 window over the form.
    AppDriver driver(UiPhase(login), false);
    driver.harness().run_frames(3);
    // The form has the keys while the window is up, so "ad" goes into the user name field.
    driver.harness().type("ad");
    if (by_escape) {
      driver.harness().press_key(window_input::Key::Escape);
    } else {
      driver.harness().click(ItemKind::Button, "Close");
    }
    EXPECT_FALSE(driver.app().v1_features_open);
    EXPECT_TRUE(home.read().has_value()) << "the choice is saved";
    driver.harness().run_frames(2);
    // After the close the caret sits in the password field, the first still empty, so "pw" lands
    // there; the Tab press with true moves back to the user name, where "a" completes "ada".
    driver.harness().type("pw");
    driver.harness().press_key(window_input::Key::Tab, true);
    driver.harness().type("a");
    // The typed values are read from the shared login phase, not from the widgets.
    const auto now = std::get<UiPhase::Login>(driver.shared_ui().snapshot().value);
    EXPECT_EQ(now.server, "https://b");
    EXPECT_EQ(now.username, "ada");
    EXPECT_EQ(now.password, "pw");
  }
}

// In a session the keys are the remote desktop's: Escape closes the window only once the user
// has clicked into it.
TEST(V1Features, InASessionEscapeClosesItOnlyWhenItHasTheKeys) {
  ConfigHome home;
  // In a session the keys go to the remote desktop, so the first Escape below leaves the window
  // open.
  AppDriver driver(session_phase(), false, ImVec2(1000.0f, 900.0f));
  driver.harness().run_frames(2);
  driver.harness().press_key(window_input::Key::Escape);
  EXPECT_TRUE(driver.app().v1_features_open);
  // Clicking the Feature heading gives the window focus, after which Escape reaches it.
  driver.harness().click(ItemKind::Text, "Feature");
  driver.harness().press_key(window_input::Key::Escape);
  EXPECT_FALSE(driver.app().v1_features_open);
}

TEST(V1Features, AFailedSaveIsLoggedAndTheChoiceHoldsForThisRun) {
  ConfigHome home;
  // A regular file where the settings folder should be.
  std::ofstream(home.dir() / "hollesmirn") << "x";
  // The sink is created before the driver so it captures the warning logged on close.
  log::CaptureSink sink;
  AppDriver driver(initial_login_phase(), false, ImVec2(1000.0f, 900.0f));
  driver.harness().click(ItemKind::CheckBox, "Do not show this again");
  driver.harness().click(ItemKind::Button, "Close");
  EXPECT_FALSE(driver.app().v1_features_open);
  // The choice holds in memory for this run even though it could not be written.
  EXPECT_TRUE(driver.app().suppress_v1_features_on_startup);
  const auto warnings = sink.with_message("failed to persist production feature panel preference");
  ASSERT_EQ(warnings.size(), 1U);
  EXPECT_EQ(warnings[0].level, log::Level::Warn);
  EXPECT_NE(warnings[0].field("error"), nullptr);
}

// Versions 1.0.2 and 1.1.0 and the download address are fixed; only the metadata address varies
// between callers.
core::broker::ManualUpdateHint hint_for(std::optional<std::string> metadata_url) {
  return core::broker::ManualUpdateHint{"1.0.2", "1.1.0", "https://downloads.test/client",
                                        std::move(metadata_url), false};
}

TEST(UpdateNotice, ShowsTheVersionsAndTheMetadataLineOnlyWhenGiven) {
  for (const bool with_metadata : {true, false}) {
    SCOPED_TRACE(with_metadata);
    core::broker::ManualUpdateHint hint =
        hint_for(with_metadata ? std::optional<std::string>("https://downloads.test/meta.json")
                               : std::nullopt);
    UiHarness harness([&] {
      // The opener always succeeds here; this test checks only what is drawn.
      ui::draw_update_notice(hint, [](std::string_view) { return Expected<void, std::string>{}; });
    });
    harness.run_frames(2);
    expect_look(harness, "Hollesmirn 1.1.0 is available. This client is 1.0.2.", ui::kBodyTextSize,
                ui::FontFace::Bold, ui::colours::ink);
    expect_look(harness, "Download the signed release manually and verify it before installing.",
                ui::kBodyTextSize, ui::FontFace::Regular, ui::colours::ink);
    if (with_metadata) {
      expect_look(harness, "Metadata: https://downloads.test/meta.json", ui::kBodyTextSize,
                  ui::FontFace::Regular, ui::colours::accent);
    }
    const std::vector<std::string> texts = harness.texts();
    // rfind with start position 0 matches only at the front, so this is a prefix test for any
    // "Metadata:" line.
    const bool metadata_shown =
        std::any_of(texts.begin(), texts.end(),
                    [](const std::string& text) { return text.rfind("Metadata:", 0) == 0; });
    EXPECT_EQ(metadata_shown, with_metadata);
    const ui::DrawnItem* open = harness.find(ItemKind::Button, "Open downloads");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->colour, ui::colours::light);
    EXPECT_NE(harness.find(ItemKind::Button, "Dismiss"), nullptr);
  }
}

TEST(UpdateNotice, OpenDownloadsOpensTheDownloadAddressAndLogsAFailure) {
  core::broker::ManualUpdateHint hint = hint_for(std::nullopt);
  std::vector<std::string> opened;
  bool fail = false;
  UiHarness harness([&] {
    // Records each address it is asked to open and fails with "no browser" once fail is set.
    ui::draw_update_notice(hint, [&](std::string_view url) -> Expected<void, std::string> {
      opened.emplace_back(url);
      if (fail) return unexpected(std::string("no browser"));
      return {};
    });
  });
  harness.click(ItemKind::Button, "Open downloads");
  EXPECT_EQ(opened, std::vector<std::string>{"https://downloads.test/client"});

  // Created after the first, successful click, so only the failing click's warning is captured.
  log::CaptureSink sink;
  fail = true;
  harness.click(ItemKind::Button, "Open downloads");
  const auto warnings = sink.with_message("manual update link open failed");
  ASSERT_EQ(warnings.size(), 1U);
  EXPECT_EQ(warnings[0].level, log::Level::Warn);
  ASSERT_NE(warnings[0].field("url"), nullptr);
  EXPECT_NE(warnings[0].field("url")->find("https://downloads.test/client"), std::string::npos);
  ASSERT_NE(warnings[0].field("error"), nullptr);
  EXPECT_NE(warnings[0].field("error")->find("no browser"), std::string::npos);
  // A failed open leaves the hint undismissed, so the notice stays.
  EXPECT_FALSE(hint.dismissed) << "the notice stays";
}

TEST(UpdateNotice, DismissHidesItForTheRestOfTheSession) {
  // true suppresses the V1 window so only the update notice is in view.
  AppDriver driver(session_phase(hint_for(std::nullopt)), true, ImVec2(1000.0f, 700.0f));
  driver.frame();
  EXPECT_TRUE(driver.harness().shows_text("Hollesmirn 1.1.0 is available. This client is 1.0.2."));
  driver.harness().click(ItemKind::Button, "Dismiss");
  const auto phase = driver.shared_ui().snapshot();
  // Dismissal is stored on the hint in the shared session phase, not only in the notice's drawing.
  EXPECT_TRUE(std::get<UiPhase::Session>(phase.value).update_hint->dismissed);
  // Opening the command palette and running more frames checks the notice stays hidden through
  // later redraws.
  driver.app().command_palette_open = true;
  driver.harness().run_frames(3);
  EXPECT_FALSE(driver.harness().shows_text("Hollesmirn 1.1.0 is available. This client is 1.0.2."));
  EXPECT_EQ(driver.harness().find(ItemKind::Button, "Dismiss"), nullptr);

  // A new session phase with a fresh, undismissed hint brings the notice back, since dismissal
  // lives on the hint.
  driver.shared_ui().replace(session_phase(hint_for(std::nullopt)));
  driver.frame();
  EXPECT_TRUE(driver.harness().shows_text("Hollesmirn 1.1.0 is available. This client is 1.0.2."))
      << "a new session shows it again";
}

}  // namespace
}  // namespace hollesmirn::native
