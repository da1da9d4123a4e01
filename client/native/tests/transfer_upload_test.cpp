// Uploads: the guard's verdicts, the exact message sequence a sender puts on the file queue,
// and what the table shows when the queue closes under it.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "native/transfer/upload_confirmation.hpp"
#include "native/transfer/upload_guard.hpp"
#include "native/transfer/upload_sender.hpp"
#include "transfer_test_support.hpp"

namespace hollesmirn::native {
namespace {

namespace fs = std::filesystem;
using testing::bytes_of;
using testing::drain;
using testing::json_byte_array;
using testing::openssl_hex_sha256;
using testing::ScratchFolder;
using testing::write_file;

// A streaming row whose file name plays no part. It exists only to fill up the live-transfer count
// before the guard runs.
TransferRecord live_row(std::string id, TransferDirection direction) {
  return TransferRecord{std::move(id),
                        "x",
                        "",
                        std::nullopt,
                        TransferStatus::streaming(),
                        std::chrono::steady_clock::now(),
                        1,
                        0,
                        direction,
                        {}};
}

// resize_file sets the length without writing the content, so files at and just over the cap cost
// almost no time to make.
void make_sparse_file(const fs::path& path, std::uint64_t size) {
  write_file(path, "");
  fs::resize_file(path, size);
}

// Each case runs on a fresh state whose finished row must not count as live. The cases show
// several rules. Without the file_upload ability even a readable file is refused. A missing path
// or a folder is refused with no breadcrumb. The cap is inclusive: 104857600 passes and 104857601
// fails. A symlink is measured by its 5-byte target. Three live rows pass while four refuse.
TEST(UploadGuard, RefusesOrAcceptsByTheFirstFailingRule) {
  ScratchFolder scratch;
  make_sparse_file(scratch / "at-cap.bin", kTransferSizeCap);
  make_sparse_file(scratch / "over-cap.bin", kTransferSizeCap + 1);
  write_file(scratch / "small.txt", "hello");
  fs::create_directory(scratch / "folder");
  fs::create_symlink(scratch / "small.txt", scratch / "link-to-small");

  const struct {
    std::string_view name;
    bool granted;
    int live_rows;
    std::string_view verdict;  // display text, or "size N"
    std::string_view breadcrumb;
  } cases[] = {
      {"small.txt", false, 0, "upload denied — your session lacks the file_upload ability",
       "ui-picker: FAIL no file_upload ability"},
      {"missing", true, 0, "could not read file: No such file or directory", ""},
      {"folder", true, 0, "drop ignored — not a regular file", ""},
      {"at-cap.bin", true, 0, "size 104857600", "ui-picker: PASS accepted len=104857600"},
      {"over-cap.bin", true, 0, "drop rejected — 104857601 bytes is over the 104857600-byte UI cap",
       "ui-picker: FAIL over UI cap len=104857601"},
      {"link-to-small", true, 3, "size 5", "ui-picker: PASS accepted len=5"},
      {"small.txt", true, 4, "too many transfers in flight (4 of 4); finish or cancel one first",
       "ui-picker: FAIL too many concurrent live=4"},
  };
  for (const auto& c : cases) {
    auto state = std::make_shared<TransferState>();
    // Odd indexes make download rows, so the four-transfer limit is shown to count both directions
    // together.
    for (int i = 0; i < c.live_rows; ++i) {
      state->rows.push_back(live_row("live-" + std::to_string(i), i % 2
                                                                      ? TransferDirection::Download
                                                                      : TransferDirection::Upload));
    }
    // Finished rows do not count.
    state->rows.push_back(TransferRecord{"done",
                                         "d",
                                         "",
                                         std::nullopt,
                                         TransferStatus::done(),
                                         std::chrono::steady_clock::now(),
                                         1,
                                         1,
                                         TransferDirection::Upload,
                                         {}});
    // The verdict holds either an accepted file with its size or a rejection whose display() is
    // the text the user sees.
    auto verdict = check_upload_candidate(state, c.granted, scratch / c.name);
    const std::string shown =
        verdict ? "size " + std::to_string(verdict->size) : verdict.error().display();
    EXPECT_EQ(shown, c.verdict) << c.name;
    // Only the ability, cap, accept and too-many outcomes leave a breadcrumb. Read failures and
    // non-regular files leave none.
    EXPECT_EQ(state->breadcrumbs, c.breadcrumb.empty()
                                      ? std::vector<std::string>{}
                                      : std::vector<std::string>{std::string(c.breadcrumb)})
        << c.name;
  }
}

// The rejection is a variant: is<> and get<> reach the OverUiCap alternative, whose len and cap
// are the two numbers quoted in its display text.
TEST(UploadGuard, RefusalsCarryTheirNumbers) {
  ScratchFolder scratch;
  make_sparse_file(scratch / "big", kTransferSizeCap + 1);
  auto state = std::make_shared<TransferState>();
  auto verdict = check_upload_candidate(state, true, scratch / "big");
  ASSERT_FALSE(verdict);
  ASSERT_TRUE(verdict.error().is<UploadRejection::OverUiCap>());
  EXPECT_EQ(verdict.error().get<UploadRejection::OverUiCap>()->len, 104857601u);
  EXPECT_EQ(verdict.error().get<UploadRejection::OverUiCap>()->cap, 104857600u);
  EXPECT_EQ(verdict.error().debug_name(), "OverUiCap");
}

// Each accepted verdict holds a place that counts as live while no row exists yet. The place is
// dropped with the verdict, or handed to upload_sender_worker, which keeps it in the row until
// that row stops being live.
TEST(UploadGuard, AnAcceptedFileHoldsItsPlaceUntilItsRowExists) {
  ScratchFolder scratch;
  write_file(scratch / "a.txt", "abc");
  auto state = std::make_shared<TransferState>();
  // count_live_transfers is called with the state's mutex held, the same lock the uploads' threads
  // take.
  const auto live = [&state] {
    std::lock_guard lock(state->mutex);
    return count_live_transfers(*state);
  };

  // Picked together: no row exists yet, yet only four pass.
  std::vector<AcceptedUpload> accepted;
  // Four acceptances in a row, with no rows made, already fill all four places.
  for (int i = 0; i < 4; ++i) {
    auto verdict = check_upload_candidate(state, true, scratch / "a.txt");
    ASSERT_TRUE(verdict.has_value()) << i;
    accepted.push_back(std::move(*verdict));
  }
  auto fifth = check_upload_candidate(state, true, scratch / "a.txt");
  ASSERT_FALSE(fifth.has_value());
  EXPECT_EQ(fifth.error().display(),
            "too many transfers in flight (4 of 4); finish or cancel one first");
  EXPECT_EQ(live(), 4u);

  // An upload that gives up before its row exists frees its place.
  accepted.pop_back();
  EXPECT_EQ(live(), 3u);
  // One whose row is made keeps it in the row until the row is finished.
  auto [tx, rx] = core::session::ByteQueue::bounded(32);
  // The place moves into the "done-1" row, which sits in Finishing, so the count stays 3: two
  // places still held plus this row.
  upload_sender_worker(scratch / "a.txt", "done-1", state, tx, std::move(accepted.back().slot));
  accepted.pop_back();
  EXPECT_EQ(live(), 3u) << "sent whole but not yet confirmed, it is still on its way";
  // Seq 0 is the only chunk of the 3-byte file, so this ack makes the row Done and the count falls
  // to the two places left.
  record_upload_ack(*state, "done-1", 0);
  EXPECT_EQ(live(), 2u) << "the finished row no longer counts";
  // Hashing the missing file fails, so no row is made and the moved place is released. That leaves
  // one held place and a count of 1.
  upload_sender_worker(scratch / "missing.txt", "gone", state, tx, std::move(accepted.back().slot));
  accepted.pop_back();
  EXPECT_EQ(live(), 1u) << "nothing to hash: the place goes back";
  EXPECT_EQ(state->rows.size(), 1u);
}

// Every test gets its own shared state and scratch folder, so rows, breadcrumbs and notices start
// empty.
class UploadSender : public ::testing::Test {
 protected:
  std::shared_ptr<TransferState> state_ = std::make_shared<TransferState>();
  ScratchFolder scratch_;
};

// 65537 bytes split into a full 65536-byte chunk and a 1-byte chunk. The i * 7 + 3 pattern fills
// them with varied byte values for json_byte_array to match. Called without a place, the worker
// still makes its row.
TEST_F(UploadSender, OffersStreamsInFullChunksAndCompletes) {
  std::string content(65537, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + 3);
  const fs::path path = scratch_ / "data.bin";
  write_file(path, content);
  auto [tx, rx] = core::session::ByteQueue::bounded(32);

  upload_sender_worker(path, "nx-0-1", state_, tx);

  // The hash is computed independently, so a matching offer shows the sender hashed exactly the
  // file's bytes.
  const std::string sha = openssl_hex_sha256(content);
  EXPECT_EQ(drain(rx), (std::vector<std::string>{
                           R"({"kind":"offer-upload","transfer_id":"nx-0-1","filename":"data.bin",)"
                           R"("size":65537,"sha256":")" +
                               sha + R"("})",
                           R"({"kind":"chunk","transfer_id":"nx-0-1","seq":0,"data":)" +
                               json_byte_array(std::string_view(content).substr(0, 65536)) + "}",
                           R"({"kind":"chunk","transfer_id":"nx-0-1","seq":1,"data":)" +
                               json_byte_array(std::string_view(content).substr(65536)) + "}",
                           R"({"kind":"complete","transfer_id":"nx-0-1","success":true})",
                       }));
  ASSERT_EQ(state_->rows.size(), 1u);
  const TransferRecord& row = state_->rows[0];
  EXPECT_EQ(row.file_name, "data.bin");
  EXPECT_EQ(row.sha256, sha);
  EXPECT_EQ(row.local_path, path);
  // The whole file has been sent and bytes_done equals size, yet the row waits in Finishing for
  // the workspace.
  EXPECT_EQ(row.status, TransferStatus::finishing()) << "nothing is confirmed yet";
  EXPECT_EQ(row.size, 65537u);
  EXPECT_EQ(row.bytes_done, 65537u);
  EXPECT_EQ(row.direction, TransferDirection::Upload);
  // These are the counters the confirmation code reads: chunks_sent gives the last seq as 1, and
  // complete_sent unlocks the ack.
  EXPECT_EQ(row.upload.chunks_sent, 2u);
  EXPECT_TRUE(row.upload.complete_sent);
  // Chunks leave no breadcrumbs. Only the offer and the Complete do.
  EXPECT_EQ(state_->breadcrumbs,
            (std::vector<std::string>{"channel4: PASS offer-upload sent id=nx-0-1 size=65537",
                                      "channel4: PASS complete sent id=nx-0-1"}));
  EXPECT_TRUE(state_->notices.empty());
  // The workspace's acknowledgement of the last chunk confirms it.
  record_upload_ack(*state_, "nx-0-1", 1);
  EXPECT_EQ(state_->rows[0].status, TransferStatus::done());
  // The newest outcome is the notice the drawer shows, a success as much as a failure.
  EXPECT_EQ(state_->notices, std::vector<std::string>{"uploaded data.bin"});
}

// An empty file is offered with the hash of zero bytes and followed straight away by a Complete,
// with no chunk in between.
TEST_F(UploadSender, EmptyFileIsOfferedAndCompletedWithoutChunks) {
  write_file(scratch_ / "empty", "");
  auto [tx, rx] = core::session::ByteQueue::bounded(32);
  upload_sender_worker(scratch_ / "empty", "e", state_, tx);
  EXPECT_EQ(drain(rx),
            (std::vector<std::string>{
                R"({"kind":"offer-upload","transfer_id":"e","filename":"empty","size":0,)"
                R"("sha256":"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"})",
                R"({"kind":"complete","transfer_id":"e","success":true})"}));
  ASSERT_EQ(state_->rows.size(), 1u);
  EXPECT_EQ(state_->rows[0].status, TransferStatus::finishing());
  // No chunk to acknowledge: the workspace's Accept is its word that it has the file.
  record_upload_accept(*state_, "e");
  EXPECT_EQ(state_->rows[0].status, TransferStatus::done());
  // Confirmation leaves bytes_done at 0, which already equals the size.
  EXPECT_EQ(state_->rows[0].bytes_done, 0u);
}

// Both failures come before the offer, so nothing reaches the queue and no row is made. Each
// notice names the file by its last path component. The directory fails at hashing, so its message
// carries the "sha256:" prefix.
TEST_F(UploadSender, UnreadableFilesEndWithANoticeAndNoRow) {
  fs::create_directory(scratch_ / "dir");
  auto [tx, rx] = core::session::ByteQueue::bounded(32);
  upload_sender_worker(scratch_ / "gone", "a", state_, tx);
  upload_sender_worker(scratch_ / "dir", "b", state_, tx);
  EXPECT_TRUE(drain(rx).empty());
  EXPECT_TRUE(state_->rows.empty());
  EXPECT_EQ(state_->notices, (std::vector<std::string>{"upload gone: No such file or directory",
                                                       "upload dir: sha256: Is a directory"}));
}

// The worker is called here without the guard. The test finishes only if opening the FIFO returns
// at once, and the row it makes reports a size of 0.
TEST_F(UploadSender, AFifoSwappedInAfterTheGuardDoesNotHoldTheSender) {
  // Nobody ever writes to it: a blocking open would wait for good.
  const fs::path path = scratch_ / "swapped";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  auto [tx, rx] = core::session::ByteQueue::bounded(32);
  upload_sender_worker(path, "f", state_, tx);
  ASSERT_EQ(state_->rows.size(), 1u);
  EXPECT_EQ(state_->rows[0].size, 0u);
}

TEST_F(UploadSender, ClosedQueueAtTheOfferFailsTheRow) {
  write_file(scratch_ / "f.txt", "abc");
  auto [tx, rx] = core::session::ByteQueue::bounded(32);
  { auto gone = std::move(rx); }
  upload_sender_worker(scratch_ / "f.txt", "nx-5-5", state_, tx);
  ASSERT_EQ(state_->rows.size(), 1u);
  EXPECT_EQ(state_->rows[0].status,
            TransferStatus::failed("The connection closed before the transfer finished."));
  EXPECT_EQ(state_->breadcrumbs,
            std::vector<std::string>{"channel4: FAIL offer send closed id=nx-5-5"});
  EXPECT_EQ(state_->notices,
            std::vector<std::string>{
                "Upload failed for f.txt: The connection closed before the transfer finished."});
}

// Five chunks go through a one-place queue. The worker runs on its own thread with its own copy of
// the sender, so it blocks on each send until the test takes the message or drops the receiver.
TEST_F(UploadSender, QueueClosingMidStreamFailsTheRow) {
  write_file(scratch_ / "big", std::string(5 * kTransferChunkBytes, 'z'));
  auto [tx, rx] = core::session::ByteQueue::bounded(1);
  std::thread sender(
      [this, copy = tx] { upload_sender_worker(scratch_ / "big", "mid", state_, copy); });
  tx.close();
  // Waits at most 10 s for the offer, so a stuck worker fails the test instead of hanging it.
  auto offer = rx.receive_blocking(std::chrono::seconds(10));
  ASSERT_TRUE(offer);
  { auto gone = std::move(rx); }  // the connection goes while chunks are on their way
  sender.join();

  ASSERT_EQ(state_->rows.size(), 1u);
  EXPECT_EQ(state_->rows[0].status,
            TransferStatus::failed("The connection closed before the transfer finished."));
  // At most a few chunks fit through before the receiver goes, so the row ends short of its size.
  EXPECT_LT(state_->rows[0].bytes_done, state_->rows[0].size);
  ASSERT_EQ(state_->breadcrumbs.size(), 2u);
  // rfind(prefix, 0) == 0 tests for the prefix. The seq that fails depends on timing, so only the
  // prefix is checked.
  EXPECT_EQ(state_->breadcrumbs[1].rfind("channel4: FAIL chunk send closed id=mid seq=", 0), 0u)
      << state_->breadcrumbs[1];
}

// The kind of each message on the queue until it ends, the sender's thread joined.
std::vector<std::string> drain_until_end(core::session::ByteQueue::Receiver& rx,
                                         std::thread& sender) {
  // Reading stops when the queue ends or when 10 s pass with nothing on it. The worker is joined
  // afterwards, so its last changes to the state are visible.
  std::vector<std::string> texts;
  while (auto text = rx.receive_blocking(std::chrono::seconds(10))) {
    texts.emplace_back(text->begin(), text->end());
  }
  sender.join();
  return texts;
}

// Matches each message by its JSON prefix, so the kinds can be counted without parsing.
std::size_t count_starting(const std::vector<std::string>& texts, std::string_view start) {
  return static_cast<std::size_t>(std::count_if(
      texts.begin(), texts.end(), [start](const std::string& t) { return t.starts_with(start); }));
}

// A forty-chunk file goes through a one-place queue, so the worker is still mid-stream when
// fail_transfer marks the row failed. The worker stops sending chunks, sends no Complete, and
// leaves a last breadcrumb saying the server stopped it.
TEST_F(UploadSender, AServerRejectStopsTheSenderAndKeepsTheRowFailed) {
  const fs::path path = scratch_ / "refused.bin";
  write_file(path, std::string(40 * kTransferChunkBytes, 'r'));
  // One place: the sender waits for each chunk to be taken.
  auto [tx, rx] = core::session::ByteQueue::bounded(1);
  std::thread sender(
      [this, path, copy = std::move(tx)] { upload_sender_worker(path, "rej", state_, copy); });
  ASSERT_TRUE(rx.receive_blocking(std::chrono::seconds(10)));  // the offer
  // What the file channel task does with the server's Reject.
  fail_transfer(*state_, "rej", "too-many-active");
  const auto rest = drain_until_end(rx, sender);

  // The bound of three leaves room for the chunks that were read or already queued before the
  // worker saw the failure.
  EXPECT_LE(count_starting(rest, R"({"kind":"chunk")"), 3u) << "at most those already read";
  EXPECT_EQ(count_starting(rest, R"({"kind":"complete")"), 0u) << "the server ended it";
  ASSERT_EQ(state_->rows.size(), 1u);
  EXPECT_EQ(state_->rows[0].status.kind, TransferStatus::Kind::Failed);
  EXPECT_EQ(state_->breadcrumbs.back(), "channel4: FAIL upload stopped by server id=rej");
}

// The offer fixes the size and hash of eight chunks of 'o'. Each change is made after the offer
// has been taken. Whatever the change, the stream ends with a failing Complete that gives
// "file-changed" as its reason, never sends past the offered size, and leaves the row failed.
TEST_F(UploadSender, AFileChangedWhileSentFailsWithoutASuccessComplete) {
  const std::string original(8 * kTransferChunkBytes, 'o');
  const struct {
    std::string_view change;
    std::function<void(const fs::path&)> apply;
    std::size_t most_bytes_sent;
  } cases[] = {
      {"rewritten in place",
       [](const fs::path& p) {
         // Opening in in|out mode does not truncate, so the last 10 bytes are overwritten and the
         // size stays the same. Only the hash can show this change.
         std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(-10, std::ios::end);
         f << "0123456789";
       },
       original.size()},
      {"cut short", [](const fs::path& p) { fs::resize_file(p, 5 * kTransferChunkBytes); },
       5 * kTransferChunkBytes},
      {"grown", [](const fs::path& p) { std::ofstream(p, std::ios::app) << "more"; },
       original.size()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    auto state = std::make_shared<TransferState>();
    const fs::path path = scratch_ / "changing.bin";
    write_file(path, original);
    auto [tx, rx] = core::session::ByteQueue::bounded(1);
    std::thread sender(
        [state, path, copy = std::move(tx)] { upload_sender_worker(path, "chg", state, copy); });
    ASSERT_TRUE(rx.receive_blocking(std::chrono::seconds(10)));  // offered as it was
    c.apply(path);  // while at most the first two chunks are read
    const auto rest = drain_until_end(rx, sender);

    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.back(),
              R"({"kind":"complete","transfer_id":"chg","success":false,"reason":"file-changed"})");
    // The count is allowed up to one byte short of an extra chunk. For the cut-short case that
    // means 5 chunks × C fits under 6C − 1, but a sixth chunk would not.
    EXPECT_LE(count_starting(rest, R"({"kind":"chunk")") * kTransferChunkBytes,
              c.most_bytes_sent + kTransferChunkBytes - 1)
        << "nothing beyond the offered size";
    ASSERT_EQ(state->rows.size(), 1u);
    EXPECT_EQ(
        state->rows[0].status,
        TransferStatus::failed("The file changed while it was being uploaded. Upload it again."));
  }
}

// Nothing ever reads the one-place queue, so accepted uploads stay live. start_upload refuses the
// fifth and sixth files at once with notices, and no row is ever made for them.
TEST_F(UploadSender, SixFilesStartedAtOnceGiveFourLiveUploads) {
  core::wire::Abilities upload;
  upload.file_upload = true;
  // Nobody reads the queue: the uploads that start stay live.
  auto [tx, rx] = core::session::ByteQueue::bounded(1);
  // One context, holding the shared state, the queue's sender and the abilities, serves all six
  // starts.
  const TransferContext context{state_, tx, upload};
  for (int i = 0; i < 6; ++i) {
    const fs::path path = scratch_ / ("picked-" + std::to_string(i) + ".bin");
    write_file(path, std::string(3 * kTransferChunkBytes, 'p'));
    start_upload(context, path);
  }
  {
    std::lock_guard lock(state_->mutex);
    // Checked right after the loop, before any file need be hashed: the four live uploads are
    // counted even though their rows may not exist yet.
    EXPECT_EQ(count_live_transfers(*state_), 4u);
    EXPECT_EQ(state_->notices,
              (std::vector<std::string>(
                  2, "too many transfers in flight (4 of 4); finish or cancel one first")));
  }
  // Rows appear as each file is hashed; never more than four live.
  const auto live_once = [this](auto done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      {
        std::lock_guard lock(state_->mutex);
        EXPECT_LE(count_live_transfers(*state_), 4u);
        if (done() || std::chrono::steady_clock::now() > deadline) return done();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  };
  EXPECT_TRUE(live_once([this] { return state_->rows.size() == 4; }));
  { auto gone = std::move(rx); }  // the session ends: the senders fail and finish
  EXPECT_TRUE(live_once([this] { return count_live_transfers(*state_) == 0; }));
}

// Without the file_upload ability, start_upload records the refusal as a notice and sends nothing.
// With it, the 2-byte file goes out from a worker thread as an offer, one chunk and a Complete,
// under an id starting with "nx-".
TEST_F(UploadSender, StartUploadRefusesAsNoticeOrSendsOnItsOwnThread) {
  write_file(scratch_ / "note.txt", "hi");
  auto [tx, rx] = core::session::ByteQueue::bounded(32);

  start_upload(TransferContext{state_, tx, core::wire::Abilities{}}, scratch_ / "note.txt");
  EXPECT_EQ(state_->notices,
            std::vector<std::string>{"upload denied — your session lacks the file_upload ability"});

  core::wire::Abilities upload;
  upload.file_upload = true;
  start_upload(TransferContext{state_, tx, upload}, scratch_ / "note.txt");
  tx.close();
  std::vector<std::string> kinds;
  while (auto text = rx.receive_blocking(std::chrono::seconds(10))) {
    const std::string json(text->begin(), text->end());
    // Cutting at the first comma keeps only the opening {"kind":... field, so data and ids don't
    // affect the comparison.
    kinds.push_back(json.substr(0, json.find(',')));
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{R"({"kind":"offer-upload")", R"({"kind":"chunk")",
                                             R"({"kind":"complete")"}));
  // The state is shared with the worker thread, so its rows are read under the mutex.
  std::lock_guard lock(state_->mutex);
  ASSERT_EQ(state_->rows.size(), 1u);
  EXPECT_EQ(state_->rows[0].transfer_id.rfind("nx-", 0), 0u);
}

}  // namespace
}  // namespace hollesmirn::native
