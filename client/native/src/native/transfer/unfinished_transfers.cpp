/*
 * Collects every live row in two steps: first, under the state's mutex, it copies each row's id,
 * direction, shown name and reason. Then, with the lock let go, it fails each row, fills in its
 * message, logs it and returns the list in the order the rows were found. A row still finishing
 * (its Complete sent, never confirmed) ends with kNeverConfirmedReason, and any other live row
 * ends with kLinkEndedReason.
 */
#include "native/transfer/unfinished_transfers.hpp"

#include <mutex>
#include <utility>

#include "base/log/log.hpp"
#include "native/log_targets.hpp"
#include "native/transfer/upload_confirmation.hpp"

namespace hollesmirn::native {
namespace {

// A copy taken under the lock; `transfer.message` stays empty until the row has been failed.
struct LiveRow {
  std::string transfer_id;
  UnfinishedTransfer transfer;
  std::string_view reason;
};

std::string_view direction_word(TransferDirection direction) {
  return direction == TransferDirection::Upload ? "upload" : "download";
}

}  // namespace

std::vector<UnfinishedTransfer> end_unfinished_transfers(TransferState& state) {
  std::vector<LiveRow> live;
  {
    std::lock_guard lock(state.mutex);
    for (const TransferRecord& row : state.rows) {
      if (!row.status.is_live()) continue;
      const bool finishing = row.status.kind == TransferStatus::Kind::Finishing;
      live.push_back(LiveRow{row.transfer_id,
                             {row.direction, row_shown_name(row), {}},
                             finishing ? kNeverConfirmedReason : kLinkEndedReason});
    }
  }
  std::vector<UnfinishedTransfer> ended;
  ended.reserve(live.size());
  for (LiveRow& row : live) {
    fail_transfer(state, row.transfer_id, row.reason);
    // Built from the same reason the row was failed with, so this entry and the row's failure read
    // alike.
    row.transfer.message = transfer_failure_message(row.reason);
    log::info(kFileTransferLogTarget, "transfer not finished when the session ended",
              {{"id", row.transfer_id},
               {"direction", direction_word(row.transfer.direction)},
               {"reason", row.reason}});
    ended.push_back(std::move(row.transfer));
  }
  return ended;
}

// For example, an upload named "report.pdf" with message "M" gives "Upload not finished:
// report.pdf — M".
std::string unfinished_transfer_line(const UnfinishedTransfer& transfer) {
  return std::string(transfer.direction == TransferDirection::Upload ? "Upload" : "Download") +
         " not finished: " + transfer.name + " \u2014 " + transfer.message;
}

}  // namespace hollesmirn::native
