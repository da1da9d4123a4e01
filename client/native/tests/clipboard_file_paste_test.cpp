/*
 * Tests for pasting local files into the workspace: the file name rule, the checks that turn local
 * file facts into wire entries or the first error, reading a path's facts without following links,
 * the format-list encoding and its validity, and offer_clipboard_files. The outcome helper renders
 * a checked list either as its error text or as bracketed name:size pairs, so each case compares
 * one string. The OfferClipboardFiles fixture gives the offer a transfer context whose file queue
 * the test reads for upload offers, a clipboard queue for the format list, and a sequence counter
 * that only an announced list advances.
 */
#include "native/clipboard/clipboard_file_paste.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "base/log/log_sink.hpp"
#include "native/clipboard/clipboard_format_list.hpp"
#include "transfer_test_support.hpp"

namespace hollesmirn::native {
namespace {

using testing::ScratchFolder;
using testing::write_file;
using E = ClipboardFileError;

// Sizes in the cases are written in MiB: 100 * kMiB is 104857600 bytes, the largest single file
// the checks accept.
constexpr std::uint64_t kMiB = 1048576;

// An existing, readable regular file that is neither a folder nor a link, one byte by default, so
// it passes every check unless its name or size is bad.
LocalClipboardFile regular(std::string name, std::uint64_t size = 1) {
  return LocalClipboardFile{std::move(name), size, false, false, true, true};
}

// On success, every entry must keep relative_path equal to its name and carry no folder flag, hash
// or transfer id, since the check fills none of them.
std::string outcome(const std::vector<LocalClipboardFile>& files) {
  auto checked = check_clipboard_file_list(files);
  if (!checked) return std::string(checked.error().display());
  std::string names;
  for (const auto& entry : *checked) {
    EXPECT_EQ(entry.relative_path, entry.name);
    EXPECT_FALSE(entry.is_dir || entry.sha256 || entry.transfer_id);
    names += "[" + entry.name + ":" + std::to_string(entry.size) + "]";
  }
  return names;
}

// Names are judged as given: blank or white-space-only names, "." and "..", any ".." inside a
// name, either slash, and control characters such as tab, DEL and U+0085 are refused; 255 bytes is
// the longest accepted name.
TEST(ClipboardFilePaste, SafeFileNames) {
  const std::pair<std::string, bool> cases[] = {
      {"report.pdf", true},
      {"  spaced name.txt ", true},
      {".profile", true},
      {"caf\xc3\xa9.txt", true},
      {"x\xc2\xa0y", true},  // NBSP is no control character
      {"", false},
      {"   ", false},
      {".", false},
      {"..", false},
      {"a..b", false},
      {"dir/file", false},
      {"dir\\file", false},
      {"tab\there", false},
      {"del\x7f", false},
      {"c1\xc2\x85x", false},  // U+0085 (trimmed at either end, as white space)
      {std::string(255, 'a'), true},
      {std::string(256, 'a'), false},
  };
  for (const auto& [name, safe] : cases) {
    EXPECT_EQ(is_safe_file_name(name), safe) << name;
  }
}

TEST(ClipboardFilePaste, FileListChecks) {
  // Copies the base file and applies one change, so each variant differs from regular in one field
  // only.
  auto with = [](LocalClipboardFile file, auto change) {
    change(file);
    return file;
  };
  const LocalClipboardFile missing{"gone", 0, false, false, false, false};
  const LocalClipboardFile link = with(regular("link"), [](auto& f) { f.is_symlink = true; });
  const LocalClipboardFile folder{"dir", 4096, true, false, false, true};
  const LocalClipboardFile fifo{"fifo", 0, false, false, false, true};
  // Up to four entries pass. Two files of 60 MiB stay under the per-file cap but together reach
  // 120 MiB, over the aggregate cap. Duplicate names are compared after trimming white space, so
  // "same.txt" and " same.txt " clash, yet a lone name keeps its spaces. With several faults, the
  // reported error is the first one the checks meet.
  const struct {
    std::vector<LocalClipboardFile> files;
    std::string expected;
  } cases[] = {
      {{}, "clipboard file list is empty"},
      {{regular("a"), regular("b"), regular("c"), regular("d")}, "[a:1][b:1][c:1][d:1]"},
      {{regular("a"), regular("b"), regular("c"), regular("d"), regular("e")},
       "clipboard file list has too many entries for stage D1"},
      {{regular("a"), missing}, "clipboard file entry is missing or unreadable"},
      {{link}, "clipboard file entry is a symlink"},
      {{folder}, "clipboard file entry is not a regular file"},
      {{fifo}, "clipboard file entry is not a regular file"},
      {{regular("a..b")}, "clipboard file entry has an unsafe name"},
      {{regular("a", 100 * kMiB)}, "[a:104857600]"},
      {{regular("a", 100 * kMiB + 1)}, "clipboard file entry exceeds the per-file cap"},
      {{regular("a", 60 * kMiB), regular("b", 60 * kMiB)},
       "clipboard file list exceeds the aggregate cap"},
      {{regular("same.txt"), regular(" same.txt ")},
       "clipboard file list has duplicate destination names"},
      // The first failing test of the first failing file decides.
      {{regular("a..b", 200 * kMiB)}, "clipboard file entry has an unsafe name"},
      {{regular("x"), regular("x"), missing},
       "clipboard file list has duplicate destination names"},
      {{regular(" kept as given ")}, "[ kept as given :1]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(c.files), c.expected) << c.expected;
  }
}

// The link points at a.txt; because it is read without being followed, it reports is_symlink and
// not is_file.
TEST(ClipboardFilePaste, LocalFilesAreReadWithoutFollowingLinks) {
  ScratchFolder folder;
  write_file(folder / "a.txt", "abc");
  ASSERT_EQ(::symlink((folder / "a.txt").c_str(), (folder / "link").c_str()), 0);

  const auto file = local_clipboard_file(folder / "a.txt");
  EXPECT_TRUE(file.exists && file.is_file && !file.is_symlink && !file.is_dir);
  EXPECT_EQ(file.name, "a.txt");
  EXPECT_EQ(file.size, 3U);
  const auto link = local_clipboard_file(folder / "link");
  EXPECT_TRUE(link.exists && link.is_symlink && !link.is_file);
  EXPECT_TRUE(local_clipboard_file(folder.path()).is_dir);
  // A path that does not exist gives exists false and size zero rather than an error.
  const auto missing = local_clipboard_file(folder / "missing");
  EXPECT_FALSE(missing.exists);
  EXPECT_EQ(missing.size, 0U);
}

TEST(ClipboardFormatList, EncodingAndValidity) {
  // The empty optional field is left out of the JSON while transfer_id is written, and
  // clipboard_id is "clipfiles-" followed by the sequence.
  core::wire::ClipboardFileEntry entry{"a b.txt", "a b.txt", false, 3, std::nullopt, "nx-1-2"};
  const auto list = make_format_list(7, {entry});
  const auto encoded = encode_format_list(list);
  EXPECT_EQ(std::string(encoded.begin(), encoded.end()),
            R"({"kind":"format-list","clipboard_id":"clipfiles-7","sequence":7,"files":[)"
            R"({"name":"a b.txt","relative_path":"a b.txt","is_dir":false,"size":3,)"
            R"("transfer_id":"nx-1-2"}]})");
  EXPECT_TRUE(is_valid_format_list(list));

  // Each case checks a changed copy, so the original list stays valid for the next case.
  auto changed = [&](auto change) {
    auto copy = list;
    change(copy);
    return is_valid_format_list(copy);
  };
  EXPECT_FALSE(changed([](auto& l) { l.clipboard_id = " "; }));
  EXPECT_FALSE(changed([](auto& l) { l.files.clear(); }));
  // One entry over kMaxFormatListEntries is refused while exactly that many is accepted, and a
  // relative path with a ".." component fails even though the name is fine.
  EXPECT_FALSE(changed([](auto& l) { l.files.resize(kMaxFormatListEntries + 1, l.files[0]); }));
  EXPECT_TRUE(changed([](auto& l) { l.files.resize(kMaxFormatListEntries, l.files[0]); }));
  EXPECT_FALSE(changed([](auto& l) { l.files[0].name = "\t"; }));
  EXPECT_FALSE(changed([](auto& l) { l.files[0].relative_path = "x/../y"; }));
}

// ---- offering files to the workspace ------------------------------------------------------------

class OfferClipboardFiles : public ::testing::Test {
 protected:
  OfferClipboardFiles() {
    // Separate queues keep the upload senders' offers apart from the format list, so each
    // assertion reads only its own kind of message.
    auto [file_tx, file_rx] = core::session::ByteQueue::bounded(32);
    file_rx_ = std::move(file_rx);
    context_.state = std::make_shared<TransferState>();
    context_.outbound = std::move(file_tx);
    // Upload is allowed here so the upload guard lets files through; the last test turns it off.
    context_.abilities.file_upload = true;
    auto [clip_tx, clip_rx] = core::session::ByteQueue::bounded(32);
    clipboard_tx_ = std::move(clip_tx);
    clipboard_rx_ = std::move(clip_rx);
  }

  // The file's size is its content's byte count, so "1" gives size 1 and "22" gives size 2 in the
  // format list.
  std::string path_of(const std::string& name, std::string_view content = "abc") {
    write_file(folder_ / name, content);
    return (folder_ / name).string();
  }

  std::vector<std::string> breadcrumbs() const {
    std::lock_guard lock(context_.state->mutex);
    return context_.state->breadcrumbs;
  }

  std::vector<std::string> sent_messages() {
    std::vector<std::string> texts;
    while (auto item = clipboard_rx_.try_receive()) texts.emplace_back(item->begin(), item->end());
    return texts;
  }

  // The transfer ids the upload senders offered, waiting for `count` of them.
  std::vector<std::string> offered_ids(std::size_t count) {
    std::vector<std::string> ids;
    const std::regex offer(R"re("kind":"offer-upload","transfer_id":"([^"]+)")re");
    while (ids.size() < count) {
      // The upload senders answer on their own, so each offer is awaited for up to ten seconds. A
      // timeout ends the loop with fewer ids, which the caller's comparison then reports.
      auto item = file_rx_.receive_blocking(std::chrono::seconds(10));
      if (!item) break;
      std::smatch match;
      const std::string text(item->begin(), item->end());
      // Messages that are not upload offers are skipped without counting.
      if (std::regex_search(text, match, offer)) ids.push_back(match[1]);
    }
    return ids;
  }

  ScratchFolder folder_;
  TransferContext context_;
  core::session::ByteQueue::Receiver file_rx_;
  core::session::ByteQueue::Sender clipboard_tx_;
  core::session::ByteQueue::Receiver clipboard_rx_;
  std::uint64_t sequence_ = 0;
};

TEST_F(OfferClipboardFiles, StartedUploadsAreAnnouncedInOrderWithTheirIds) {
  const std::vector<std::string> paths = {path_of("one.txt", "1"), path_of("two words.txt", "22")};
  offer_clipboard_files(paths, context_, clipboard_tx_, sequence_);

  // One announced list moves the sequence from 0 to 1, and the format list carries that number in
  // its id.
  EXPECT_EQ(sequence_, 1U);
  const auto sent = sent_messages();
  ASSERT_EQ(sent.size(), 1U);
  const std::regex shape(
      R"re(\{"kind":"format-list","clipboard_id":"clipfiles-1","sequence":1,"files":\[)re"
      R"re(\{"name":"one.txt","relative_path":"one.txt","is_dir":false,"size":1,)re"
      R"re("transfer_id":"([^"]+)"\},)re"
      R"re(\{"name":"two words.txt","relative_path":"two words.txt","is_dir":false,"size":2,)re"
      R"re("transfer_id":"([^"]+)"\}\]\})re");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(sent[0], match, shape)) << sent[0].size();
  auto offered = offered_ids(2);
  // Both id lists are sorted because offers may arrive in any order while the format list keeps
  // the order of the paths.
  std::sort(offered.begin(), offered.end());
  std::vector<std::string> announced = {match[1], match[2]};
  std::sort(announced.begin(), announced.end());
  EXPECT_EQ(offered, announced);
  // Searched for rather than compared by position, because the senders' breadcrumbs interleave
  // with the offer's.
  const auto crumbs = breadcrumbs();  // the upload senders add theirs meanwhile
  EXPECT_NE(std::find(crumbs.begin(), crumbs.end(), "clipboard-file: OFFER started=2"),
            crumbs.end());

  offer_clipboard_files({path_of("three.txt")}, context_, clipboard_tx_, sequence_);
  EXPECT_EQ(sequence_, 2U);
  const auto next = sent_messages();
  ASSERT_EQ(next.size(), 1U);
  EXPECT_NE(next[0].find(R"("clipboard_id":"clipfiles-2","sequence":2,)"), std::string::npos);
}

TEST_F(OfferClipboardFiles, RefusedListsAndAFullBudgetAnnounceNothing) {
  log::CaptureSink capture;
  std::vector<std::string> five;
  for (int i = 0; i < 5; ++i) five.push_back(path_of("f" + std::to_string(i)));
  // Five files exceed the four-entry limit, so the whole list is refused, not cut down.
  offer_clipboard_files(five, context_, clipboard_tx_, sequence_);
  offer_clipboard_files({(folder_ / "missing").string()}, context_, clipboard_tx_, sequence_);
  {
    std::lock_guard lock(context_.state->mutex);
    for (int i = 0; i < 3; ++i) {
      // Three streaming rows count as live transfers: with two more wanted, the five would exceed
      // the cap of four, so the offer is deferred.
      context_.state->rows.push_back(TransferRecord{"live-" + std::to_string(i),
                                                    "x",
                                                    "",
                                                    {},
                                                    TransferStatus::streaming(),
                                                    {},
                                                    1,
                                                    0,
                                                    TransferDirection::Download,
                                                    {}});
    }
  }
  offer_clipboard_files({path_of("a"), path_of("b")}, context_, clipboard_tx_, sequence_);

  EXPECT_EQ(breadcrumbs(),
            (std::vector<std::string>{
                "clipboard-file: REJECT clipboard file list has too many entries for stage D1 "
                "(5 entries)",
                "clipboard-file: REJECT clipboard file entry is missing or unreadable (1 entry)",
                "clipboard-file: BUSY live=3 want=2 cap=4"}));
  // None of the three calls announces a list, so the sequence stays at 0; two refusals and one
  // deferral are logged.
  EXPECT_TRUE(sent_messages().empty());
  EXPECT_EQ(sequence_, 0U);
  const auto rejected = capture.with_message("clipboard: file paste rejected");
  ASSERT_EQ(rejected.size(), 2U);
  EXPECT_EQ(capture.with_message("clipboard: file paste deferred (transfer budget full)").size(),
            1U);
}

TEST_F(OfferClipboardFiles, FilesTheUploadGuardRefusesAreLeftOut) {
  context_.abilities.file_upload = false;
  // Each file the guard refuses leaves its own skip breadcrumb; with none left, no list is sent
  // and the sequence is unchanged.
  offer_clipboard_files({path_of("a"), path_of("b")}, context_, clipboard_tx_, sequence_);
  EXPECT_TRUE(sent_messages().empty());
  EXPECT_EQ(sequence_, 0U);
  const auto crumbs = breadcrumbs();
  const std::string skip =
      "clipboard-file: skip 1 (upload denied — your session lacks the file_upload ability)";
  EXPECT_EQ(std::count(crumbs.begin(), crumbs.end(), skip), 2);
}

}  // namespace
}  // namespace hollesmirn::native
