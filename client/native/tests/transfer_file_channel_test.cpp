// The file channel task against a scripted server: download offers, chunks and completion,
// the saved file's name and place, and the server's answers to uploads.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "base/log/log_sink.hpp"
#include "base/text/bounded_text.hpp"
#include "base/text/saved_name.hpp"
#include "base/text/utf8.hpp"
#include "native/transfer/download_save.hpp"
#include "native/transfer/file_channel_task.hpp"
#include "transfer_test_support.hpp"

namespace hollesmirn::native {
namespace {

namespace fs = std::filesystem;
using testing::json_byte_array;
using testing::openssl_hex_sha256;
using testing::read_file;
using testing::ScratchFolder;
using testing::write_file;

std::string offer(std::string_view id, std::string_view name_json, std::uint64_t size,
                  std::string_view sha) {
  return R"({"kind":"offer-download","transfer_id":")" + std::string(id) + R"(","filename":)" +
         std::string(name_json) + R"(,"size":)" + std::to_string(size) + R"(,"sha256":")" +
         std::string(sha) + R"("})";
}
// `seq` is written exactly as given, so a test can send chunks out of order (5, then 0) and check
// that the acks echo those numbers back.
std::string chunk(std::string_view id, int seq, std::string_view bytes) {
  return R"({"kind":"chunk","transfer_id":")" + std::string(id) + R"(","seq":)" +
         std::to_string(seq) + R"(,"data":)" + json_byte_array(bytes) + "}";
}
// `reason_json` is pasted in raw. The default gives `"reason":null`, and a quoted literal such as
// R"("size-mismatch")" gives a string reason.
std::string complete(std::string_view id, bool success, std::string_view reason_json = "null") {
  return R"({"kind":"complete","transfer_id":")" + std::string(id) + R"(","success":)" +
         (success ? "true" : "false") + R"(,"reason":)" + std::string(reason_json) + "}";
}
// This and the next two helpers build the exact text the task is expected to send, so the
// comparisons are byte-for-byte: key order, quoting and the lack of spaces all matter.
std::string accept_reply(std::string_view id) {
  return R"({"kind":"accept","transfer_id":")" + std::string(id) + R"("})";
}
std::string ack_reply(std::string_view id, int seq) {
  return R"({"kind":"ack","transfer_id":")" + std::string(id) + R"(","seq":)" +
         std::to_string(seq) + "}";
}
// `reason` is placed inside quotes without escaping, so it must not contain a quote or a
// backslash.
std::string reject_reply(std::string_view id, std::string_view reason) {
  return R"({"kind":"reject","transfer_id":")" + std::string(id) + R"(","reason":")" +
         std::string(reason) + R"("})";
}

// Writes `bytes` as a download is written, then keeps it.
Expected<fs::path, std::string> save_download(const fs::path& folder, std::string_view name,
                                              std::string_view bytes) {
  // Runs a save outside the channel with the same three steps a download takes: create, write,
  // keep. An error from any step comes back as its text, unchanged, and success yields the path
  // that was finally kept.
  auto file = DownloadFile::create(folder, name);
  if (!file) return unexpected(std::move(file.error()));
  if (auto written = file->write(testing::bytes_of(bytes)); !written) {
    return unexpected(std::move(written.error()));
  }
  return file->keep();
}

// The names in `folder`, sorted; none when it does not exist.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // With the error_code overload, a folder that was never made ends the loop at once instead of
  // throwing, which is why `names_in` can be asked about a downloads folder no test created.
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  // Sorting makes the comparisons independent of the order in which the directory is listed.
  std::sort(names.begin(), names.end());
  return names;
}

// Each test gets a fresh scratch folder and a fresh TransferState. Both abilities are on, so
// offers pass the ability check unless a test turns one off.
class FileChannel : public ::testing::Test {
 protected:
  FileChannel() {
    abilities_.file_download = true;
    abilities_.file_upload = true;
    // The folder is not created here. The tests show the task makes it when a download is saved,
    // and they rely on that in the mkdir-failure case.
    state_->downloads_dir = scratch_ / "downloads";
  }

  // Feeds the texts, lets the task run to the queue's end; the replies, in order.
  std::vector<std::string> run(const std::vector<std::string>& inbound) {
    // A capacity of one more than the messages lets every try_send succeed with no reader. Closing
    // the sender then makes the task's receive end after the last message, so the task returns and
    // io.run() can finish.
    auto [in_tx, in_rx] = core::session::ByteQueue::bounded(inbound.size() + 1);
    // There is room for every reply these tests expect, since nothing reads this queue until drain
    // runs after io.run().
    auto [out_tx, out_rx] = core::session::ByteQueue::bounded(256);
    for (const auto& text : inbound) EXPECT_TRUE(in_tx.try_send(testing::bytes_of(text)));
    in_tx.close();
    asio::io_context io;
    bool ended = false;
    // The completion handler receives a null exception_ptr when the task returns normally.
    // EXPECT_FALSE therefore flags a task that threw, and `ended` proves the task ran to its end
    // rather than stalling.
    asio::co_spawn(io, file_channel_task(state_, std::move(out_tx), abilities_, std::move(in_rx)),
                   [&ended](std::exception_ptr failure) {
                     EXPECT_FALSE(failure);
                     ended = true;
                   });
    // The task runs to completion on this thread, so `state_` can be read afterwards without any
    // locking.
    io.run();
    EXPECT_TRUE(ended);
    return testing::drain(out_rx);
  }

  fs::path downloads() const { return scratch_ / "downloads"; }

  // The scratch folder is removed with the fixture, taking the downloads folder with it.
  ScratchFolder scratch_;
  // Shared with the task, so rows, notices and breadcrumbs written by the task are visible here.
  // They persist across several run() calls within one test, and later assertions depend on that.
  std::shared_ptr<TransferState> state_ = std::make_shared<TransferState>();
  core::wire::Abilities abilities_;
};

// The acks echo seq 5 and then 0, and the saved file reads "hello", so chunks are written in
// arrival order whatever their seq. A successful complete gets no reply. filename_len=10 is the
// byte length of "report.pdf", and the path in the breadcrumb is redacted.
TEST_F(FileChannel, DownloadIsAcceptedAcknowledgedVerifiedAndSaved) {
  const auto replies = run({offer("d1", R"("report.pdf")", 5, openssl_hex_sha256("hello")),
                            chunk("d1", 5, "hel"), chunk("d1", 0, "lo"), complete("d1", true)});
  EXPECT_EQ(replies,
            (std::vector<std::string>{accept_reply("d1"), ack_reply("d1", 5), ack_reply("d1", 0)}));
  EXPECT_EQ(read_file(downloads() / "report.pdf"), "hello");
  ASSERT_EQ(state_->rows.size(), 1u);
  const TransferRecord& row = state_->rows[0];
  EXPECT_EQ(row.direction, TransferDirection::Download);
  EXPECT_EQ(row.status, TransferStatus::done());
  EXPECT_EQ(row.bytes_done, 5u);
  EXPECT_EQ(row.local_path, downloads() / "report.pdf");
  EXPECT_EQ(state_->notices, std::vector<std::string>{"downloaded report.pdf"});
  EXPECT_EQ(state_->breadcrumbs,
            (std::vector<std::string>{
                "download: PASS offer accepted id=d1 size=5", "download: PASS ack sent id=d1 seq=5",
                "download: PASS ack sent id=d1 seq=0",
                "download: PASS saved id=d1 bytes=5 filename_len=10 path=redacted"}));
}

// Upper-casing the hex digest makes the same hash differ as text. The expected sha256-mismatch
// shows that the digest is compared case-sensitively.
TEST_F(FileChannel, FailedDownloadsSaveNothing) {
  std::string upper = openssl_hex_sha256("data");
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // "big" declares 3 bytes. "ab" (2) is acked, but "cd" would bring the total to 4, so the
  // transfer fails with over-declared-size and neither seq 1 nor seq 2 is acked. "abort" gets no
  // reply to the server's failed complete, and "cut" ends with the queue.
  const auto replies =
      run({offer("hash", R"("a.txt")", 4, upper), chunk("hash", 0, "data"), complete("hash", true),
           offer("big", R"("b.txt")", 3, openssl_hex_sha256("abc")), chunk("big", 0, "ab"),
           chunk("big", 1, "cd"), chunk("big", 2, "e"), complete("big", true),
           offer("abort", R"("c.txt")", 1, openssl_hex_sha256("x")), complete("abort", false),
           // The link ends half-way through this one.
           offer("cut", R"("d.txt")", 4, openssl_hex_sha256("data")), chunk("cut", 0, "da")});
  EXPECT_EQ(
      replies,
      (std::vector<std::string>{
          accept_reply("hash"), ack_reply("hash", 0),
          R"({"kind":"complete","transfer_id":"hash","success":false,"reason":"sha256-mismatch"})",
          accept_reply("big"), ack_reply("big", 0),
          R"({"kind":"complete","transfer_id":"big","success":false,"reason":"over-declared-size"})",
          accept_reply("abort"), accept_reply("cut"), ack_reply("cut", 0)}));
  // The transfer cut off half-way also leaves no partial file behind once the task ends.
  EXPECT_EQ(names_in(downloads()), std::vector<std::string>{}) << "no file, partial or whole";
  EXPECT_EQ(
      state_->notices,
      (std::vector<std::string>{
          "Download failed for a.txt: The file integrity check failed. Retry the transfer.",
          "Download failed for b.txt: The download exceeded the size Hollesmirn expected.",
          "Download failed for c.txt: The server stopped the transfer before it completed."}));
  // "cut" is left out because the queue ended without a complete. Its row gets no failure notice,
  // and the test does not fix its status.
  for (const auto& row : state_->rows) {
    if (row.transfer_id != "cut") {
      EXPECT_EQ(row.status.kind, TransferStatus::Kind::Failed);
    }
  }
}

// The save failure's cause follows the "save-failed: " prefix inside one reason string.
std::string save_failed_reply(std::string_view id, std::string_view reason) {
  return R"({"kind":"complete","transfer_id":")" + std::string(id) +
         R"(","success":false,"reason":"save-failed: )" + std::string(reason) + R"("})";
}

// Files beyond `bytes` cannot be written while it lives: a write past it fails with EFBIG,
// as one on a full disk fails with ENOSPC.
class FileSizeLimit {
 public:
  // Saves the current limits so the destructor can put them back. SIGXFSZ is ignored because its
  // default action ends the process; ignored, a write past the soft limit fails with EFBIG
  // instead. Only the soft limit is lowered and the hard limit is kept, so it can be raised again
  // on restore.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, saved_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Restores in reverse order: the limit first, so no write can still raise SIGXFSZ once the old
  // handler is back.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
  }
  // Copying is forbidden, since two copies would each restore the saved limit and handler.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  // The soft and hard file-size limits as they were at construction.
  rlimit saved_{};
  void (*old_handler_)(int) = nullptr;
};

// The capture collects Warn-level log entries for the checks on logged fields below.
TEST_F(FileChannel, AChunkThatCannotBeKeptIsNotAcknowledgedAndTheWorkspaceIsTold) {
  log::CaptureSink capture{log::Filter(log::Level::Warn)};
  const std::string content(150, 'c');
  {
    // The limit is scoped so it is lifted before the later checks and the second run. With 100
    // bytes allowed, chunk 0 (60 bytes) is kept, but chunk 1 would reach 120, so its write fails:
    // no ack, and one save-failed reply. The later chunk and the complete get nothing.
    FileSizeLimit limit(100);
    const auto replies =
        run({offer("full", R"("big.bin")", content.size(), openssl_hex_sha256(content)),
             chunk("full", 0, content.substr(0, 60)), chunk("full", 1, content.substr(60, 60)),
             chunk("full", 2, content.substr(120)), complete("full", true)});
    EXPECT_EQ(replies, (std::vector<std::string>{
                           accept_reply("full"), ack_reply("full", 0),
                           save_failed_reply("full", "write destination failed: File too large")}));
  }
  EXPECT_EQ(names_in(downloads()), std::vector<std::string>{}) << "the partial file is gone";

  // A folder that cannot be made: not even the first chunk is acknowledged.
  write_file(scratch_ / "in-the-way", "");
  state_->downloads_dir = scratch_ / "in-the-way" / "downloads";
  EXPECT_EQ(run({offer("nodir", R"("a.bin")", 1, openssl_hex_sha256("a")), chunk("nodir", 0, "a"),
                 complete("nodir", true)}),
            (std::vector<std::string>{
                accept_reply("nodir"),
                save_failed_reply("nodir", "mkdir destination failed: Not a directory")}));

  // rows[0] is the second run's row: new rows go to the front, which the table-trimming test also
  // shows.
  ASSERT_EQ(state_->rows.size(), 2u);
  EXPECT_EQ(state_->rows[0].status,
            TransferStatus::failed("mkdir destination failed: Not a directory"));
  EXPECT_EQ(state_->rows[1].status,
            TransferStatus::failed("write destination failed: File too large"));
  // bytes_done counts only the 60 bytes actually written, not the 120 that were attempted.
  EXPECT_EQ(state_->rows[1].bytes_done, 60u) << "only what was kept";
  EXPECT_EQ(state_->notices,
            (std::vector<std::string>{
                "Download failed for big.bin: write destination failed: File too large",
                "Download failed for a.bin: mkdir destination failed: Not a directory"}));
  // Field values are stored as JSON text, hence the quoted `"\"full\""`.
  const auto warnings = capture.with_message("download save failed");
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0].level, log::Level::Warn);
  EXPECT_EQ(*warnings[0].field("id"), "\"full\"");
  EXPECT_EQ(*warnings[0].field("reason"), "\"write destination failed: File too large\"");
  // Every field of every warning is checked for the scratch path, so no logged field gives away
  // where files were being written.
  for (const auto& warning : warnings) {
    for (const auto& [name, value] : warning.fields) {
      EXPECT_EQ(value.find(scratch_.path().string()), std::string::npos) << "no path is logged";
    }
  }
}

// Takes every reply, pausing after each.
asio::awaitable<void> read_slowly(core::session::ByteQueue::Receiver rx,
                                  std::vector<std::string>& replies) {
  // receive yields an empty value once the queue is closed and empty, which ends the loop. The 1
  // ms pause after each reply keeps the one-place queue full, so the task keeps having to wait for
  // room.
  asio::steady_timer pause(co_await asio::this_coro::executor);
  while (auto reply = co_await rx.receive()) {
    replies.emplace_back(reply->begin(), reply->end());
    pause.expires_after(std::chrono::milliseconds(1));
    co_await pause.async_wait(asio::use_awaitable);
  }
}

// The expected outcome is 41 replies: one accept and 40 acks, with no complete sent. A dropped
// reply would show up as a short count or a missing final ack 39.
TEST_F(FileChannel, RepliesWaitForRoomRatherThanBeDropped) {
  // A reply queue with one place, read only now and then: every answer still goes out.
  std::vector<std::string> inbound{
      offer("slow", R"("s.bin")", 40, openssl_hex_sha256(std::string(40, 's')))};
  for (int seq = 0; seq < 40; ++seq) inbound.push_back(chunk("slow", seq, "s"));
  // The inbound capacity equals the number of messages, so every try_send succeeds before the task
  // starts.
  auto [in_tx, in_rx] = core::session::ByteQueue::bounded(inbound.size());
  for (const auto& text : inbound) EXPECT_TRUE(in_tx.try_send(testing::bytes_of(text)));
  in_tx.close();
  auto [out_tx, out_rx] = core::session::ByteQueue::bounded(1);
  asio::io_context io;
  // Detached, so a failure inside the task is not reported here; only the replies are checked.
  asio::co_spawn(io, file_channel_task(state_, std::move(out_tx), abilities_, std::move(in_rx)),
                 asio::detached);
  std::vector<std::string> replies;
  asio::co_spawn(io, read_slowly(std::move(out_rx), replies), asio::detached);
  io.run();
  ASSERT_EQ(replies.size(), 41u);
  EXPECT_EQ(replies.front(), accept_reply("slow"));
  EXPECT_EQ(replies.back(), ack_reply("slow", 39));
}

TEST_F(FileChannel, OffersAreRefusedWithTheirReasonCodes) {
  // The expected reject text shows kTransferSizeCap is 104857600. One byte over is refused, while
  // exactly the cap is accepted, so the limit is inclusive. An offer-upload coming from the server
  // is refused as wrong-direction and adds no notice.
  const auto refused =
      run({offer("cap", R"("huge.iso")", kTransferSizeCap + 1, "00"),
           offer("at-cap", R"("max.iso")", kTransferSizeCap, "00"),
           R"({"kind":"offer-upload","transfer_id":"u","filename":"f","size":1,"sha256":"00"})"});
  EXPECT_EQ(refused, (std::vector<std::string>{
                         reject_reply("cap", "over-ui-cap:104857601>104857600"),
                         accept_reply("at-cap"), reject_reply("u", "wrong-direction")}));
  EXPECT_EQ(state_->notices,
            std::vector<std::string>{
                "download huge.iso rejected — 104857601 bytes over 104857600-byte UI cap"});

  // Notices persist across runs, which is why only the last one is checked after the ability is
  // turned off.
  abilities_.file_download = false;
  EXPECT_EQ(run({offer("no", R"("x")", 1, "00")}),
            std::vector<std::string>{reject_reply("no", "no-ability")});
  EXPECT_EQ(state_->notices.back(), "download x denied — no ability");
}

TEST_F(FileChannel, PendingDownloadsAreBounded) {
  std::vector<std::string> inbound;
  // Sends kMaxPendingDownloads + 1 offers. All but the last are accepted, so the refusal is reply
  // number kMaxPendingDownloads.
  for (std::size_t i = 0; i <= kMaxPendingDownloads; ++i) {
    inbound.push_back(offer("p" + std::to_string(i), R"("f")", 1, openssl_hex_sha256("x")));
  }
  // Finishing one makes room again.
  inbound.push_back(chunk("p0", 0, "x"));
  inbound.push_back(complete("p0", true));
  inbound.push_back(offer("late", R"("g")", 1, openssl_hex_sha256("y")));
  const auto replies = run(inbound);

  const std::string refused = "p" + std::to_string(kMaxPendingDownloads);
  EXPECT_EQ(replies[kMaxPendingDownloads], reject_reply(refused, "too-many-active"));
  EXPECT_EQ(replies.back(), accept_reply("late"));
  EXPECT_EQ(read_file(downloads() / "f"), "x");
  EXPECT_NE(std::find(state_->notices.begin(), state_->notices.end(),
                      "download f rejected — too many downloads in progress"),
            state_->notices.end());

  // Declared sizes count too: what two full-size offers hold leaves no room for a third.
  EXPECT_EQ(
      run({offer("big1", R"("a")", kTransferSizeCap, "00"),
           offer("big2", R"("b")", kTransferSizeCap, "00"), offer("small", R"("c")", 1, "00")}),
      (std::vector<std::string>{accept_reply("big1"), accept_reply("big2"),
                                reject_reply("small", "too-many-active")}));
}

TEST_F(FileChannel, HostileNamesLandInsideTheFolder) {
  // Directory parts are stripped ("../../etc/x.conf" becomes x.conf). Each of the two control
  // characters becomes '_' (evil__.sh). "sub/.." has no usable name and falls back to "download".
  const auto replies = run({offer("h1", R"("../../etc/x.conf")", 1, openssl_hex_sha256("1")),
                            chunk("h1", 0, "1"), complete("h1", true),
                            offer("h2", R"("/tmp/evil\u0007\n.sh")", 1, openssl_hex_sha256("2")),
                            chunk("h2", 0, "2"), complete("h2", true),
                            offer("h3", R"("sub/..")", 1, openssl_hex_sha256("3")),
                            chunk("h3", 0, "3"), complete("h3", true)});
  EXPECT_EQ(replies.size(), 6u);
  EXPECT_EQ(read_file(downloads() / "x.conf"), "1");
  EXPECT_EQ(read_file(downloads() / "evil__.sh"), "2");
  EXPECT_EQ(read_file(downloads() / "download"), "3");
  // Exactly three entries show that nothing else was written under the downloads folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(downloads()), fs::directory_iterator()), 3);
}

TEST_F(FileChannel, AnswersToUploadsUpdateTheirRows) {
  // The upload rows are put in before the run. Answers from the server for uploads only update
  // these rows and never produce a reply.
  for (const char* id : {"u-ok", "u-rej", "u-fail", "u-quiet"}) {
    state_->rows.push_back(TransferRecord{id,
                                          std::string(id) + ".txt",
                                          "",
                                          std::nullopt,
                                          TransferStatus::queued(),
                                          std::chrono::steady_clock::now(),
                                          9,
                                          0,
                                          TransferDirection::Upload,
                                          {}});
  }
  // "not json" is ignored without a reply or a notice. A complete for the unknown "nobody" leaves
  // no notice or breadcrumb, whether it says success or failure.
  const auto replies =
      run({"not json", R"({"kind":"accept","transfer_id":"u-ok"})",
           R"({"kind":"ack","transfer_id":"u-ok","seq":3})",
           R"({"kind":"reject","transfer_id":"u-rej","reason":"too-many-active"})",
           complete("u-fail", false, R"("size-mismatch")"), complete("u-quiet", false),
           complete("u-ok", true), complete("nobody", false, R"("write-failed")"),
           complete("nobody", true)});
  EXPECT_TRUE(replies.empty());
  // Its own success verdict: the workspace has the file.
  EXPECT_EQ(state_->rows[0].status, TransferStatus::done());
  // A successful complete from the server for an upload sets this flag besides marking the row
  // done.
  EXPECT_TRUE(state_->workspace_gives_verdicts);
  EXPECT_EQ(state_->rows[1].status.kind, TransferStatus::Kind::Failed);
  EXPECT_EQ(state_->rows[2].status.kind, TransferStatus::Kind::Failed);
  EXPECT_EQ(state_->rows[3].status.kind, TransferStatus::Kind::Failed);
  // A reason code is turned into a user sentence (size-mismatch becomes the size message). A
  // complete with a null reason reads as the server stopping the transfer. Notices follow arrival
  // order.
  EXPECT_EQ(state_->notices,
            (std::vector<std::string>{
                "Upload failed for u-rej.txt: There are too many transfers in progress. Wait for "
                "one to finish and retry.",
                "Upload failed for u-fail.txt: The completed file size did not match the upload "
                "offer.",
                "Upload failed for u-quiet.txt: The server stopped the transfer before it "
                "completed.",
                "uploaded u-ok.txt"}));
  // Only accept, ack and reject leave breadcrumbs. The complete messages add none.
  EXPECT_EQ(
      state_->breadcrumbs,
      (std::vector<std::string>{"channel4: PASS accept received id=u-ok",
                                "channel4: PASS ack received id=u-ok seq=3",
                                "channel4: FAIL reject received id=u-rej reason=too-many-active"}));
}

TEST_F(FileChannel, ARepeatedOfferReplacesTheOldOneAndEndsItsRow) {
  // The second offer reuses "dup". Its chunk with seq 1 is acked although the new transfer got no
  // seq 0, so seq does not restart. The four replies are accept, ack 0, accept, ack 1.
  const auto replies =
      run({offer("dup", R"("one")", 2, openssl_hex_sha256("ab")), chunk("dup", 0, "a"),
           offer("dup", R"("two")", 1, openssl_hex_sha256("z")), chunk("dup", 1, "z"),
           complete("dup", true)});
  EXPECT_EQ(replies.size(), 4u);
  EXPECT_EQ(read_file(downloads() / "two"), "z");
  // The first offer's partial file is removed when it is replaced, so only "two" remains.
  EXPECT_EQ(names_in(downloads()), std::vector<std::string>{"two"}) << "the first one's part too";
  ASSERT_EQ(state_->rows.size(), 2u);
  // rows[0] is the replacement, done. rows[1] is the replaced offer, failed, so no live row
  // remains.
  EXPECT_EQ(state_->rows[0].status, TransferStatus::done());
  EXPECT_EQ(state_->rows[1].status.kind, TransferStatus::Kind::Failed);
  EXPECT_EQ(count_live_rows(state_->rows), 0u);
}

TEST(SaveDownload, NeverReplacesOrFollowsWhatIsThere) {
  ScratchFolder scratch;
  // "report.pdf" and "report (1).pdf" are both taken, so a new save counts on to "report (2).pdf",
  // and the existing files keep their contents.
  write_file(scratch / "report.pdf", "old");
  write_file(scratch / "report (1).pdf", "older");
  // The link points at a path that does not exist. Saving under its name goes to "notes (1).txt",
  // and "outside" is never created, so the link is not followed.
  fs::create_symlink(scratch / "outside", scratch / "notes.txt");  // dangling

  auto first = save_download(scratch.path(), "report.pdf", "new");
  auto second = save_download(scratch.path(), "notes.txt", "n");
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*first, scratch / "report (2).pdf");
  EXPECT_EQ(read_file(scratch / "report.pdf"), "old");
  EXPECT_EQ(read_file(*first), "new");
  EXPECT_EQ(*second, scratch / "notes (1).txt");
  EXPECT_FALSE(fs::exists(scratch / "outside"));

  write_file(scratch / "file-in-the-way", "");
  auto blocked = save_download(scratch / "file-in-the-way" / "sub", "x", "x");
  ASSERT_FALSE(blocked);
  // rfind with position 0 is a starts-with test: a parent that is a file makes folder creation
  // fail, and the error carries that prefix.
  EXPECT_EQ(blocked.error().rfind("mkdir destination failed: ", 0), 0u) << blocked.error();
}

TEST(DownloadsFolder, FallsBackFromChosenToEnvironmentToHome) {
  {
    // A chosen folder wins even with XDG_DOWNLOAD_DIR set. Without one, the variable is used.
    testing::ScopedVariable xdg("XDG_DOWNLOAD_DIR", "/srv/dl");
    EXPECT_EQ(downloads_folder(fs::path("/chosen")), fs::path("/chosen"));
    EXPECT_EQ(downloads_folder(std::nullopt), fs::path("/srv/dl"));
  }
  // Passing nullptr unsets the variable for its scope. `no_xdg` lives to the end, so the HOME
  // cases run without XDG.
  testing::ScopedVariable no_xdg("XDG_DOWNLOAD_DIR", nullptr);
  {
    testing::ScopedVariable home("HOME", "/home/someone");
    EXPECT_EQ(downloads_folder(std::nullopt), fs::path("/home/someone/Downloads"));
  }
  testing::ScopedVariable no_home("HOME", nullptr);
  // With neither variable set, the current directory is used.
  EXPECT_EQ(downloads_folder(std::nullopt), fs::current_path());
}

TEST_F(FileChannel, MessagesWithOverlongIdsAreDroppedAndUnknownIdsLeaveNoTrace) {
  const std::string ours = "nx-4294967295-18446744073709551615";  // the longest id we make
  const std::string longest(text::kMaxIdBytes, 'i');
  const std::string too_long(text::kMaxIdBytes + 1, 'i');
  // Guards that the task's own ids fit below the limit, so the drop rule never hits them.
  ASSERT_LT(ours.size(), text::kMaxIdBytes);
  // An id of exactly kMaxIdBytes is accepted; one byte more drops the message with no reply, row,
  // notice or breadcrumb. Ack and reject for unknown ids also leave nothing.
  const auto replies = run({
      offer(too_long, R"("a.txt")", 1, openssl_hex_sha256("a")),
      offer(longest, R"("b.txt")", 1, openssl_hex_sha256("b")),
      R"({"kind":"ack","transfer_id":")" + too_long + R"(","seq":1})",
      R"({"kind":"ack","transfer_id":"nobody","seq":1})",
      R"({"kind":"reject","transfer_id":"nobody","reason":"seq-gap"})",
      R"({"kind":"reject","transfer_id":")" + too_long + R"(","reason":"seq-gap"})",
  });
  EXPECT_EQ(replies, std::vector<std::string>{accept_reply(longest)});
  ASSERT_EQ(state_->rows.size(), 1u);
  EXPECT_EQ(state_->rows[0].transfer_id, longest);
  EXPECT_TRUE(state_->notices.empty());
  EXPECT_EQ(state_->breadcrumbs,
            std::vector<std::string>{"download: PASS offer accepted id=" + longest + " size=1"});
}

TEST_F(FileChannel, HugeNamesAndReasonsAreKeptBounded) {
  // The 4 MiB name must be shortened to fit a file name, and the 1 MiB reason must be shortened
  // for display.
  const std::string huge_name = std::string(4 * 1024 * 1024, 'n') + ".pdf";
  const std::string huge_reason(1024 * 1024, 'r');
  state_->rows.push_back(TransferRecord{"up",
                                        "up.txt",
                                        "",
                                        std::nullopt,
                                        TransferStatus::queued(),
                                        std::chrono::steady_clock::now(),
                                        1,
                                        0,
                                        TransferDirection::Upload,
                                        {}});
  abilities_.file_download = true;
  const auto replies =
      run({offer("big", "\"" + huge_name + "\"", 1, openssl_hex_sha256("x")), chunk("big", 0, "x"),
           complete("big", true),
           R"({"kind":"reject","transfer_id":"up","reason":")" + huge_reason + R"("})"});
  EXPECT_EQ(replies.size(), 2u);
  ASSERT_EQ(state_->rows.size(), 2u);
  const TransferRecord& download = state_->rows[0];
  ASSERT_TRUE(download.local_path);
  const std::string saved = download.local_path->filename().string();
  // The saved name is cut to exactly kMaxNameBytes bytes, with an ellipsis before the extension so
  // ".pdf" survives.
  EXPECT_EQ(saved.size(), text::kMaxNameBytes);
  EXPECT_TRUE(saved.ends_with("\u2026.pdf")) << saved.substr(saved.size() - 10);
  EXPECT_EQ(read_file(*download.local_path), "x");
  EXPECT_EQ(download.file_name, saved);
  EXPECT_EQ(download.shown_name, text::shown_name(saved));
  EXPECT_TRUE(download.shown_name.ends_with(".pdf"));
  const TransferRecord& upload = state_->rows[1];
  // Limits are counted in UTF-8 characters, not bytes, and cover the status message, every notice
  // and every breadcrumb.
  EXPECT_LE(text::utf8_character_count(upload.status.message), text::kShownTextCharacters);
  for (const auto& lines : {state_->notices, state_->breadcrumbs}) {
    for (const std::string& line : lines) {
      EXPECT_LE(text::utf8_character_count(line), text::kShownTextCharacters);
    }
  }
}

TEST_F(FileChannel, TheTableKeepsLiveRowsAndTheNewestFinishedOnes) {
  std::vector<std::string> inbound;
  // Three times as many finished rows as are kept. Each offer is accepted and then failed by the
  // server. For instance, were kKeptFinishedRows 10, rows d20 to d29 would remain and
  // forgotten_rows would be 20.
  const int finished = static_cast<int>(kKeptFinishedRows) * 3;
  for (int i = 0; i < finished; ++i) {
    const std::string id = "d" + std::to_string(i);
    inbound.push_back(offer(id, "\"f" + std::to_string(i) + ".txt\"", 1, "00"));
    inbound.push_back(complete(id, false));
  }
  inbound.push_back(offer("live", R"("live.txt")", 1, "00"));
  run(inbound);
  // The live row is never trimmed and comes first, followed by the newest finished rows, newest
  // first.
  ASSERT_EQ(state_->rows.size(), kKeptFinishedRows + 1);
  EXPECT_EQ(state_->rows[0].transfer_id, "live");
  EXPECT_EQ(state_->rows[1].transfer_id, "d" + std::to_string(finished - 1));
  EXPECT_EQ(state_->rows.back().transfer_id, "d" + std::to_string(finished - kKeptFinishedRows));
  EXPECT_EQ(state_->forgotten_rows, static_cast<std::uint64_t>(finished) - kKeptFinishedRows);
}

TEST(SaveDownload, ANameAtTheLimitIsDeliveredWhenTaken) {
  ScratchFolder scratch;
  // saved_file_name brings the long name to the limit, so the second save must make room for "
  // (1)" while still fitting. The test shows it is still delivered with that suffix before ".bin".
  const std::string name = text::saved_file_name(std::string(400, 'x') + ".bin");
  auto first = save_download(scratch.path(), name, "1");
  auto second = save_download(scratch.path(), name, "2");
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(read_file(*first), "1");
  EXPECT_EQ(read_file(*second), "2");
  EXPECT_TRUE(second->filename().string().ends_with(" (1).bin"));
}

}  // namespace
}  // namespace hollesmirn::native
