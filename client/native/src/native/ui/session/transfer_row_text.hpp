#pragma once
// The texts and numbers of one transfer row in the transfer drawer: progress, status,
// elapsed time, the hover details and the audit line.

#include <chrono>
#include <string>
#include <string_view>

#include "native/transfer/transfer_state.hpp"

namespace hollesmirn::native::ui {

// Share done, 0..1: bytes over size, or for an empty file 1 once done and 0 before; 0 for a
// failed transfer.
[[nodiscard]] float transfer_fraction(const TransferRecord& row);
// The fraction as a whole percent, halves away from zero.
[[nodiscard]] long transfer_percent(const TransferRecord& row);

// "59s", "1m 1s", "1h 2m".
[[nodiscard]] std::string elapsed_text(std::chrono::seconds elapsed);
// Whole seconds from `started` to `now`; 0 when `started` is later.
[[nodiscard]] std::chrono::seconds elapsed_since(std::chrono::steady_clock::time_point started,
                                                 std::chrono::steady_clock::time_point now);

// "↑" for an upload, "↓" for a download.
[[nodiscard]] std::string_view direction_arrow(TransferDirection direction);
// "queued", "42% • 3s", "finishing • waiting for the workspace to confirm",
// "sent to workspace", "downloaded", "failed: {message}".
[[nodiscard]] std::string transfer_status_text(const TransferRecord& row,
                                               std::chrono::steady_clock::time_point now);
// The text on the progress bar: arrow, file name, then the status in parentheses.
[[nodiscard]] std::string transfer_bar_text(const TransferRecord& row,
                                            std::chrono::steady_clock::time_point now);

// The digest whole when shorter than 16 bytes, else its first 16 bytes (whole characters)
// and "...".
[[nodiscard]] std::string digest_preview(std::string_view sha256);
// Name, the whole failure message of a failed row, id, bytes done / size, digest preview and
// local path, one per line.
[[nodiscard]] std::string transfer_row_tooltip(const TransferRecord& row);

// "upload | done | report.pdf | /home/u/report.pdf"
[[nodiscard]] std::string transfer_audit_line(const TransferRecord& row);

}  // namespace hollesmirn::native::ui
