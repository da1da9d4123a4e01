// The transfer table's shared operations: failure messages, failed rows with their notices,
// transfer ids, digests and byte sizes.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "base/text/bounded_text.hpp"
#include "native/transfer/byte_size.hpp"
#include "native/transfer/sha256.hpp"
#include "native/transfer/transfer_state.hpp"
#include "transfer_test_support.hpp"

namespace hollesmirn::native {
namespace {

// Unit tests for the transfer table's helpers: mapping failure reasons to messages, failing rows
// with direction-labelled notices, keeping or forgetting rows, bounding notice and breadcrumb
// lists, looking up rows by id, building transfer ids, hex digests and byte-size text. Several
// tests hold state.mutex while calling insert_transfer_row, while fail_transfer and push_notice
// are called without it. row builds a record with the given id, name, direction and status,
// stamped with the current steady-clock time, with every other positional field fixed.
TransferRecord row(std::string id, std::string name, TransferDirection direction,
                   TransferStatus status = TransferStatus::queued()) {
  return TransferRecord{std::move(id),
                        std::move(name),
                        "",
                        std::nullopt,
                        std::move(status),
                        std::chrono::steady_clock::now(),
                        10,
                        0,
                        direction,
                        {}};
}

// Reasons are trimmed before matching, so "  seq-gap \n" maps like "seq-gap". Some codes match
// with a suffix: "over-ui-cap:…" and "over-wire-cap 9" both map. Bare "offer send failed" gets a
// different message from the form with "(connection closed)". Blank input gets the generic
// message, and unknown text is trimmed and shown as is.
TEST(TransferFailureMessage, MapsReasonCodesAndTexts) {
  const struct {
    std::string_view reason;
    std::string_view message;
  } cases[] = {
      {"  seq-gap \n", "The transfer stream arrived out of order. Retry the upload."},
      {"no-ability", "Upload or download is disabled by this session policy."},
      {"sha256 mismatch", "The file integrity check failed. Retry the transfer."},
      {"sha256-mismatch", "The file integrity check failed. Retry the transfer."},
      {"over-declared-size", "The download exceeded the size Hollesmirn expected."},
      {"client-reported-failure", "The client reported that the upload did not complete."},
      {"over-ui-cap:104857601>104857600", "The file is larger than the local transfer limit."},
      {"over-wire-cap 9", "The file is larger than the Hollesmirn transfer limit."},
      {"offer send failed (connection closed)",
       "The connection closed before the transfer finished."},
      {"offer send failed",
       "Hollesmirn could not start the transfer because the connection closed."},
      {"   ", "The transfer failed without a detailed reason."},
      {"", "The transfer failed without a detailed reason."},
      // Codes match whole: a code inside a longer text is shown as the text.
      {" disk on fire: seq-gap ", "disk on fire: seq-gap"},
      {"write destination failed: No space left on device",
       "write destination failed: No space left on device"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(transfer_failure_message(c.reason), c.message) << "reason: " << c.reason;
  }
}

TEST(FailTransfer, MarksTheRowAndLabelsTheNoticeByDirection) {
  TransferState state;
  state.rows.push_back(
      row("up-1", "report.pdf", TransferDirection::Upload, TransferStatus::streaming()));
  state.rows.push_back(row("down-1", "photo.png", TransferDirection::Download));
  state.rows.push_back(row("done-1", "old.txt", TransferDirection::Upload, TransferStatus::done()));

  // Each call appends one notice, in call order. An unknown id ("nx-9-1") changes no row, but
  // still gets an Upload notice naming the id itself.
  fail_transfer(state, "down-1", "sha256 mismatch");
  fail_transfer(state, "up-1", "seq-gap");
  fail_transfer(state, "done-1", "server-aborted");
  fail_transfer(state, "nx-9-1", "write-failed");

  const std::string integrity = "The file integrity check failed. Retry the transfer.";
  EXPECT_EQ(state.rows[1].status, TransferStatus::failed(integrity));
  EXPECT_EQ(state.rows[0].status.kind, TransferStatus::Kind::Failed);
  // The last write decides, whatever the row's status was.
  EXPECT_EQ(state.rows[2].status.kind, TransferStatus::Kind::Failed);
  EXPECT_EQ(state.notices,
            (std::vector<std::string>{
                "Download failed for photo.png: " + integrity,
                "Upload failed for report.pdf: The transfer stream arrived out of order. Retry "
                "the upload.",
                "Upload failed for old.txt: The server stopped the transfer before it completed.",
                "Upload failed for nx-9-1: The server could not write the uploaded file.",
            }));
  // All three rows are now Failed, including the one that had been Done, so none counts as live.
  EXPECT_EQ(count_live_rows(state.rows), 0u);
}

TEST(TransferState, TheTableKeepsLiveRowsAndTheNewestFinishedOnes) {
  TransferState state;
  std::lock_guard lock(state.mutex);
  // Three live rows, oldest of all; then many finished ones.
  for (int i = 0; i < 3; ++i) {
    // The three live rows go in first, so every later finished row is newer than them.
    insert_transfer_row(state, row("live" + std::to_string(i), "l", TransferDirection::Upload));
  }
  const int finished = 3000;
  for (int i = 0; i < finished; ++i) {
    insert_transfer_row(state, row("done" + std::to_string(i), std::string(300, 'x') + ".bin",
                                   TransferDirection::Download, TransferStatus::done()));
  }
  // New rows go to the front. Only the newest kKeptFinishedRows finished rows remain, so index 0
  // is done2999 and index kKeptFinishedRows − 1 is done(3000 − kKeptFinishedRows). The live rows
  // stay at the back, and forgotten_rows counts the finished rows that were dropped.
  ASSERT_EQ(state.rows.size(), kKeptFinishedRows + 3);
  EXPECT_EQ(state.rows.front().transfer_id, "done" + std::to_string(finished - 1));
  EXPECT_EQ(state.rows[kKeptFinishedRows - 1].transfer_id,
            "done" + std::to_string(finished - kKeptFinishedRows));
  EXPECT_EQ(state.rows.back().transfer_id, "live0") << "a live row never leaves";
  EXPECT_EQ(state.forgotten_rows, static_cast<std::uint64_t>(finished - kKeptFinishedRows));
  EXPECT_EQ(state.rows.front().shown_name, text::shown_name(std::string(300, 'x') + ".bin"));
  // The 300-character name is shortened for display but keeps its ending, ".bin".
  EXPECT_TRUE(state.rows.front().shown_name.ends_with("x.bin"));
}

TEST(TransferState, LinesAreKeptAsTheDrawerShowsThem) {
  TransferState state;
  push_notice(state, std::string(1 << 20, 'n'));
  push_diag_line(state, "why\n\n" + std::string(1 << 20, 'b'));
  push_notice(state, "download a\nb.pdf rejected");
  // An over-long line is cut to kShownTextCharacters in total, with the last one an ellipsis. For
  // the breadcrumb, "why\n\n" becomes the four characters "why ", so only kShownTextCharacters − 5
  // 'b's fit before the ellipsis. A single newline in a notice also becomes one space.
  EXPECT_EQ(state.notices[0], std::string(text::kShownTextCharacters - 1, 'n') + "\u2026");
  EXPECT_EQ(state.breadcrumbs[0],
            "why " + std::string(text::kShownTextCharacters - 5, 'b') + "\u2026");
  EXPECT_EQ(state.notices[1], "download a b.pdf rejected");
}

TEST(TransferState, AFailedRowAndItsNoticeNameTheFileAlike) {
  TransferState state;
  const std::string name = std::string(500, 'x') + "\u2060.desktop";
  {
    std::lock_guard lock(state.mutex);
    insert_transfer_row(state, row("d", name, TransferDirection::Download));
  }
  fail_transfer(state, "d", "seq-gap");
  const std::string shown = state.rows[0].shown_name;
  // The invisible character before ".desktop" is shown as a space. The notice reuses exactly the
  // row's shown name.
  EXPECT_TRUE(shown.ends_with("x .desktop")) << shown;
  ASSERT_EQ(state.notices.size(), 1u);
  EXPECT_EQ(state.notices[0], "Download failed for " + shown +
                                  ": The transfer stream arrived out of order. Retry the upload.");
}

TEST(TransferState, NoticesAndBreadcrumbsKeepTheNewestWithinABound) {
  // A peer can make the client add a line per message (an Ack, a Reject for any id).
  const struct {
    const char* name;
    // A function pointer and a member pointer let one loop check both lists.
    void (*push)(TransferState&, std::string);
    std::vector<std::string> TransferState::*lines;
    std::size_t keep;
  } lists[] = {{"notices", &push_notice, &TransferState::notices, kKeptNotices},
               {"breadcrumbs", &push_diag_line, &TransferState::breadcrumbs, kKeptBreadcrumbs}};
  for (const auto& list : lists) {
    SCOPED_TRACE(list.name);
    TransferState state;
    const std::size_t pushed = 100000;
    for (std::size_t i = 0; i < pushed; ++i) list.push(state, "line " + std::to_string(i));
    const std::vector<std::string>& kept = state.*list.lines;
    // The list may hold anywhere from keep to 2 × keep lines, so trimming can happen in batches.
    // Whatever is kept must be the newest lines in push order.
    EXPECT_GE(kept.size(), list.keep);
    EXPECT_LE(kept.size(), 2 * list.keep);
    for (std::size_t i = 0; i < kept.size(); ++i) {
      ASSERT_EQ(kept[kept.size() - 1 - i], "line " + std::to_string(pushed - 1 - i))
          << "the newest, in order";
    }
  }
  EXPECT_GE(kKeptNotices, 32u) << "the drawer shows the 32 newest notices";
  EXPECT_GE(kKeptBreadcrumbs, 12u) << "and the 12 newest breadcrumbs";
}

TEST(FindTransferRow, FindsTheNewestRowWithExactlyThatId) {
  std::vector<TransferRecord> rows{row("a", "new", TransferDirection::Download),
                                   row("a", "old", TransferDirection::Download),
                                   row("A", "other", TransferDirection::Upload)};
  ASSERT_NE(find_transfer_row(rows, "a"), nullptr);
  // The lookup returns the earliest element with the exact id, which is the front-most and newest
  // row. It does not trim or fold case, so "a " finds nothing and "A" is never returned for "a".
  EXPECT_EQ(find_transfer_row(rows, "a")->file_name, "new");
  EXPECT_EQ(find_transfer_row(rows, "a "), nullptr);
}

TEST(NextTransferId, CountsUpAndCarriesTheWallClock) {
  const auto before = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  const std::string first = next_transfer_id();
  const std::string second = next_transfer_id();
  const std::regex form("nx-([0-9]+)-([0-9]+)");
  std::smatch a;
  std::smatch b;
  ASSERT_TRUE(std::regex_match(first, a, form)) << first;
  ASSERT_TRUE(std::regex_match(second, b, form)) << second;
  // The counter starts at 0 for the process, so this holds only if nothing earlier in the test
  // binary asked for an id.
  EXPECT_EQ(a[1], "0");  // the first ids of this process
  EXPECT_EQ(b[1], "1");
  // The second number is wall-clock microseconds since the epoch. It is no earlier than the
  // reading taken before, and it does not go backwards between calls.
  EXPECT_GE(std::stoll(a[2]), before);
  EXPECT_LE(std::stoll(a[2]), std::stoll(b[2]));
}

TEST(HexDigest, IsLowerCaseHexOfTheSha256) {
  // Both digests are compared as 64 lower-case hex characters.
  EXPECT_EQ(hex_digest(sha256_of({})),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex_digest(sha256_of(testing::bytes_of("abc"))),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(FormatBytes, UsesBinaryUnitsWithOneDecimal) {
  const struct {
    std::uint64_t count;
    std::string_view text;
  } cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KiB"},
      {1536, "1.5 KiB"},
      {1048575, "1024.0 KiB"},
      {1048576, "1.0 MiB"},
      {104857600, "100.0 MiB"},
      {1073741824, "1.0 GiB"},
      {5497558138880, "5120.0 GiB"},
  };
  // Below 1024 the count is shown in plain bytes with no decimal. The unit is chosen by threshold,
  // so 1048575 stays "1024.0 KiB" and is not rounded up to MiB. GiB is the largest unit, so 5 ×
  // 2^40 bytes shows as "5120.0 GiB".
  for (const auto& c : cases) EXPECT_EQ(format_bytes(c.count), c.text) << c.count;
}

}  // namespace
}  // namespace hollesmirn::native
