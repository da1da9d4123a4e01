/*
 * Keeps the shared transfer table bounded and readable. Notices and breadcrumbs are appended under
 * the state's mutex and trimmed to their newest lines. Rows are inserted newest first, and old
 * finished rows are dropped. Reason codes are turned into user messages. fail_transfer joins these
 * steps: it marks a row under the lock, then adds its notice. Transfer ids come from a
 * process-wide atomic counter and the wall clock.
 */
#include "native/transfer/transfer_state.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <utility>

#include "base/text/bounded_text.hpp"
#include "base/text/unicode_whitespace.hpp"

namespace hollesmirn::native {
namespace {

struct ReasonMessage {
  std::string_view reason;
  std::string_view message;
};

// Reason codes the server (or this client) sends, matched exactly after trimming.
constexpr ReasonMessage kExactReasons[] = {
    {"seq-gap", "The transfer stream arrived out of order. Retry the upload."},
    {"no-ability", "Upload or download is disabled by this session policy."},
    {"bad-filename", "The filename was rejected. Rename the file and try again."},
    {"write-failed", "The server could not write the uploaded file."},
    {"size-overflow", "The received transfer exceeded the declared file size."},
    {"size-mismatch", "The completed file size did not match the upload offer."},
    {"rename-failed", "The server could not finalize the uploaded file."},
    {"server-aborted", "The server stopped the transfer before it completed."},
    {"bad-transfer-id", "The transfer identifier was rejected for safety."},
    {"too-many-active",
     "There are too many transfers in progress. Wait for one to finish and retry."},
    {"chunk-too-large", "A transfer chunk was too large and was refused."},
    {"sha256-mismatch", "The file integrity check failed. Retry the transfer."},
    {"sha256 mismatch", "The file integrity check failed. Retry the transfer."},
    {"wrong-direction", "The transfer direction was invalid for this client."},
    {"size-exceeds-max", "The file is larger than the 100 MiB transfer limit."},
    {"over-declared-size", "The download exceeded the size Hollesmirn expected."},
    {"staging-unavailable", "The server transfer staging area is unavailable."},
    {"partial-create-failed", "The server could not create the temporary upload file."},
    {"duplicate-transfer-id", "This transfer was already in progress. Try again."},
    {"completed-transfer-id", "This transfer was already completed. Start a new upload."},
    {"client-reported-failure", "The client reported that the upload did not complete."},
    {"file-changed", "The file changed while it was being uploaded. Upload it again."},
    {"never-confirmed", "The workspace never confirmed that it received the file."},
};

// Shared by every thread calling next_transfer_id; each fetch_add returns a distinct value until
// the count wraps past 2^32.
std::atomic<std::uint32_t> transfer_id_counter{0};

std::uint64_t micros_since_epoch() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(since).count();
  // A clock set before the epoch gives a negative count; it becomes 0 rather than wrapping to a
  // huge unsigned value.
  return micros < 0 ? 0 : static_cast<std::uint64_t>(micros);
}

// Past twice `keep` lines, the oldest go, `keep` at a time: the list stays bounded at the cost
// of one move of the kept lines per `keep` appends.
void append_keeping_newest(std::vector<std::string>& lines, std::string_view text,
                           std::size_t keep) {
  lines.push_back(text::one_line_for_display(text));
  // With keep 64, the 129th line triggers the erase and leaves the newest 64; the next erase comes
  // once the list reaches 129 again.
  if (lines.size() > 2 * keep) {
    lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(keep));
  }
}

}  // namespace

void push_notice(TransferState& state, std::string text) {
  std::lock_guard lock(state.mutex);
  append_keeping_newest(state.notices, text, kKeptNotices);
}

void push_diag_line(TransferState& state, std::string text) {
  std::lock_guard lock(state.mutex);
  append_keeping_newest(state.breadcrumbs, text, kKeptBreadcrumbs);
}

std::string row_shown_name(const TransferRecord& row) {
  return row.shown_name.empty() ? text::shown_name(row.file_name) : row.shown_name;
}

void insert_transfer_row(TransferState& state, TransferRecord row) {
  if (row.shown_name.empty()) row.shown_name = text::shown_name(row.file_name);
  // Inserting at the front keeps rows newest first, which the keep pass below relies on: finished
  // rows are counted starting from the newest.
  state.rows.insert(state.rows.begin(), std::move(row));
  // Only finished rows leave, oldest first; the live ones are bounded by their own limits.
  std::size_t finished = 0;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < state.rows.size(); ++i) {
    // Because || short-circuits, live rows are kept without touching the count, while each
    // finished row is counted, so the first 32 finished (the newest) survive. With 32 finished
    // rows already present and a new finished row in front, the oldest finished row becomes the
    // 33rd and is dropped.
    const bool keep = state.rows[i].status.is_live() || ++finished <= kKeptFinishedRows;
    if (!keep) continue;
    // Kept rows are moved down in place, preserving their order; the slots past `kept` are
    // moved-from or unkept and are erased next.
    if (kept != i) state.rows[kept] = std::move(state.rows[i]);
    ++kept;
  }
  state.forgotten_rows += state.rows.size() - kept;
  state.rows.erase(state.rows.begin() + static_cast<std::ptrdiff_t>(kept), state.rows.end());
}

TransferRecord* find_transfer_row(std::vector<TransferRecord>& rows, std::string_view transfer_id) {
  auto found = std::find_if(rows.begin(), rows.end(), [transfer_id](const TransferRecord& row) {
    return row.transfer_id == transfer_id;
  });
  return found == rows.end() ? nullptr : &*found;
}

std::uint64_t count_live_rows(const std::vector<TransferRecord>& rows) {
  return static_cast<std::uint64_t>(std::count_if(
      rows.begin(), rows.end(), [](const TransferRecord& row) { return row.status.is_live(); }));
}

std::uint64_t count_live_transfers(const TransferState& state) {
  return count_live_rows(state.rows) + state.starting_uploads;
}

std::string transfer_failure_message(std::string_view reason) {
  // Reasons are trimmed first, so a code padded with whitespace or a trailing newline still
  // matches exactly.
  const std::string_view trimmed = text::trim_unicode_whitespace(reason);
  for (const auto& known : kExactReasons) {
    if (trimmed == known.reason) return std::string(known.message);
  }
  // Prefix and substring checks run only after every exact code has failed, and the empty case
  // comes last, since an empty text matches none of them.
  if (trimmed.starts_with("over-ui-cap"))
    return "The file is larger than the local transfer limit.";
  if (trimmed.starts_with("over-wire-cap")) {
    return "The file is larger than the Hollesmirn transfer limit.";
  }
  if (trimmed.find("connection closed") != std::string_view::npos) {
    return "The connection closed before the transfer finished.";
  }
  if (trimmed.find("offer send failed") != std::string_view::npos) {
    return "Hollesmirn could not start the transfer because the connection closed.";
  }
  if (trimmed.empty()) return "The transfer failed without a detailed reason.";
  // Any other reason is shown as it was sent, trimmed.
  return std::string(trimmed);
}

void fail_transfer(TransferState& state, std::string_view transfer_id, std::string_view reason) {
  std::string message = transfer_failure_message(reason);
  std::string label = "Upload";
  // Without a matching row, the notice names the transfer id and is labelled as an upload.
  std::string name = text::shown_name(transfer_id);
  {
    std::lock_guard lock(state.mutex);
    if (TransferRecord* row = find_transfer_row(state.rows, transfer_id)) {
      row->status = TransferStatus::failed(message);
      if (row->direction == TransferDirection::Download) label = "Download";
      name = row_shown_name(*row);
    }
  }
  // The block above releases the mutex before push_notice, which locks it again; holding it here
  // would self-deadlock on the non-recursive std::mutex.
  push_notice(state, label + " failed for " + name + ": " + message);
}

std::string next_transfer_id() {
  // Relaxed order suffices: only the atomicity of the increment is needed, not ordering with other
  // memory.
  const std::uint32_t counter = transfer_id_counter.fetch_add(1, std::memory_order_relaxed);
  return "nx-" + std::to_string(counter) + "-" + std::to_string(micros_since_epoch());
}

std::string hex_digest(std::span<const std::uint8_t, 32> digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(64);
  for (const std::uint8_t byte : digest) {
    // High nibble first, so 0xa7 becomes "a7".
    text.push_back(kHex[byte >> 4]);
    text.push_back(kHex[byte & 0x0f]);
  }
  return text;
}

}  // namespace hollesmirn::native
