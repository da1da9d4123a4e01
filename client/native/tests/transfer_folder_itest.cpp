// Folder uploads packed by the real `zip` (checked with the real `unzip`), the path entry
// point, and the desktop opener.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "core/platform/process.hpp"
#include "native/transfer/desktop_open.hpp"
#include "native/transfer/folder_upload.hpp"
#include "native/transfer/upload_confirmation.hpp"
#include "transfer_test_support.hpp"

namespace hollesmirn::native {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScopedVariable;
using testing::ScratchFolder;
using testing::write_file;

// Integration tests that pack folders with the real zip, inspect the results with the real unzip,
// and exercise the picked-path upload entry point and the desktop opener. The fixture points
// TMPDIR at scratch/tmp, so every archive and any leftover lands where a test can look for it.
// Tests swap PATH to an empty folder or to one holding shell scripts written by write_program,
// which stand in for zip or xdg-open. run_tool runs a command and records a non-fatal failure if
// it cannot start or exits unsuccessfully. It returns standard output, or an empty string when the
// process could not run.
std::string run_tool(std::vector<std::string> arguments) {
  auto result =
      core::platform::run_process(core::platform::ProcessSpec{.arguments = std::move(arguments)});
  EXPECT_TRUE(result && result->success());
  return result ? result->standard_output : "";
}

// Prepends a shell interpreter line and sets the mode to owner read, write and execute only, so a
// PATH lookup can run the script.
void write_program(const fs::path& path, const std::string& script) {
  write_file(path, "#!/bin/sh\n" + script);
  fs::permissions(path, fs::perms::owner_all);
}

// scratch_ is declared before tmpdir_, so it is built first and its path already exists when
// tmpdir_ reads it. The constructor body then creates the tmp folder before any test body runs.
class FolderUpload : public ::testing::Test {
 protected:
  ScratchFolder scratch_;
  ScopedVariable tmpdir_{"TMPDIR", (scratch_ / "tmp").c_str()};
  FolderUpload() { fs::create_directory(scratch_ / "tmp"); }
};

TEST_F(FolderUpload, PacksTheFolderUnderItsOwnNameWithLinksKeptAsLinks) {
  const fs::path folder = scratch_ / "My Photos (2024)";
  write_file(folder / "a.txt", "alpha");
  write_file(folder / "sub" / "b.bin", std::string("\0\1\2", 3));
  fs::create_symlink("/etc/hostname", folder / "link");

  // The trailing slash must not leave an empty name. "My Photos (2024)" turns space, '(' and ')'
  // each into '-', giving "My-Photos--2024-", and the final dash is trimmed.
  auto archive = pack_folder(folder.native() + "/");
  ASSERT_TRUE(archive) << archive.error();
  EXPECT_TRUE(std::regex_match(archive->filename().native(),
                               std::regex(R"(hollesmirn-upload-My-Photos--2024-[0-9]+\.zip)")))
      << *archive;
  // A private folder of its own inside the temporary folder.
  EXPECT_EQ(archive->parent_path().parent_path(), scratch_ / "tmp");
  // Masking with perms::all and comparing with owner_all means group and others have no access to
  // the archive's folder.
  EXPECT_EQ(fs::status(archive->parent_path()).permissions() & fs::perms::all,
            fs::perms::owner_all);

  // unzip -Z1 prints one entry name per line. Appending "\n" to each expected name makes it match
  // whole, so "My Photos (2024)/" is not satisfied by being the prefix of "My Photos
  // (2024)/a.txt".
  const std::string listing = run_tool({"unzip", "-Z1", archive->native()});
  for (const char* entry : {"My Photos (2024)/", "My Photos (2024)/a.txt",
                            "My Photos (2024)/sub/b.bin", "My Photos (2024)/link"}) {
    EXPECT_NE(listing.find(std::string(entry) + "\n"), std::string::npos) << entry << "\n"
                                                                          << listing;
  }
  // The zipinfo line starts with the Unix mode string. A leading 'l' shows the entry was stored as
  // a link, not as the contents of /etc/hostname.
  const std::string link_line =
      run_tool({"unzip", "-Z", archive->native(), "My Photos (2024)/link"});
  EXPECT_EQ(link_line.front(), 'l') << link_line;
  // The three-byte string holds a NUL, so this checks that binary content round-trips unchanged.
  EXPECT_EQ(run_tool({"unzip", "-p", archive->native(), "My Photos (2024)/sub/b.bin"}),
            std::string("\0\1\2", 3));
}

// The picked path is a link named Projects that points to ../real-2024. The archive's file name
// follows the picked name, but its entries sit under the target's name "real-2024", and the inner
// link stays a link.
TEST_F(FolderUpload, ALinkToAFolderPacksTheFolderItsFilesAndItsOwnLinksAsLinks) {
  write_file(scratch_ / "real-2024" / "a.txt", "alpha");
  write_file(scratch_ / "real-2024" / "sub" / "b.txt", "beta");
  fs::create_symlink("/etc/hostname", scratch_ / "real-2024" / "inner");
  fs::create_directory(scratch_ / "picked");
  fs::create_directory_symlink("../real-2024", scratch_ / "picked" / "Projects");

  for (const fs::path& picked :
       {scratch_ / "picked" / "Projects", scratch_ / "picked" / "Projects/"}) {
    auto archive = pack_folder(picked);
    ASSERT_TRUE(archive) << archive.error();
    EXPECT_NE(archive->filename().native().find("hollesmirn-upload-Projects-"), std::string::npos)
        << *archive;
    // Collecting the entries into a set ignores zip's listing order. Comparing for equality also
    // proves there are no extra entries.
    std::istringstream listing(run_tool({"unzip", "-Z1", archive->native()}));
    std::set<std::string> entries;
    for (std::string entry; std::getline(listing, entry);) entries.insert(entry);
    EXPECT_EQ(entries, (std::set<std::string>{"real-2024/", "real-2024/a.txt", "real-2024/inner",
                                              "real-2024/sub/", "real-2024/sub/b.txt"}));
    EXPECT_EQ(run_tool({"unzip", "-p", archive->native(), "real-2024/sub/b.txt"}), "beta");
    EXPECT_EQ(run_tool({"unzip", "-Z", archive->native(), "real-2024/inner"}).front(), 'l');
  }
}

// The name part drops the leading dashes, giving "rf". The listing under "-rf/" shows the folder
// reached zip as a path rather than an option, and the last check shows the folder was left in
// place.
TEST_F(FolderUpload, AFolderNamedLikeAnOptionIsPackedAsAPath) {
  write_file(scratch_ / "-rf" / "x.txt", "x");
  auto archive = pack_folder(scratch_ / "-rf");
  ASSERT_TRUE(archive) << archive.error();
  EXPECT_NE(archive->filename().native().find("hollesmirn-upload-rf-"), std::string::npos);
  EXPECT_EQ(run_tool({"unzip", "-Z1", archive->native()}), "-rf/\n-rf/x.txt\n");
  EXPECT_TRUE(fs::exists(scratch_ / "-rf" / "x.txt"));
}

TEST(ArchiveNamePart, KeepsSafeAsciiOnly) {
  const struct {
    std::string_view base;
    std::string_view part;
  } cases[] = {
      {"My Photos (2024)", "My-Photos--2024"},
      {"()() ", "folder"},
      {"naïve_dir.v2", "na-ve_dir.v2"},
      {"--x--", "x"},
      {"", "folder"},
  };
  // "()() " becomes all dashes, which trim to nothing, so the fallback "folder" is used. The
  // two-byte "ï" yields a single '-'.
  for (const auto& c : cases) EXPECT_EQ(archive_name_part(c.base), c.part) << c.base;
  const std::string letters(100, 'q');
  // A 100-letter name is cut to its first 80 characters.
  EXPECT_EQ(archive_name_part(letters), letters.substr(0, 80));
}

TEST_F(FolderUpload, ReportsAMissingOrFailingArchiver) {
  write_file(scratch_ / "docs" / "a", "a");
  fs::create_directory(scratch_ / "bin");
  {
    // An empty bin folder on PATH, and in the next block no PATH at all, both give the same error.
    ScopedVariable path("PATH", (scratch_ / "bin").c_str());
    auto archive = pack_folder(scratch_ / "docs");
    ASSERT_FALSE(archive);
    EXPECT_EQ(archive.error(), "no folder archive tool available");
  }
  {
    ScopedVariable path("PATH", nullptr);
    EXPECT_EQ(pack_folder(scratch_ / "docs").error(), "no folder archive tool available");
  }
  // The fake zip writes a padded message to stderr and exits 12. The reported error carries the
  // exit status and the trimmed stderr text.
  write_program(scratch_ / "bin" / "zip", "echo '  disk full  ' >&2\nexit 12\n");
  ScopedVariable path("PATH", (scratch_ / "bin").c_str());
  EXPECT_EQ(pack_folder(scratch_ / "docs").error(),
            "archive tool exited with exit status: 12: disk full");
  // A zip that exits 0 without writing an archive is reported through the missing output file.
  write_program(scratch_ / "bin" / "zip", "exit 0\n");
  EXPECT_EQ(pack_folder(scratch_ / "docs").error(), "No such file or directory");
  // A failed packing leaves nothing behind in the temporary folder.
  EXPECT_TRUE(fs::is_empty(scratch_ / "tmp"));
}

// A missing path becomes a notice, a folder is packed and offered as a ZIP, and a plain file is
// offered under its own name.
TEST_F(FolderUpload, PickedPathsBecomeUploadsOrNotices) {
  write_file(scratch_ / "project" / "main.c", "int main(void) { return 0; }\n");
  write_file(scratch_ / "single.txt", "one");
  auto state = std::make_shared<TransferState>();
  auto [tx, rx] = core::session::ByteQueue::bounded(32);
  core::wire::Abilities abilities;
  abilities.file_upload = true;
  {
    const TransferContext context{state, std::move(tx), abilities};
    upload_picked_path(context, scratch_ / "nowhere");
    upload_picked_path(context, scratch_ / "project");
    upload_picked_path(context, scratch_ / "single.txt");
  }  // the queue ends once the two senders are done

  std::vector<std::string> offers;
  // The loop ends when receive_blocking returns empty, which happens after the queue closes or
  // after 10 seconds without a message.
  while (auto text = rx.receive_blocking(std::chrono::seconds(10))) {
    const std::string json(text->begin(), text->end());
    std::smatch name;
    if (std::regex_search(json, name,
                          std::regex(R"re(^\{"kind":"offer-upload".*"filename":"([^"]+)")re"))) {
      offers.push_back(name[1]);
    }
  }
  // Offers are sorted because their send order is not asserted. "hollesmirn-upload-project-…"
  // sorts before "single.txt" because 'h' < 's'.
  std::sort(offers.begin(), offers.end());
  ASSERT_EQ(offers.size(), 2u);
  EXPECT_TRUE(std::regex_match(offers[0], std::regex(R"(hollesmirn-upload-project-[0-9]+\.zip)")));
  EXPECT_EQ(offers[1], "single.txt");
  // The workspace acknowledges each file's one chunk: then, and only then, they are sent.
  std::vector<std::string> ids;
  {
    std::lock_guard lock(state->mutex);
    for (const TransferRecord& row : state->rows) ids.push_back(row.transfer_id);
  }
  // Before any acknowledgement there are only the read failure and the folder-packaged notice.
  EXPECT_EQ(state->notices.size(), 2u);
  // Acknowledging chunk 0 of each recorded row completes that upload and adds its "uploaded"
  // notice.
  for (const std::string& id : ids) record_upload_ack(*state, id, 0);
  std::lock_guard lock(state->mutex);
  ASSERT_EQ(state->notices.size(), 4u);
  EXPECT_EQ(state->notices[0], "upload ignored - could not read path: No such file or directory");
  EXPECT_EQ(state->notices[1], "folder packaged; uploading ZIP to workspace -> " + offers[0]);
  // Then each upload's outcome, in the order the two were confirmed.
  std::vector<std::string> outcomes(state->notices.begin() + 2, state->notices.end());
  std::sort(outcomes.begin(), outcomes.end());
  EXPECT_EQ(outcomes, (std::vector<std::string>{"uploaded " + offers[0], "uploaded single.txt"}));
}

TEST_F(FolderUpload, OpensWithTheDesktopOpenerWithoutWaiting) {
  fs::create_directory(scratch_ / "bin");
  const fs::path seen = scratch_ / "seen";
  // The fake opener sleeps 0.2 s, writes its arguments joined by '|' to a .part file, then renames
  // it. This way seen appears only once it is complete.
  write_program(scratch_ / "bin" / "xdg-open",
                "/bin/sleep 0.2\nprintf '%s|' \"$@\" > '" + seen.native() + ".part'\n/bin/mv '" +
                    seen.native() + ".part' '" + seen.native() + "'\n");
  ScopedVariable path("PATH", (scratch_ / "bin").c_str());

  // A leading dash in the path reaches the opener as "./-odd name.pdf", so the opener cannot take
  // it for an option.
  ASSERT_TRUE(open_with_desktop("-odd name.pdf", nullptr));
  EXPECT_FALSE(fs::exists(seen));  // returned before the opener finished
  // Polls for at most 200 × 25 ms = 5 s.
  for (int i = 0; i < 200 && !fs::exists(seen); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  EXPECT_EQ(read_file(seen), "./-odd name.pdf|");

  // No opener: it is the opener that is missing, not the file.
  fs::remove(scratch_ / "bin" / "xdg-open");
  // With no opener on PATH, the failure is returned at once rather than through the callback.
  auto missing = open_with_desktop("/some/file.txt", nullptr);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "/some/file.txt: xdg-open not found");
}

TEST_F(FolderUpload, AnOpenerThatFailsIsReportedWhenItEnds) {
  fs::create_directory(scratch_ / "bin");
  ScopedVariable path("PATH", (scratch_ / "bin").c_str());
  struct Case {
    const char* opener;
    std::optional<std::string> failure;  // none: no report
  };
  // "kill -9 $$" kills the script's own shell, so the report names the signal instead of an exit
  // status.
  const Case cases[] = {
      {"exit 0", std::nullopt},
      {"exit 4", "/x/r.pdf: xdg-open failed (exit status: 4)"},
      {"kill -9 $$", "/x/r.pdf: xdg-open failed (signal: 9)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opener);
    write_program(scratch_ / "bin" / "xdg-open", std::string(c.opener) + "\n");
    std::promise<std::string> reported;
    auto heard = reported.get_future();
    ASSERT_TRUE(open_with_desktop(
        "/x/r.pdf", [&reported](std::string failure) { reported.set_value(std::move(failure)); }));
    if (c.failure) {
      ASSERT_EQ(heard.wait_for(std::chrono::seconds(10)), std::future_status::ready);
      EXPECT_EQ(heard.get(), *c.failure);
    } else {
      // For a successful opener, the test waits 500 ms and expects the callback never fired.
      EXPECT_EQ(heard.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
    }
  }
}

}  // namespace
}  // namespace hollesmirn::native
