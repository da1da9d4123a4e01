// When an upload reads as sent: the sender's steps and the workspace's answers in every order
// that matters, and what the session's end makes of the uploads and downloads still live.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "native/transfer/transfer_state.hpp"
#include "native/transfer/unfinished_transfers.hpp"
#include "native/transfer/upload_confirmation.hpp"

namespace hollesmirn::native {
namespace {

using Kind = TransferStatus::Kind;

// Gives the row the file name id + ".bin", which is the name the notices and the
// unfinished-transfer lines below are checked against.
TransferRecord row(std::string id, TransferDirection direction, TransferStatus status) {
  return TransferRecord{
      id, id + ".bin", "", std::nullopt, std::move(status), std::chrono::steady_clock::now(), 10,
      4,  direction,   {}};
}

// One step of an upload, by the sender or from the workspace.
struct Step {
  // Chunk and Ack carry a seq. Reject is played through fail_transfer, as a workspace refusal
  // would be, so the later steps of that case land on a row that has already failed.
  enum { Chunk, Complete, Accept, Ack, Verdict, Reject } what;
  std::uint32_t seq = 0;
};

// Each case is a separate upload, and only its final status is checked. An ack confirms only once
// the Complete has gone out and the ack matches the last chunk sent, whichever came first. An ack
// for a seq never sent counts for nothing. An empty file needs an Accept instead. Once verdicts
// are expected, only a verdict confirms. A failure outlasts every later step.
TEST(UploadConfirmation, AnUploadIsSentOnlyOnceTheWorkspaceHasItAll) {
  using S = Step;
  const struct {
    const char* name;
    bool gives_verdicts;  // learned from an earlier upload of the session
    std::vector<Step> steps;
    Kind status;
  } cases[] = {
      {"all sent, nothing acknowledged",
       false,
       {{S::Chunk, 0}, {S::Chunk, 1}, {S::Complete}},
       Kind::Finishing},
      {"the last chunk acknowledged",
       false,
       {{S::Chunk, 0}, {S::Chunk, 1}, {S::Complete}, {S::Ack, 1}},
       Kind::Done},
      {"an earlier chunk only",
       false,
       {{S::Chunk, 0}, {S::Chunk, 1}, {S::Complete}, {S::Ack, 0}},
       Kind::Finishing},
      {"every ack before the Complete went",
       false,
       {{S::Chunk, 0}, {S::Ack, 0}, {S::Chunk, 1}, {S::Ack, 1}, {S::Complete}},
       Kind::Done},
      {"acked but the Complete not yet sent", false, {{S::Chunk, 0}, {S::Ack, 0}}, Kind::Streaming},
      {"an ack for a chunk never sent",
       false,
       {{S::Chunk, 0}, {S::Complete}, {S::Ack, 7}},
       Kind::Finishing},
      {"an empty file, not accepted", false, {{S::Complete}}, Kind::Finishing},
      {"an empty file, accepted", false, {{S::Complete}, {S::Accept}}, Kind::Done},
      {"acked, but this workspace gives verdicts",
       true,
       {{S::Chunk, 0}, {S::Ack, 0}, {S::Complete}},
       Kind::Finishing},
      {"its verdict came",
       true,
       {{S::Chunk, 0}, {S::Ack, 0}, {S::Complete}, {S::Verdict}},
       Kind::Done},
      {"refused while the last chunks were on their way",
       false,
       {{S::Chunk, 0}, {S::Reject}, {S::Complete}, {S::Ack, 0}},
       Kind::Failed},
  };
  // Each case starts from a fresh TransferState, so flags and notices learned in one case cannot
  // leak into the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The verdict flag is set before any step runs, standing for what an earlier upload in the
    // same session taught.
    TransferState state;
    state.workspace_gives_verdicts = c.gives_verdicts;
    // As the sender leaves it before its first chunk.
    state.rows.push_back(row("up", TransferDirection::Upload, TransferStatus::streaming()));
    for (const Step& step : c.steps) {
      switch (step.what) {
        case S::Chunk:
          record_chunk_sent(state, "up", step.seq);
          break;
        case S::Complete:
          record_complete_sent(state, "up");
          break;
        case S::Accept:
          record_upload_accept(state, "up");
          break;
        case S::Ack:
          record_upload_ack(state, "up", step.seq);
          break;
        case S::Verdict:
          record_upload_verdict_success(state, "up");
          break;
        case S::Reject:
          fail_transfer(state, "up", "staging-unavailable");
          break;
      }
    }
    EXPECT_EQ(state.rows[0].status.kind, c.status);
    // The success notice must be the newest notice exactly when the row is Done. Finishing,
    // Streaming and Failed rows leave no "uploaded" notice at the end.
    const bool told_uploaded = !state.notices.empty() && state.notices.back() == "uploaded up.bin";
    EXPECT_EQ(told_uploaded, c.status == Kind::Done);
    if (c.status == Kind::Done) {
      // Confirmation counts every byte as done, even though the row was built with a bytes_done
      // different from its size.
      EXPECT_EQ(state.rows[0].bytes_done, state.rows[0].size);
    }
  }
}

// The first upload is confirmed by its ack alone, because the flag starts false. The verdict
// arriving later only flips the flag, and it adds no second notice for a row that is already Done.
TEST(UploadConfirmation, AWorkspaceSeenToGiveVerdictsIsWaitedForFromThenOn) {
  TransferState state;
  state.rows.push_back(row("first", TransferDirection::Upload, TransferStatus::queued()));
  record_chunk_sent(state, "first", 0);
  record_complete_sent(state, "first");
  record_upload_ack(state, "first", 0);
  ASSERT_EQ(state.rows[0].status, TransferStatus::done());
  // Its own word on the file, after the acks: from now on, its word is what confirms.
  record_upload_verdict_success(state, "first");
  EXPECT_TRUE(state.workspace_gives_verdicts);
  EXPECT_EQ(state.notices, std::vector<std::string>{"uploaded first.bin"}) << "told once";

  // A verdict about a download, or about no transfer at all, teaches nothing.
  TransferState other;
  other.rows.push_back(row("down", TransferDirection::Download, TransferStatus::streaming()));
  record_upload_verdict_success(other, "down");
  record_upload_verdict_success(other, "nobody");
  EXPECT_FALSE(other.workspace_gives_verdicts);
  EXPECT_EQ(other.rows[0].status, TransferStatus::streaming());
}

// Only live rows are ended: the streaming download, the queued upload and the finishing upload.
// The Done and Failed rows keep their statuses. An upload stuck in Finishing gets the
// never-confirmed reason, and the other live rows get the connection-closed reason.
TEST(UnfinishedTransfers, TheSessionsEndFailsAndNamesEveryLiveTransfer) {
  TransferState state;
  state.rows = {row("done", TransferDirection::Upload, TransferStatus::done()),
                row("down", TransferDirection::Download, TransferStatus::streaming()),
                row("queued", TransferDirection::Upload, TransferStatus::queued()),
                row("stalled", TransferDirection::Upload, TransferStatus::finishing()),
                row("refused", TransferDirection::Upload, TransferStatus::failed("no"))};

  // The returned transfers come back in row order, which is why the expected lines follow the
  // order of state.rows with the finished ones skipped.
  const auto ended = end_unfinished_transfers(state);

  std::vector<std::string> lines;
  for (const auto& transfer : ended) lines.push_back(unfinished_transfer_line(transfer));
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "Download not finished: down.bin \u2014 The connection closed before the "
                "transfer finished.",
                "Upload not finished: queued.bin \u2014 The connection closed before the transfer "
                "finished.",
                "Upload not finished: stalled.bin \u2014 The workspace never confirmed that it "
                "received the file."}));
  EXPECT_EQ(count_live_rows(state.rows), 0u);
  EXPECT_EQ(state.rows[0].status, TransferStatus::done());
  EXPECT_EQ(state.rows[3].status,
            TransferStatus::failed("The workspace never confirmed that it received the file."));
  // An earlier failure keeps its own reason and is not reported again.
  EXPECT_EQ(state.rows[4].status, TransferStatus::failed("no"));
  // The rows ended by the first call are no longer live, so a second call finds nothing to end.
  EXPECT_TRUE(end_unfinished_transfers(state).empty()) << "each is ended once";
}

}  // namespace
}  // namespace hollesmirn::native
