// The transfer drawer and the file-drop overlay, driven through the frame loop of a session
// whose transfer slot holds a transfer table. PATH is a private folder, so no real chooser
// program opens; where a chooser thread must run, a stand-in zenity prints the choice.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app_driver.hpp"
#include "base/text/bounded_text.hpp"
#include "core/broker/session_control.hpp"
#include "core/wire/abilities.hpp"
#include "native/session/session_attachments.hpp"
#include "native/transfer/transfer_context.hpp"
#include "native/transfer/transfer_state.hpp"
#include "native/ui/kit/colours.hpp"
#include "native/ui/session/transfer_row_text.hpp"
#include "native/viewer/viewer_state.hpp"
#include "test_files.hpp"

namespace hollesmirn::native {
namespace {

namespace fs = std::filesystem;
using core::ui_state::UiPhase;
using testing::AppDriver;
using ui::ItemKind;
using Strings = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

const ImVec2 kWideWindow(1400.0f, 900.0f);

TransferRecord row(std::string name, TransferStatus status,
                   TransferDirection direction = TransferDirection::Upload) {
  TransferRecord record;
  record.transfer_id = "nx-" + name;
  record.file_name = std::move(name);
  record.sha256 = std::string(64, 'a');
  record.status = std::move(status);
  record.started = Clock::now();
  record.direction = direction;
  return record;
}

core::wire::Abilities file_abilities(bool upload, bool download) {
  core::wire::Abilities abilities;
  abilities.file_upload = upload;
  abilities.file_download = download;
  return abilities;
}

// A session with a transfer table, and a private PATH and HOME for its chooser threads.
class TransferSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.empty());
    fs::create_directories(root_ / "bin");
    // The tests below change these too; all of them get their values back at the end.
    environment_.keep("XDG_CONFIG_HOME");
    environment_.keep("XDG_DOWNLOAD_DIR");
    environment_.set("PATH", (root_ / "bin").string());
  }

  UiPhase phase(std::optional<core::wire::Abilities> abilities) {
    if (abilities) {
      control_->transfer.install(
          std::make_shared<TransferContext>(TransferContext{state_, queue_.first, *abilities}));
    }
    UiPhase::Session session;
    session.control = control_;
    session.viewer = std::make_shared<ViewerState>();
    if (abilities) session.abilities = std::make_shared<const core::wire::Abilities>(*abilities);
    return UiPhase(std::move(session));
  }

  void add_rows(std::vector<TransferRecord> rows) {
    std::lock_guard lock(state_->mutex);
    for (auto& record : rows) state_->rows.push_back(std::move(record));
  }
  Strings notices() const {
    std::lock_guard lock(state_->mutex);
    return state_->notices;
  }
  Strings breadcrumbs() const {
    std::lock_guard lock(state_->mutex);
    return state_->breadcrumbs;
  }

  void install_zenity(const std::string& body) {
    const fs::path program = root_ / "bin" / "zenity";
    std::ofstream(program) << "#!/bin/sh\n" << body << "\n";
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  }
  // Chooser threads run on their own; wait (bounded) for what they leave in the table.
  bool wait_for_breadcrumb(const std::string& text) const {
    for (int i = 0; i < 500; ++i) {
      for (const std::string& crumb : breadcrumbs()) {
        if (crumb == text) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  static Strings texts_starting(const Strings& texts, std::string_view prefix) {
    Strings found;
    for (const std::string& text : texts) {
      if (text.rfind(prefix, 0) == 0) found.push_back(text);
    }
    return found;
  }

  testing::ScratchFolder scratch_{"hollesmirn-drawer"};
  const fs::path& root_ = scratch_.path();
  std::shared_ptr<core::broker::SessionControl> control_ = core::broker::SessionControl::create(
      "https://b", "bearer", core::broker::SessionResponseBody{});
  std::shared_ptr<TransferState> state_ = std::make_shared<TransferState>();
  std::pair<core::session::ByteQueue::Sender, core::session::ByteQueue::Receiver> queue_ =
      core::session::ByteQueue::bounded(32);

 private:
  testing::ScopedEnvironment environment_;
};

// ---- row texts ----------------------------------------------------------------------------------

TEST(TransferRowText, ProgressStatusAndElapsedTime) {
  const auto now = Clock::now();
  struct Case {
    TransferRecord record;
    std::uint64_t size;
    std::uint64_t done;
    std::chrono::seconds age;
    float fraction;
    std::string status;
  };
  using S = TransferStatus;
  using std::chrono::seconds;
  const TransferDirection down = TransferDirection::Download;
  const std::vector<Case> cases = {
      {row("a", S::queued()), 0, 0, seconds(5), 0.0f, "queued"},
      {row("b", S::streaming()), 0, 0, seconds(5), 0.0f, "0% \u2022 5s"},
      {row("c", S::done()), 0, 0, seconds(5), 1.0f, "sent to workspace"},
      // Sent whole, not yet confirmed: full, yet not "sent".
      {row("c2", S::finishing()), 10, 10, seconds(5), 1.0f,
       "finishing \u2022 waiting for the workspace to confirm"},
      {row("d", S::done(), down), 10, 10, seconds(5), 1.0f, "downloaded"},
      {row("e", S::streaming()), 200, 101, seconds(3725), 0.505f, "51% \u2022 1h 2m"},
      {row("f", S::streaming()), 8, 9, seconds(59), 1.0f, "100% \u2022 59s"},
      {row("g", S::streaming(), down), 3, 1, seconds(61), 1.0f / 3.0f, "33% \u2022 1m 1s"},
      {row("h", S::streaming()), 4, 2, seconds(3600), 0.5f, "50% \u2022 1h 0m"},
      {row("i", S::streaming()), 4, 2, seconds(-30), 0.5f, "50% \u2022 0s"},
      {row("j", S::failed("boom")), 4, 2, seconds(1), 0.0f, "failed: boom"},
      {row("k", S::failed("sha256"), down), 4, 4, seconds(1), 0.0f, "failed: sha256"},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.record.file_name);
    c.record.size = c.size;
    c.record.bytes_done = c.done;
    c.record.started = now - c.age;
    EXPECT_FLOAT_EQ(ui::transfer_fraction(c.record), c.fraction);
    EXPECT_EQ(ui::transfer_status_text(c.record, now), c.status);
  }
  TransferRecord download = row("report.pdf", S::queued(), down);
  EXPECT_EQ(ui::transfer_bar_text(download, now), "\u2193 report.pdf (queued)");
}

TEST(TransferRowText, TooltipShortensTheDigestAndAuditNamesTheDestination) {
  EXPECT_EQ(ui::digest_preview("0123456789"), "0123456789");
  EXPECT_EQ(ui::digest_preview(std::string(64, 'f')), std::string(16, 'f') + "...");
  // Cut at a character boundary: "a" and eight two-byte characters are 17 bytes.
  std::string accented = "a";
  for (int i = 0; i < 8; ++i) accented += "\u00e9";
  EXPECT_EQ(ui::digest_preview(accented), accented.substr(0, 15) + "...");

  TransferRecord upload = row("notes.txt", TransferStatus::done());
  upload.transfer_id = "nx-7-1";
  upload.size = 2048;
  upload.bytes_done = 1536;
  upload.local_path = "/home/u/notes.txt";
  EXPECT_EQ(ui::transfer_row_tooltip(upload),
            "notes.txt\nid: nx-7-1\n1.5 KiB / 2.0 KiB\nsha256: aaaaaaaaaaaaaaaa...\n"
            "path: /home/u/notes.txt");
  EXPECT_EQ(ui::transfer_audit_line(upload), "upload | done | notes.txt | /home/u/notes.txt");

  TransferRecord download =
      row("r.pdf", TransferStatus::failed("bad"), TransferDirection::Download);
  download.sha256 = "short";
  EXPECT_EQ(ui::transfer_row_tooltip(download),
            "r.pdf\nfailed: bad\nid: nx-r.pdf\n0 B / 0 B\nsha256: short\n"
            "path: remote workspace path pending");
  EXPECT_EQ(ui::transfer_audit_line(download),
            "download | failed: bad | r.pdf | remote workspace: Home > Downloads > Uploads");
}

// ---- drawer -------------------------------------------------------------------------------------

TEST_F(TransferSession, ShowsTheEightNewestRowsAndTheirAudit) {
  std::vector<TransferRecord> rows;
  for (int i = 9; i >= 1; --i)
    rows.push_back(row("f" + std::to_string(i), TransferStatus::queued()));
  add_rows(std::move(rows));
  for (int i = 1; i <= 13; ++i) push_diag_line(*state_, "crumb " + std::to_string(i));
  AppDriver driver(phase(file_abilities(true, true)), true, kWideWindow);
  driver.app().transfer_drawer_open = true;
  driver.app().transfer_drawer_flag = true;
  driver.harness().run_frames(2);
  const auto& harness = driver.harness();
  const Strings texts = harness.texts();

  Strings bars;
  for (int i = 9; i >= 2; --i) bars.push_back("\u2191 f" + std::to_string(i) + " (queued)");
  EXPECT_EQ(texts_starting(texts, "\u2191 "), bars);
  EXPECT_TRUE(harness.shows_text("1 older transfer(s) hidden"));
  EXPECT_EQ(texts_starting(texts, "upload | ").size(), 8U);
  const Strings crumbs = texts_starting(texts, "diag: ");
  ASSERT_EQ(crumbs.size(), 12U);
  EXPECT_EQ(crumbs.front(), "diag: crumb 13");
  EXPECT_EQ(crumbs.back(), "diag: crumb 2");
  EXPECT_EQ(harness.find(ItemKind::Text, "diag: crumb 13")->colour, ui::colours::amber);
  EXPECT_FALSE(harness.shows_text("Idle - choose Upload files or Upload folder"));

  const ui::DrawnItem* title = harness.find(ItemKind::Text, "File transfers");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->size, 17.0f);
  EXPECT_EQ(title->colour, ui::colours::light);
  // In the bottom-right corner, 12 points in, inside a 10-point margin.
  const ui::DrawnItem* hide = harness.find(ItemKind::Button, "Hide");
  ASSERT_NE(hide, nullptr);
  EXPECT_NEAR(hide->max.x, kWideWindow.x - 12.0f - 10.0f, 1.0f);
  EXPECT_NEAR(harness.find(ItemKind::Text, "diag: crumb 2")->max.y, kWideWindow.y - 12.0f - 10.0f,
              1.0f);
}

TEST_F(TransferSession, ControlsFollowTheSessionsFileAbilities) {
  struct Case {
    bool upload;
    bool download;
    bool upload_buttons;
    bool downloads_choice;
  };
  const std::vector<Case> cases = {
      {true, true, true, false}, {false, true, false, true}, {true, false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.upload) + std::to_string(c.download));
    {
      std::lock_guard lock(state_->mutex);
      state_->downloads_dir = root_ / "chosen";
    }
    AppDriver driver(phase(file_abilities(c.upload, c.download)), true, kWideWindow);
    driver.app().transfer_drawer_open = true;
    driver.harness().run_frames(2);
    const auto& harness = driver.harness();
    EXPECT_EQ(harness.find(ItemKind::Button, "Upload files") != nullptr, c.upload_buttons);
    EXPECT_EQ(harness.find(ItemKind::Button, "Upload folder") != nullptr, c.upload_buttons);
    EXPECT_EQ(harness.shows_text("Upload disabled by session policy"), !c.upload_buttons);
    EXPECT_EQ(harness.shows_text("Uploads are placed inside the remote workspace at Home > "
                                 "Downloads > Uploads. The workspace also has a Hollesmirn "
                                 "Uploads shortcut."),
              c.upload_buttons);
    const std::string choice = "Save remote downloads to this PC: " + (root_ / "chosen").string();
    EXPECT_EQ(harness.find(ItemKind::Button, choice) != nullptr, c.downloads_choice);
    EXPECT_EQ(harness.shows_text("Idle - choose Upload files or Upload folder"), c.upload_buttons);
    EXPECT_EQ(harness.shows_text("Idle - no transfers yet"), !c.upload_buttons);
    EXPECT_NE(harness.find(ItemKind::Button, "Show audit"), nullptr);
    if (c.upload_buttons) {
      EXPECT_EQ(harness.find(ItemKind::Button, "Upload files")->colour, ui::colours::ink);
      EXPECT_EQ(harness.find(ItemKind::Button, "Upload folder")->colour, ui::colours::light);
    }
  }
}

TEST_F(TransferSession, HideAuditToggleAndTheLatestNoticeDismissedByAClick) {
  for (int i = 0; i < 40; ++i) push_notice(*state_, "notice " + std::to_string(i));
  AppDriver driver(phase(file_abilities(true, true)), true, kWideWindow);
  ClientApp& app = driver.app();
  app.transfer_drawer_open = true;
  auto& harness = driver.harness();
  harness.run_frames(1);
  Strings kept = notices();
  ASSERT_EQ(kept.size(), 32U) << "the drawer keeps the 32 newest";
  EXPECT_EQ(kept.front(), "notice 8");

  harness.click(ItemKind::Link, "notice 39");
  EXPECT_EQ(notices().back(), "notice 38");
  harness.run_frames(1);
  EXPECT_NE(harness.find(ItemKind::Link, "notice 38"), nullptr);

  harness.click(ItemKind::Button, "Show audit");
  EXPECT_TRUE(app.transfer_drawer_flag);
  harness.run_frames(1);
  ASSERT_TRUE(harness.shows_text("Transfer audit"));
  EXPECT_EQ(harness.find(ItemKind::Text, "Transfer audit")->size, 13.0f);
  EXPECT_EQ(harness.find(ItemKind::Text, "Transfer audit")->face, ui::FontFace::Bold);
  EXPECT_TRUE(harness.shows_text("No transfer history yet"));
  harness.click(ItemKind::Button, "Hide audit");
  EXPECT_FALSE(app.transfer_drawer_flag);

  harness.click(ItemKind::Button, "Hide");
  EXPECT_FALSE(app.transfer_drawer_open);
  harness.run_frames(1);
  EXPECT_FALSE(harness.shows_text("File transfers"));
}

TEST_F(TransferSession, RowsOfferTheActionsTheirStateAllows) {
  const fs::path missing = root_ / "gone" / "report.pdf";
  TransferRecord failed_upload = row("up-failed", TransferStatus::failed("x"));
  failed_upload.local_path = missing;
  TransferRecord saved = row("saved", TransferStatus::done(), TransferDirection::Download);
  saved.local_path = missing;
  TransferRecord lost = row("lost", TransferStatus::failed("y"), TransferDirection::Download);
  add_rows({failed_upload, saved, lost, row("up-done", TransferStatus::done()),
            row("up-finishing", TransferStatus::finishing())});
  AppDriver driver(phase(file_abilities(true, true)), true, kWideWindow);
  driver.app().transfer_drawer_open = true;
  auto& harness = driver.harness();
  harness.run_frames(2);

  std::size_t folders = 0;
  for (const ui::DrawnItem& item : harness.items()) {
    folders += item.kind == ItemKind::Button && item.label == "Folder";
  }
  EXPECT_EQ(folders, 1U) << "a download without a local path has no folder to open";
  std::size_t sent_labels = 0;
  for (const ui::DrawnItem& item : harness.items()) {
    sent_labels += item.label == "Open Hollesmirn Uploads in the remote workspace";
  }
  EXPECT_EQ(sent_labels, 1U) << "only the confirmed upload points at the workspace's copy";

  // Resting on a bar shows the row's details.
  const ui::DrawnItem* bar = harness.find(ItemKind::Text, "\u2193 lost (failed: y)");
  ASSERT_NE(bar, nullptr);
  ImGui::GetIO().MousePos =
      ImVec2((bar->min.x + bar->max.x) * 0.5f, (bar->min.y + bar->max.y) * 0.5f);
  harness.run_frames(2);
  EXPECT_TRUE(harness.shows_text(ui::transfer_row_tooltip(lost)));

  // Each notice grows the bottom-anchored drawer upwards: let it settle before the next click.
  harness.click(ItemKind::Button, "Open");
  harness.run_frames(2);
  harness.click(ItemKind::Button, "Folder");
  harness.run_frames(2);
  harness.click(ItemKind::Button, "Retry");
  const Strings shown = notices();
  ASSERT_EQ(shown.size(), 3U) << ::testing::PrintToString(shown);
  EXPECT_EQ(shown[0], "Open failed: path does not exist: " + missing.string());
  EXPECT_EQ(shown[1],
            "Open folder failed: folder does not exist: " + missing.parent_path().string());
  EXPECT_EQ(shown[2].rfind("could not read file: ", 0), 0U) << "retried through the guard";
}

TEST_F(TransferSession, PeerTextsAreDrawnBoundedWhereverTheyShow) {
  const std::string huge(1024 * 1024, 'n');
  TransferRecord download =
      row(huge + ".pdf", TransferStatus::queued(), TransferDirection::Download);
  download.transfer_id = huge;
  // The reason as the file channel's decoding step leaves it.
  TransferRecord rejected = row(
      "up.txt", TransferStatus::failed(transfer_failure_message(text::one_line_for_display(huge))));
  add_rows({download, rejected});
  push_diag_line(*state_, "channel4: FAIL reject received id=" + huge);
  push_notice(*state_, "Upload failed for up.txt: " + huge);
  AppDriver driver(phase(file_abilities(true, true)), true, kWideWindow);
  driver.app().transfer_drawer_open = true;
  driver.app().transfer_drawer_flag = true;  // the audit with its breadcrumbs
  auto& harness = driver.harness();
  harness.run_frames(2);
  for (const char* name : {"\u2193 ", "\u2191 up.txt"}) {
    const ui::DrawnItem* bar = nullptr;
    for (const ui::DrawnItem& item : harness.items()) {
      if (item.kind == ItemKind::Text && item.label.starts_with(name)) bar = &item;
    }
    ASSERT_NE(bar, nullptr) << name;
    ImGui::GetIO().MousePos =
        ImVec2((bar->min.x + bar->max.x) * 0.5f, (bar->min.y + bar->max.y) * 0.5f);
    harness.run_frames(2);
    bool tooltip = false;
    for (const ui::DrawnItem& item : harness.items()) {
      // A shown line holds a few hundred characters: the name's end and the tooltip's parts.
      EXPECT_LE(item.label.size(), 2000U) << item.label.substr(0, 60);
      tooltip |= item.label.find("\nid: ") != std::string::npos;
    }
    EXPECT_TRUE(tooltip) << name;
  }
  EXPECT_TRUE(harness.shows_text("\u2193 " + std::string(39, 'n') + "\u2026" +
                                 std::string(36, 'n') + ".pdf (queued)"))
      << "the name's end, its type, is shown";
}

TEST_F(TransferSession, RowsLeftOutOfTheTableAreCountedAsHidden) {
  std::vector<TransferRecord> rows;
  for (int i = 0; i < 9; ++i) rows.push_back(row("r" + std::to_string(i), TransferStatus::done()));
  add_rows(std::move(rows));
  state_->forgotten_rows = 40;
  AppDriver driver(phase(file_abilities(true, true)), true, kWideWindow);
  driver.app().transfer_drawer_open = true;
  driver.harness().run_frames(2);
  EXPECT_TRUE(driver.harness().shows_text("41 older transfer(s) hidden"));
}

TEST_F(TransferSession, ARunnableDownloadOpensOnlyOnceTheUserConfirms) {
  const fs::path opened = root_ / "opened";
  {
    const fs::path opener = root_ / "bin" / "xdg-open";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
    ASSERT_EQ(::chmod(opener.c_str(), 0755), 0);
  }
  const fs::path launcher = root_ / ("invoice-2026.pdf" + std::string(180, ' ') + ".desktop");
  std::ofstream(launcher) << "[Desktop Entry]\nExec=sh -c 'echo owned'\n";
  TransferRecord saved =
      row(launcher.filename().string(), TransferStatus::done(), TransferDirection::Download);
  saved.local_path = launcher;
  add_rows({saved});
  AppDriver driver(phase(file_abilities(true, true)), true, kWideWindow);
  driver.app().transfer_drawer_open = true;
  auto& harness = driver.harness();
  harness.run_frames(2);
  EXPECT_TRUE(harness.shows_text("\u2193 invoice-2026.pdf .desktop (downloaded)"))
      << "white space collapsed, the type in view";

  const std::string question =
      "\"invoice-2026.pdf .desktop\" can run programs on this computer. Open it only if you "
      "trust it.";
  harness.click(ItemKind::Button, "Open");
  harness.run_frames(2);
  EXPECT_TRUE(harness.shows_text(question));
  harness.click(ItemKind::Button, "Don't open");
  harness.run_frames(2);
  EXPECT_FALSE(harness.shows_text(question));

  harness.click(ItemKind::Button, "Open");
  harness.run_frames(2);
  EXPECT_FALSE(fs::exists(opened)) << "nothing is opened before the answer";
  harness.click(ItemKind::Button, "Open anyway");
  harness.run_frames(2);
  // The stand-in opener makes the file before it writes its line: wait for the whole line.
  const auto written = [&] {
    std::ifstream read(opened);
    return std::string((std::istreambuf_iterator<char>(read)), {});
  };
  for (int i = 0; i < 500 && (written().empty() || written().back() != '\n'); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::string arguments = written();
  EXPECT_EQ(arguments, launcher.string() + "\n") << "opened once, after the answer";
  EXPECT_FALSE(harness.shows_text(question));
}

// ---- drop ---------------------------------------------------------------------------------------

TEST_F(TransferSession, DroppedFilesWithPathsAreUploadedAndTheOthersNoted) {
  AppDriver driver(phase(file_abilities(true, false)), true, kWideWindow);
  driver.next_input().dropped_files = {{(root_ / "none-1").string(), "none-1", ""},
                                       {"", "from-a-browser", ""},
                                       {(root_ / "none-2").string(), "none-2", ""}};
  driver.frame();
  EXPECT_TRUE(driver.app().transfer_drawer_open);
  const Strings shown = notices();
  ASSERT_EQ(shown.size(), 3U);
  EXPECT_EQ(shown[0].rfind("upload ignored - could not read path: ", 0), 0U) << shown[0];
  EXPECT_EQ(shown[1], "drop ignored - no local file path");
  EXPECT_EQ(shown[2].rfind("upload ignored - could not read path: ", 0), 0U) << shown[2];
  EXPECT_EQ(breadcrumbs(), (Strings{"ui-drop: queued 2 file(s)"}));
}

TEST_F(TransferSession, DropsAreRefusedWithoutUploadAndIgnoredWithoutATransferTable) {
  {
    AppDriver driver(phase(file_abilities(false, true)), true, kWideWindow);
    driver.next_input().hovered_files = {{"/a", ""}};
    driver.frame();
    EXPECT_TRUE(driver.harness().shows_text("Upload unavailable"));
    EXPECT_TRUE(driver.harness().shows_text("This session does not allow file uploads"));
    driver.next_input().dropped_files = {{"/a", "a", ""}, {"/b", "b", ""}};
    driver.frame();
    EXPECT_TRUE(driver.app().transfer_drawer_open);
    EXPECT_EQ(notices(), (Strings{"drop ignored - upload disabled by session policy"}));
  }

  // One harness at a time: the first one's recorder must be gone.
  AppDriver bare(phase(std::nullopt), true, kWideWindow);
  control_->transfer.install(nullptr);
  bare.next_input().hovered_files = {{"/a", ""}};
  bare.next_input().dropped_files = {{"/a", "a", ""}};
  bare.frame();
  EXPECT_FALSE(bare.app().transfer_drawer_open);
  EXPECT_FALSE(bare.harness().shows_text("Upload unavailable"));
  EXPECT_FALSE(bare.harness().shows_text("Drop to upload"));
}

TEST_F(TransferSession, OverlayInvitesADropWhileFilesAreDraggedOver) {
  AppDriver driver(phase(file_abilities(true, false)), true, kWideWindow);
  driver.frame();
  EXPECT_FALSE(driver.harness().shows_text("Drop to upload"));
  // The overlay sizes itself in the frame it appears and is placed from the next one on.
  for (int frame = 0; frame < 2; ++frame) {
    driver.next_input().hovered_files = {{"", ""}};
    driver.frame();
  }
  const ui::DrawnItem* heading = driver.harness().find(ItemKind::Text, "Drop to upload");
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(heading->size, 20.0f);
  EXPECT_EQ(heading->colour, ui::colours::light);
  EXPECT_TRUE(driver.harness().shows_text("Files will be sent to your Hollesmirn workspace"));
  // Centred in the window.
  EXPECT_NEAR((heading->min.x + heading->max.x) * 0.5f, kWideWindow.x * 0.5f, 2.0f);
}

// ---- starting choosers --------------------------------------------------------------------------

TEST_F(TransferSession, UploadShortcutOpensTheDrawerAndRunsTheFilesChooser) {
  install_zenity("[ \"$2\" = --multiple ] && echo '" + (root_ / "nothing-here").string() + "'");
  AppDriver driver(phase(file_abilities(true, false)), true, kWideWindow);
  driver.press_session_shortcut(window_input::Key::U);
  driver.frame();
  EXPECT_TRUE(driver.app().transfer_drawer_open);
  EXPECT_TRUE(wait_for_breadcrumb("ui-picker: queued 1 selected file(s)"));

  driver.press_session_shortcut(window_input::Key::F);
  driver.frame();
  EXPECT_FALSE(driver.app().transfer_drawer_open) << "F toggles";
}

TEST_F(TransferSession, DownloadOnlySessionsOfferNoUploadFromShortcutOrPalette) {
  install_zenity("echo chooser-ran > '" + (root_ / "ran").string() + "'");
  AppDriver driver(phase(file_abilities(false, true)), true, kWideWindow);
  driver.press_session_shortcut(window_input::Key::U);
  driver.frame();
  EXPECT_FALSE(driver.app().transfer_drawer_open);

  driver.app().command_palette_open = true;
  driver.frame();
  driver.harness().click(ItemKind::Button, "Upload files");
  EXPECT_EQ(notices(), (Strings{"upload disabled by session policy"}));
  EXPECT_FALSE(driver.app().transfer_drawer_open);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(root_ / "ran"));
}

TEST_F(TransferSession, DownloadsFolderButtonShowsWhereDownloadsGoAndRunsTheFolderChooser) {
  const fs::path chosen = root_ / "dl";
  fs::create_directories(chosen);
  ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  ::setenv("XDG_DOWNLOAD_DIR", (root_ / "xdg").c_str(), 1);
  install_zenity("[ \"$2\" = --directory ] && echo '" + chosen.string() + "'");
  AppDriver driver(phase(file_abilities(false, true)), true, kWideWindow);
  driver.app().transfer_drawer_open = true;
  driver.frame();
  const std::string prefix = "Save remote downloads to this PC: ";
  driver.harness().click(ItemKind::Button, prefix + (root_ / "xdg").string());
  for (int i = 0; i < 500 && notices().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(notices(), (Strings{"downloads \u2192 " + chosen.string()}));
  // The chooser thread saves the settings last; it must be done before the fixture restores
  // the real configuration folder.
  const fs::path settings = root_ / "config" / "hollesmirn" / "settings.json";
  for (int i = 0; i < 500 && !fs::exists(settings); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_NE(testing::read_file(settings).find(chosen.string()), std::string::npos);
  driver.harness().run_frames(1);
  EXPECT_NE(driver.harness().find(ItemKind::Button, prefix + chosen.string()), nullptr);
}

}  // namespace
}  // namespace hollesmirn::native
