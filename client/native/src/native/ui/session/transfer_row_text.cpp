/*
 * Turns a TransferRecord into what the drawer shows: the bar fraction, the bar text, the hover
 * tooltip and the one-line audit entry. Bar text and tooltip both start from row_shown_name, so
 * the name reads alike in both. The status wording follows the row's kind. A streaming row adds a
 * percent and the time elapsed, measured against the caller's `now`.
 */
#include "native/ui/session/transfer_row_text.hpp"

#include <algorithm>
#include <cmath>

#include "base/text/bounded_text.hpp"
#include "base/text/utf8.hpp"
#include "native/transfer/byte_size.hpp"

namespace hollesmirn::native::ui {
namespace {

using Kind = TransferStatus::Kind;

// The preview's length and its "..." are the drawer's own, not a bound on the digest.
constexpr std::size_t kDigestPreviewBytes = 16;

}  // namespace

float transfer_fraction(const TransferRecord& row) {
  // However far it got, a failed transfer's bar must not read as done.
  if (row.status.kind == Kind::Failed) return 0.0f;
  // A zero-size transfer cannot be divided by its size: it reads full once done and empty before.
  if (row.size == 0) return row.status.kind == Kind::Done ? 1.0f : 0.0f;
  const double share = static_cast<double>(row.bytes_done) / static_cast<double>(row.size);
  // Caps at 1 when bytes_done exceeds size.
  return static_cast<float>(std::min(share, 1.0));
}

long transfer_percent(const TransferRecord& row) {
  // Same zero-size rule as the fraction: 100 once done, 0 before.
  if (row.size == 0) return row.status.kind == Kind::Done ? 100 : 0;
  // From the byte counts, not the rounded fraction, so an exact half is seen as one.
  const double percent = static_cast<double>(std::min(row.bytes_done, row.size)) * 100.0 /
                         static_cast<double>(row.size);
  // Bytes done are capped at size first, so the percent never passes 100. For example, 2 of 3
  // bytes gives 66.67, shown as 67.
  return std::lround(percent);
}

std::string elapsed_text(std::chrono::seconds elapsed) {
  // A negative duration is shown as 0s.
  const long long total = std::max<long long>(elapsed.count(), 0);
  // 59 gives "59s", 125 gives "2m 5s", and 3725 gives "1h 2m", where seconds are dropped past an
  // hour.
  if (total < 60) return std::to_string(total) + "s";
  if (total >= 3600) {
    return std::to_string(total / 3600) + "h " + std::to_string(total % 3600 / 60) + "m";
  }
  return std::to_string(total / 60) + "m " + std::to_string(total % 60) + "s";
}

std::chrono::seconds elapsed_since(std::chrono::steady_clock::time_point started,
                                   std::chrono::steady_clock::time_point now) {
  // A start later than now gives zero rather than a negative duration.
  if (started > now) return std::chrono::seconds(0);
  return std::chrono::duration_cast<std::chrono::seconds>(now - started);
}

std::string_view direction_arrow(TransferDirection direction) {
  return direction == TransferDirection::Upload ? "\u2191" : "\u2193";
}

std::string transfer_status_text(const TransferRecord& row,
                                 std::chrono::steady_clock::time_point now) {
  switch (row.status.kind) {
    case Kind::Queued:
      return "queued";
    case Kind::Streaming:
      return std::to_string(transfer_percent(row)) + "% \u2022 " +
             elapsed_text(elapsed_since(row.started, now));
    case Kind::Finishing:
      return "finishing \u2022 waiting for the workspace to confirm";
    case Kind::Done:
      return row.direction == TransferDirection::Upload ? "sent to workspace" : "downloaded";
    case Kind::Failed:
      return "failed: " + row.status.message;
  }
  // Reached only for a kind value outside the listed enumerators; the status is then empty.
  return {};
}

std::string transfer_bar_text(const TransferRecord& row,
                              std::chrono::steady_clock::time_point now) {
  return std::string(direction_arrow(row.direction)) + " " + row_shown_name(row) + " (" +
         transfer_status_text(row, now) + ")";
}

std::string digest_preview(std::string_view sha256) {
  // A digest shorter than the preview length is shown whole, without "...".
  if (sha256.size() < kDigestPreviewBytes) return std::string(sha256);
  return std::string(text::shorten_utf8(sha256, kDigestPreviewBytes)) + "...";
}

std::string transfer_row_tooltip(const TransferRecord& row) {
  const std::string path =
      row.local_path ? row.local_path->string() : std::string("remote workspace path pending");
  // The bar cuts its text at its width: the whole failure reason is here.
  const std::string failure =
      row.status.kind == Kind::Failed ? "\nfailed: " + row.status.message : std::string();
  // Each part one line, the name as the bar shows it.
  return row_shown_name(row) + failure + "\nid: " + text::shown_name(row.transfer_id) + "\n" +
         format_bytes(row.bytes_done) + " / " + format_bytes(row.size) +
         "\nsha256: " + digest_preview(row.sha256) + "\npath: " + path;
}

std::string transfer_audit_line(const TransferRecord& row) {
  std::string status;
  switch (row.status.kind) {
    case Kind::Queued:
      status = "queued";
      break;
    case Kind::Streaming:
      status = "streaming";
      break;
    case Kind::Finishing:
      status = "finishing";
      break;
    case Kind::Done:
      status = "done";
      break;
    case Kind::Failed:
      status = "failed: " + row.status.message;
      break;
  }
  const std::string destination = row.local_path
                                      ? row.local_path->string()
                                      : std::string("remote workspace: Home > Downloads > Uploads");
  return std::string(row.direction == TransferDirection::Upload ? "upload" : "download") + " | " +
         status + " | " + row_shown_name(row) + " | " + destination;
}

}  // namespace hollesmirn::native::ui
