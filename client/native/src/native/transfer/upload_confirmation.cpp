/*
 * Each record call goes through on_live_upload. It finds the row under the state's mutex and
 * leaves it alone unless it is a live upload. It then applies the call's change, and when the
 * change reports the upload confirmed, it marks the row done and pushes the notice after
 * unlocking. The sender's calls and the workspace's answers may come in either order, and
 * whichever call finds the row finishing and confirmed completes it. Once workspace_gives_verdicts
 * is set, acks and accepts confirm nothing, and only a success verdict does.
 */
#include "native/transfer/upload_confirmation.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>

namespace hollesmirn::native {
namespace {

using Kind = TransferStatus::Kind;

// Example: with chunks_sent 5, chunks_acked must reach 5. With no chunks sent (an empty file),
// only the accepted offer counts.
bool confirmed_by_answers(const TransferState& state, const TransferRecord& row) {
  if (!row.upload.complete_sent || state.workspace_gives_verdicts) return false;
  const UploadProgress& progress = row.upload;
  return progress.chunks_sent > 0 ? progress.chunks_acked >= progress.chunks_sent
                                  : progress.accepted;
}

// Marks the upload done; its notice, to be pushed once the lock is let go.
std::string mark_done(TransferRecord& row) {
  row.status = TransferStatus::done();
  // Shows the progress as full whatever was last counted.
  row.bytes_done = row.size;
  return "uploaded " + row_shown_name(row);
}

// Runs `change` on the live upload row under the lock and, when it made the row done, adds
// the success notice: the newest outcome is the notice shown.
template <typename Change>
void on_live_upload(TransferState& state, std::string_view transfer_id, Change change) {
  std::optional<std::string> notice;
  {
    std::lock_guard lock(state.mutex);
    TransferRecord* row = find_transfer_row(state.rows, transfer_id);
    if (row == nullptr || row->direction != TransferDirection::Upload || !row->status.is_live()) {
      return;
    }
    if (change(*row)) notice = mark_done(*row);
  }
  // Pushed only after the mutex is released.
  if (notice) push_notice(state, std::move(*notice));
}

}  // namespace

void record_chunk_sent(TransferState& state, std::string_view transfer_id, std::uint32_t seq) {
  on_live_upload(state, transfer_id, [seq](TransferRecord& row) {
    // Kept as the highest seq plus one, so sending seq 4 gives 5; max stops a repeated or lower
    // seq from shrinking it.
    row.upload.chunks_sent = std::max(row.upload.chunks_sent, seq + 1);
    return false;
  });
}

void record_complete_sent(TransferState& state, std::string_view transfer_id) {
  on_live_upload(state, transfer_id, [&state](TransferRecord& row) {
    row.upload.complete_sent = true;
    // Acks that arrived before the Complete was recorded can already confirm it, so the row goes
    // straight to done without waiting in finishing.
    if (confirmed_by_answers(state, row)) return true;
    row.status = TransferStatus::finishing();
    row.bytes_done = row.size;
    return false;
  });
}

void record_upload_accept(TransferState& state, std::string_view transfer_id) {
  on_live_upload(state, transfer_id, [&state](TransferRecord& row) {
    row.upload.accepted = true;
    if (row.status.kind == Kind::Queued) row.status = TransferStatus::streaming();
    return row.status.kind == Kind::Finishing && confirmed_by_answers(state, row);
  });
}

void record_upload_ack(TransferState& state, std::string_view transfer_id, std::uint32_t seq) {
  on_live_upload(state, transfer_id, [&state, seq](TransferRecord& row) {
    // Example: with chunks_sent 3, an ack for seq 3 or higher is dropped, so acks never exceed
    // what was recorded as sent.
    if (seq >= row.upload.chunks_sent) return false;
    row.upload.chunks_acked = std::max(row.upload.chunks_acked, seq + 1);
    return row.status.kind == Kind::Finishing && confirmed_by_answers(state, row);
  });
}

void record_upload_verdict_success(TransferState& state, std::string_view transfer_id) {
  {
    std::lock_guard lock(state.mutex);
    const TransferRecord* row = find_transfer_row(state.rows, transfer_id);
    if (row == nullptr || row->direction != TransferDirection::Upload) return;
    // Set for any upload row found, even one no longer live, so from here on every upload in this
    // state waits for its own verdict.
    state.workspace_gives_verdicts = true;
  }
  // Takes the lock again through on_live_upload, which marks the row done only if it is still a
  // live upload.
  on_live_upload(state, transfer_id, [](TransferRecord&) { return true; });
}

}  // namespace hollesmirn::native
