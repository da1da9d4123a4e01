// The desktop file choosers: which program is used, the exact argument vectors, what their
// output means, and what each chooser does with the choice. Stand-in chooser programs on a
// private PATH record their arguments and print a scripted choice; the real zenity is
// driven in choosers_zenity_itest.cpp.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "native/choosers/native_picker.hpp"
#include "native/choosers/picker_commands.hpp"
#include "native/choosers/picker_output.hpp"
#include "native/choosers/transfer_choosers.hpp"
#include "native/settings/persisted_settings.hpp"
#include "native/transfer/transfer_context.hpp"
#include "native/transfer/transfer_state.hpp"
#include "test_files.hpp"

namespace hollesmirn::native {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

using testing::read_file;

// A private folder that is the whole PATH, HOME and configuration folder of one test.
class ChooserPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.empty());
    fs::create_directories(bin());
    fs::create_directories(home());
    environment_.set("PATH", bin().string());
    environment_.set("HOME", home().string());
    environment_.set("XDG_CONFIG_HOME", (root_ / "config").string());
  }
  // Several tests move the process-wide working folder into the scratch root. Restoring it here
  // keeps later tests from running inside a folder that belongs to an earlier test.
  void TearDown() override { fs::current_path(saved_cwd_); }

  fs::path bin() const { return root_ / "bin"; }
  fs::path home() const { return root_ / "home"; }
  // The record lives in the root rather than in bin, so it is never on PATH. There is one file per
  // program name, and each run of that program overwrites it.
  fs::path arguments_of(std::string_view program) const {
    return root_ / (std::string(program) + ".args");
  }

  // A stand-in that records its arguments (NUL-separated), then runs `body`.
  void install(std::string_view program, std::string_view body, fs::path folder = {},
               mode_t mode = 0755) {
    // Tests pass another folder to plant a program outside PATH.
    if (folder.empty()) folder = bin();
    const fs::path file = folder / program;
    // printf '%s\0' writes every argument followed by a NUL, so arguments holding newlines, such
    // as "--separator=\n", are recorded intact. This happens before `body` runs, so the record
    // exists even when the body fails.
    std::ofstream(file) << "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" << arguments_of(program).string()
                        << "'\n"
                        << body << "\n";
    // `mode` lets a test install a copy without the execute bit, for example 0644.
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
  }

  // What the stand-in was started with, or none when it never ran.
  std::optional<Strings> recorded_arguments(std::string_view program) const {
    // The script writes this file before anything else, so its absence means the program was never
    // started.
    if (!fs::exists(arguments_of(program))) return std::nullopt;
    Strings arguments;
    std::string all = read_file(arguments_of(program));
    std::size_t start = 0;
    // Each argument ends in a NUL, so each NUL closes one argument. For example "a\0b c\0" gives
    // {"a", "b c"}.
    for (std::size_t at = all.find('\0'); at != std::string::npos; at = all.find('\0', start)) {
      arguments.push_back(all.substr(start, at - start));
      start = at + 1;
    }
    return arguments;
  }

  // A fresh TransferState per call keeps rows, notices and breadcrumbs of one chooser run apart.
  // Every context shares the fixture's queue sender.
  TransferContext context() const {
    return TransferContext{std::make_shared<TransferState>(), queue_.first, upload_abilities()};
  }
  // Contexts built here advertise both file upload and file download.
  static core::wire::Abilities upload_abilities() {
    core::wire::Abilities abilities;
    abilities.file_upload = true;
    abilities.file_download = true;
    return abilities;
  }

  // scratch_ must be declared before root_, which binds to its path and would otherwise refer to
  // an unconstructed member.
  testing::ScratchFolder scratch_{"hollesmirn-choosers"};
  const fs::path& root_ = scratch_.path();

 private:
  testing::ScopedEnvironment environment_;
  // Captured when the fixture is built, before any test changes folder.
  fs::path saved_cwd_ = fs::current_path();
  std::pair<core::session::ByteQueue::Sender, core::session::ByteQueue::Receiver> queue_ =
      core::session::ByteQueue::bounded(32);
};

// ---- program lookup -----------------------------------------------------------------------------

TEST_F(ChooserPrograms, LookupNeedsAnExecutableRegularFileAndNeverLooksHere) {
  install("zenity", "exit 0");
  install("kdialog", "exit 0", bin(), 0644);
  fs::create_directories(bin() / "osascript");  // a folder is no program
  fs::create_directories(root_ / "elsewhere");
  install("powershell", "exit 0", root_ / "elsewhere");
  // The real file lives outside PATH; only the symbolic link in bin can make it found.
  fs::create_symlink(root_ / "elsewhere" / "powershell", bin() / "powershell");
  EXPECT_TRUE(find_in_path("zenity"));
  EXPECT_FALSE(find_in_path("kdialog")) << "no execute bit";
  EXPECT_FALSE(find_in_path("osascript"));
  EXPECT_TRUE(find_in_path("powershell")) << "through a symbolic link";

  // A program planted in the working folder is never found, whatever empty or relative entry
  // PATH holds, and never runs as the chooser.
  fs::create_directories(root_ / "here");
  // If this planted kdialog ran, the picker would return "/planted" and its arguments file would
  // appear.
  install("kdialog", "echo /planted", root_ / "here");
  fs::current_path(root_ / "here");
  const std::string elsewhere = (root_ / "nothing").string();
  // Covers empty leading, trailing and middle entries, which POSIX reads as the working folder,
  // along with "." and a relative entry that leads back to the working folder. None may find the
  // planted program.
  for (const std::string& path :
       {":" + elsewhere, elsewhere + ":", elsewhere + "::" + elsewhere, std::string("."),
        std::string(".:") + elsewhere, std::string("../here")}) {
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_FALSE(find_in_path("kdialog")) << path;
    // An empty result is what the picker gives when no chooser program is found.
    EXPECT_TRUE(run_native_picker(PickerMode::Files, "T").empty()) << path;
  }
  EXPECT_FALSE(recorded_arguments("kdialog")) << "the planted chooser ran";
  ::unsetenv("PATH");
  // With PATH unset there is still no fallback to the working folder.
  EXPECT_FALSE(find_in_path("kdialog"));
}

// ---- argument vectors ---------------------------------------------------------------------------

TEST_F(ChooserPrograms, EachProgramGetsItsExactArguments) {
  // With a Downloads folder present, kdialog's start folder is home/Downloads.
  fs::create_directories(home() / "Downloads");
  const std::string start = (home() / "Downloads").string();
  const std::string title = "Pick";
  struct Case {
    PickerCommand command;
    Strings expected;
  };
  // A PickerCommand compares equal to a plain vector, so each expected entry is the full argument
  // vector including the program name. The zenity separator is a real newline inside one argument.
  const std::vector<Case> cases = {
      {zenity_command(PickerMode::Folder, title),
       {"zenity", "--file-selection", "--directory", "--title", "Pick"}},
      {zenity_command(PickerMode::Files, title),
       {"zenity", "--file-selection", "--multiple", "--separator=\n", "--title", "Pick"}},
      {kdialog_command(PickerMode::Folder, title),
       {"kdialog", "--getexistingdirectory", start, "--title", "Pick"}},
      {kdialog_command(PickerMode::Files, title),
       {"kdialog", "--getopenfilename", start, "*|All files", "--multiple", "--separate-output",
        "--title", "Pick"}},
      {osascript_command(PickerMode::Folder, title),
       {"osascript", "-e", "POSIX path of (choose folder with prompt \"Pick\")"}},
      {osascript_command(PickerMode::Files, title),
       {"osascript", "-e",
        "set chosenFiles to choose file with prompt \"Pick\" with multiple selections allowed\n"
        "set out to \"\"\n"
        "repeat with f in chosenFiles\n"
        "  set out to out & POSIX path of f & linefeed\n"
        "end repeat\n"
        "out"}},
      {powershell_command(PickerMode::Folder, title),
       {"powershell", "-NoProfile", "-NonInteractive", "-Command",
        "Add-Type -AssemblyName System.Windows.Forms; $f = New-Object "
        "System.Windows.Forms.FolderBrowserDialog; $f.Description = 'Pick'; if ($f.ShowDialog() "
        "-eq 'OK') { Write-Output $f.SelectedPath }"}},
      {powershell_command(PickerMode::Files, title),
       {"powershell", "-NoProfile", "-NonInteractive", "-Command",
        "Add-Type -AssemblyName System.Windows.Forms; $f = New-Object "
        "System.Windows.Forms.OpenFileDialog; $f.Title = 'Pick'; $f.Multiselect = $true; if "
        "($f.ShowDialog() -eq 'OK') { Write-Output $f.FileNames }"}},
  };
  // The index is streamed so a failure names the case.
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(cases[i].command, cases[i].expected) << i;
}

// AppleScript titles get a backslash before each quote and backslash, so a "b" \c becomes a \"b\"
// \\c. PowerShell titles double each single quote, so Bob's becomes Bob''s. at(2) and at(4) are
// the script arguments.
TEST_F(ChooserPrograms, TitlesAreEscapedForTheScriptingPrograms) {
  EXPECT_EQ(osascript_command(PickerMode::Folder, "a \"b\" \\c").at(2),
            "POSIX path of (choose folder with prompt \"a \\\"b\\\" \\\\c\")");
  // The zenity title is passed as its own argument, so "x --directory" stays a title and never
  // adds an option.
  EXPECT_NE(
      powershell_command(PickerMode::Files, "Bob's files").at(4).find("$f.Title = 'Bob''s files';"),
      std::string::npos);
  // The title stays one argument of its own for the programs that take it that way.
  EXPECT_EQ(zenity_command(PickerMode::Files, "x --directory").back(), "x --directory");
}

// The start folder is HOME/Downloads if it exists, else HOME, else "." when HOME is unset.
TEST_F(ChooserPrograms, KdialogStartsInDownloadsThenHomeThenHere) {
  EXPECT_EQ(picker_start_dir(), home().string()) << "no Downloads folder";
  fs::create_directories(home() / "Downloads");
  EXPECT_EQ(picker_start_dir(), (home() / "Downloads").string());
  ::unsetenv("HOME");
  EXPECT_EQ(picker_start_dir(), ".");
  // picker_start_dir_for returns a leading-dash folder unchanged. kdialog_command then prefixes
  // "./" so kdialog cannot read it as an option.
  EXPECT_EQ(picker_start_dir_for("-odd"), "-odd");
  ::setenv("HOME", "-odd", 1);
  EXPECT_EQ(kdialog_command(PickerMode::Folder, "t").at(2), "./-odd") << "never an option";
}

// ---- output -------------------------------------------------------------------------------------

TEST_F(ChooserPrograms, OutputBecomesPathsWithoutBlanksOrCarriageReturns) {
  // A carriage return before the newline is dropped, and blank lines vanish.
  EXPECT_EQ(parse_picker_lines("/a/one\r\n\n/b/two\n"), (Strings{"/a/one", "/b/two"}));
  // Surrounding spaces and tabs are trimmed, while the inner space in "x y" is kept.
  EXPECT_EQ(parse_picker_lines("  /x y/z \t\n\n"), (Strings{"/x y/z"}));
  EXPECT_TRUE(parse_picker_lines("\n \r\n").empty());
}

// kdialog as the real one behaves: the chosen paths joined by spaces on one line, or one per
// line when asked with --separate-output. The working folder holds a file that the spaces
// would name.
TEST_F(ChooserPrograms, KdialogGivesExactlyTheChosenFiles) {
  // "My Documents/r.pdf" split at its space would leave "Documents/r.pdf". The working folder
  // work/ really holds that file, so a wrong split would name an existing but never-chosen file.
  fs::create_directories(root_ / "My Documents");
  fs::create_directories(root_ / "work" / "Documents");
  const Strings chosen = {(root_ / "My Documents" / "r.pdf").string(), (root_ / "x.txt").string(),
                          (root_ / "My Documents" / "two  spaces.txt").string()};
  for (const std::string& file : chosen) std::ofstream(file) << "chosen";
  std::ofstream(root_ / "work" / "Documents" / "r.pdf") << "never chosen";
  fs::current_path(root_ / "work");
  std::ofstream choice(root_ / "choice");
  for (const std::string& file : chosen) choice << file << "\n";
  choice.close();
  install("kdialog",
          "separator=' '\n"
          "for argument; do [ \"$argument\" = --separate-output ] && separator='\\n'; done\n"
          "first=1\n"
          "while IFS= read -r file; do\n"
          "  [ $first = 1 ] || printf \"$separator\"; first=0; printf '%s' \"$file\"\n"
          "done < '" +
              (root_ / "choice").string() +
              "'\n"
              "echo");

  // Getting the exact list, two-space name included, shows the picker asked for --separate-output.
  EXPECT_EQ(run_native_picker(PickerMode::Files, "T"), chosen);

  const TransferContext picked = context();
  // Rows appear later, so the loop polls every 25 ms for up to 200 rounds, about 5 s. Each round
  // re-reads the rows under the state mutex until all chosen files are there.
  pick_upload_files(picked);
  std::vector<fs::path> uploaded;
  for (int wait = 0; wait < 200 && uploaded.size() < chosen.size(); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::lock_guard lock(picked.state->mutex);
    uploaded.clear();
    for (const TransferRecord& row : picked.state->rows) uploaded.push_back(*row.local_path);
  }
  // Both lists are sorted because only the set of uploaded paths is checked, not their order.
  std::sort(uploaded.begin(), uploaded.end());
  std::vector<fs::path> expected(chosen.begin(), chosen.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(uploaded, expected);
}

TEST_F(ChooserPrograms, ARelativePathFromAChooserIsNeverTakenFromTheWorkingFolder) {
  fs::create_directories(root_ / "work" / "Documents");
  std::ofstream(root_ / "work" / "Documents" / "r.pdf") << "never chosen";
  fs::current_path(root_ / "work");
  // Prints two relative forms that would resolve to the decoy in the working folder.
  install("zenity", "printf 'Documents/r.pdf\\n./Documents/r.pdf\\n'");
  EXPECT_TRUE(run_native_picker(PickerMode::Files, "T").empty());
  const TransferContext picked = context();
  pick_upload_files(picked);
  // Relative output is dropped silently: neither chooser adds a row or a notice.
  pick_upload_folder(picked);
  std::lock_guard lock(picked.state->mutex);
  EXPECT_TRUE(picked.state->rows.empty());
  EXPECT_TRUE(picked.state->notices.empty());
}

// ---- running the chooser ------------------------------------------------------------------------

TEST_F(ChooserPrograms, TheFirstProgramFoundIsTheOnlyOneTried) {
  // Without zenity, kdialog is the first program found. osascript is installed only to show it is
  // never tried.
  install("kdialog", "printf '/k/one\\n/k/two\\n'");
  install("osascript", "echo /never");
  EXPECT_EQ(run_native_picker(PickerMode::Files, "T"), (Strings{"/k/one", "/k/two"}))
      << "no zenity: kdialog";
  // "$@" excludes the program name. The start folder is HOME because no Downloads folder exists in
  // this test.
  EXPECT_EQ(recorded_arguments("kdialog"),
            (Strings{"--getopenfilename", home().string(), "*|All files", "--multiple",
                     "--separate-output", "--title", "T"}));
  EXPECT_FALSE(recorded_arguments("osascript"));

  fs::remove(arguments_of("kdialog"));
  // A non-zero exit counts as a cancel even though a path was printed, and no later program is
  // tried.
  install("zenity", "echo /z/chosen; exit 1");
  EXPECT_TRUE(run_native_picker(PickerMode::Folder, "T").empty()) << "cancelled";
  EXPECT_EQ(recorded_arguments("zenity"),
            (Strings{"--file-selection", "--directory", "--title", "T"}));
  EXPECT_FALSE(recorded_arguments("kdialog")) << "a failing zenity does not fall through";

  // The invalid byte comes back as U+FFFD. The expected literal is split so that "bad" is not read
  // as more hex digits of the \xBD escape.
  install("zenity", "printf '/z/\\377bad\\n'");
  EXPECT_EQ(run_native_picker(PickerMode::Folder, "T"), (Strings{"/z/\xEF\xBF\xBD"
                                                                 "bad"}));

  // powershell was never installed here, so after these removals bin holds no chooser.
  fs::remove(bin() / "zenity");
  fs::remove(bin() / "kdialog");
  fs::remove(bin() / "osascript");
  EXPECT_TRUE(run_native_picker(PickerMode::Files, "T").empty()) << "no chooser program";
}

// ---- the three choosers -------------------------------------------------------------------------

TEST_F(ChooserPrograms, UploadFilesHandsOnEveryPathAndCountsThem) {
  // The blank line is dropped, leaving three paths. None exist, so each is refused.
  install("zenity", "printf '/no/such/a\\n/no/such/b\\n\\n/no/such/c\\n'");
  const TransferContext chosen = context();
  pick_upload_files(chosen);
  EXPECT_EQ(recorded_arguments("zenity"),
            (Strings{"--file-selection", "--multiple", "--separator=\n", "--title",
                     std::string(kUploadFilesTitle)}));
  std::lock_guard lock(chosen.state->mutex);
  // Refused paths still count as chosen.
  EXPECT_EQ(chosen.state->notices.size(), 3U);
  ASSERT_FALSE(chosen.state->breadcrumbs.empty());
  EXPECT_EQ(chosen.state->breadcrumbs.back(), "ui-picker: queued 3 selected file(s)");
}

TEST_F(ChooserPrograms, UploadFolderTakesOnlyTheFirstPathAndCancelDoesNothing) {
  // Only "/no/such/first" is used, so there is exactly one notice.
  install("zenity", "printf '/no/such/first\\n/no/such/second\\n'");
  const TransferContext chosen = context();
  pick_upload_folder(chosen);
  EXPECT_EQ(recorded_arguments("zenity"), (Strings{"--file-selection", "--directory", "--title",
                                                   std::string(kUploadFolderTitle)}));
  {
    std::lock_guard lock(chosen.state->mutex);
    ASSERT_EQ(chosen.state->notices.size(), 1U);
    EXPECT_NE(chosen.state->notices.front().find("could not read path"), std::string::npos);
  }

  // A cancelled chooser leaves the state untouched for all three pickers.
  install("zenity", "exit 1");
  const TransferContext cancelled = context();
  pick_upload_files(cancelled);
  pick_upload_folder(cancelled);
  pick_downloads_dir(cancelled);
  std::lock_guard lock(cancelled.state->mutex);
  EXPECT_TRUE(cancelled.state->notices.empty());
  EXPECT_TRUE(cancelled.state->breadcrumbs.empty());
}

// A name with a space shows zenity's line is taken whole.
TEST_F(ChooserPrograms, DownloadsFolderIsSetForTheSessionAndSaved) {
  const fs::path folder = root_ / "saved here";
  fs::create_directories(folder);
  install("zenity", "echo '" + folder.string() + "'");
  const TransferContext chosen = context();
  pick_downloads_dir(chosen);
  EXPECT_EQ(recorded_arguments("zenity"), (Strings{"--file-selection", "--directory", "--title",
                                                   std::string(kDownloadsDirTitle)}));
  {
    std::lock_guard lock(chosen.state->mutex);
    EXPECT_EQ(chosen.state->downloads_dir, folder);
    EXPECT_EQ(chosen.state->notices, (Strings{"downloads \u2192 " + folder.string()}));
  }
  // load_settings reads from the private XDG_CONFIG_HOME, so this proves the choice was written to
  // disk.
  EXPECT_EQ(load_settings().downloads_dir, folder);
}

// A plain file and a missing path are both refused, and the session folder stays unset.
TEST_F(ChooserPrograms, DownloadsFolderRefusesFilesAndMissingPathsAndReportsAnUnsavedChoice) {
  const fs::path file = root_ / "a file";
  std::ofstream(file) << "x";
  struct Case {
    std::string printed;
    std::string notice_start;
  };
  const std::vector<Case> refused = {
      {file.string(), "not a directory; downloads dir unchanged"},
      {(root_ / "missing").string(), "could not set downloads dir: "},
  };
  for (const Case& c : refused) {
    install("zenity", "echo '" + c.printed + "'");
    const TransferContext chosen = context();
    pick_downloads_dir(chosen);
    std::lock_guard lock(chosen.state->mutex);
    EXPECT_FALSE(chosen.state->downloads_dir) << c.printed;
    ASSERT_EQ(chosen.state->notices.size(), 1U) << c.printed;
    // rfind with position 0 is a starts-with test. The missing-path notice continues past the
    // prefix.
    EXPECT_EQ(chosen.state->notices.front().rfind(c.notice_start, 0), 0U)
        << chosen.state->notices.front();
  }
  // A refused choice never creates the configuration folder.
  EXPECT_FALSE(fs::exists(root_ / "config")) << "settings untouched";

  // The configuration folder is a file: the choice holds for the session only.
  std::ofstream(root_ / "config") << "x";
  install("zenity", "echo '" + root_.string() + "'");
  const TransferContext chosen = context();
  pick_downloads_dir(chosen);
  std::lock_guard lock(chosen.state->mutex);
  EXPECT_EQ(chosen.state->downloads_dir, root_);
  ASSERT_EQ(chosen.state->notices.size(), 2U);
  EXPECT_EQ(chosen.state->notices[1].rfind("downloads dir set but not saved across launches: ", 0),
            0U);
}

}  // namespace
}  // namespace hollesmirn::native
