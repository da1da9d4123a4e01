#pragma once
// The transfers a session's end cut off. Once its link is gone and the file channel has
// handled every answer that came before, each transfer still live is ended: an upload sent
// whole that the workspace never confirmed, and every other as cut by the closed connection.
// The user is told each on the screen that follows.

#include <string>
#include <string_view>
#include <vector>

#include "native/transfer/transfer_state.hpp"

namespace hollesmirn::native {

// The reason a transfer cut by the end of its link fails with.
inline constexpr std::string_view kLinkEndedReason = "connection closed before it finished";

struct UnfinishedTransfer {
  TransferDirection direction = TransferDirection::Upload;
  std::string name;     // as its row shows it
  std::string message;  // why it did not finish, as its row's failure reads
};

// Fails every live row with its reason, logs each, and returns them, newest first.
[[nodiscard]] std::vector<UnfinishedTransfer> end_unfinished_transfers(TransferState& state);

// "Upload not finished: report.pdf — The connection closed before the transfer finished."
[[nodiscard]] std::string unfinished_transfer_line(const UnfinishedTransfer& transfer);

}  // namespace hollesmirn::native
