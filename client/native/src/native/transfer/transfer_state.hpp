#pragma once
// The table of one session's file transfers in both directions, with the user's activity
// notices, the diagnostic breadcrumbs and the chosen downloads folder. Shared by the UI
// thread, the file channel task, the upload sender threads and the clipboard bridge; one
// mutex guards every field, held only for one append, scan or row update at a time, but the
// upload pacing's slot, which has a lock of its own.
//
//   std::lock_guard lock(state.mutex);   // to read `rows` or `notices` in the UI
//   push_notice(state, "...");           // from any thread, without holding the lock

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hollesmirn::native {

enum class TransferDirection { Upload = 0, Download = 1 };

struct TransferStatus {
  // Finishing: an upload sent whole whose arrival the workspace has not confirmed yet.
  enum class Kind { Queued, Streaming, Finishing, Done, Failed };
  Kind kind = Kind::Queued;
  std::string message;  // the user message of a failed transfer; empty otherwise

  [[nodiscard]] static TransferStatus queued() { return {Kind::Queued, {}}; }
  [[nodiscard]] static TransferStatus streaming() { return {Kind::Streaming, {}}; }
  [[nodiscard]] static TransferStatus finishing() { return {Kind::Finishing, {}}; }
  [[nodiscard]] static TransferStatus done() { return {Kind::Done, {}}; }
  [[nodiscard]] static TransferStatus failed(std::string message) {
    return {Kind::Failed, std::move(message)};
  }

  [[nodiscard]] bool is_live() const {
    return kind == Kind::Queued || kind == Kind::Streaming || kind == Kind::Finishing;
  }
  bool operator==(const TransferStatus&) const = default;
};

class UploadPacing;

// What the workspace has confirmed of an upload: the row reads as sent only once it has it
// all (upload_confirmation.hpp).
struct UploadProgress {
  std::uint32_t chunks_sent = 0;   // handed to the outbound queue
  std::uint32_t chunks_acked = 0;  // up to and including the newest acknowledged chunk
  bool accepted = false;           // the workspace took the offer
  bool complete_sent = false;      // the sender's Complete is on its way
};

struct TransferRecord {
  std::string transfer_id;  // shared with the server
  std::string file_name;    // what the user sees
  std::string sha256;       // upload: computed here; download: as the server offered it
  std::optional<std::filesystem::path> local_path;  // upload: source; download: once saved
  TransferStatus status;
  std::chrono::steady_clock::time_point started;
  std::uint64_t size = 0;
  std::uint64_t bytes_done = 0;
  TransferDirection direction = TransferDirection::Upload;
  // `file_name` as every text of the drawer shows it (text::shown_name), made once when the
  // row is inserted or its name changes rather than every frame it is drawn; empty for a row
  // made elsewhere.
  std::string shown_name;
  UploadProgress upload{};  // uploads only
};

struct TransferState {
  mutable std::mutex mutex;
  // Newest first: every live row and the newest finished ones (insert_transfer_row).
  std::vector<TransferRecord> rows;
  // Finished rows left out of `rows` to keep it bounded; still counted as older transfers.
  std::uint64_t forgotten_rows = 0;
  // Both bounded: the newest are kept (push_notice, push_diag_line), since a peer can make
  // the client add a line per message it sends.
  std::vector<std::string> notices;
  std::vector<std::string> breadcrumbs;
  std::optional<std::filesystem::path> downloads_dir;
  // Uploads past the guard whose rows do not exist yet (their files are being hashed): each
  // holds a live place all the same (UploadSlot).
  std::uint64_t starting_uploads = 0;
  // The workspace has answered an upload's Complete with a success of its own: it gives a
  // verdict on every upload, and later ones read as sent only once theirs has come.
  bool workspace_gives_verdicts = false;
  // A downloaded file that can run programs, waiting for the user to confirm its opening.
  std::optional<std::filesystem::path> open_to_confirm;
  // The pacing the session's upload threads share while any of them holds it
  // (UploadPacing::of), read by the file channel task for each ack without `mutex`.
  mutable std::mutex pacing_mutex;
  std::weak_ptr<UploadPacing> upload_pacing;
};

// Transfers in flight at once, uploads and downloads together.
inline constexpr std::uint64_t kMaxLiveTransfers = 4;
// At least this many of the newest notices and breadcrumbs are kept, at most twice as many.
inline constexpr std::size_t kKeptNotices = 64;
inline constexpr std::size_t kKeptBreadcrumbs = 256;
// Finished rows kept beside the live ones: the drawer shows eight and counts the rest.
inline constexpr std::size_t kKeptFinishedRows = 32;
// The largest file sent or received: 100 MiB, that size itself included.
inline constexpr std::uint64_t kTransferSizeCap = 104857600;
inline constexpr std::size_t kTransferChunkBytes = 65536;

// Each line is kept as the drawer shows it, one line of at most text::kShownTextCharacters.
void push_notice(TransferState& state, std::string text);
void push_diag_line(TransferState& state, std::string text);

// Inserts `row` as the newest and fills its shown name (text::shown_name) unless it has one;
// finished rows past the newest kKeptFinishedRows leave the table (counted in
// `forgotten_rows`). The caller holds the state's mutex.
void insert_transfer_row(TransferState& state, TransferRecord row);
// The row's file name as every text of the drawer and its notices shows it: its shown name,
// or for a row made elsewhere its name cut the same way.
[[nodiscard]] std::string row_shown_name(const TransferRecord& row);

// The first row with exactly this id; the caller holds the state's mutex.
[[nodiscard]] TransferRecord* find_transfer_row(std::vector<TransferRecord>& rows,
                                                std::string_view transfer_id);
// Rows still queued or streaming; the caller holds the state's mutex.
[[nodiscard]] std::uint64_t count_live_rows(const std::vector<TransferRecord>& rows);
// Live rows and uploads still starting: what the limit of live transfers counts. The caller
// holds the state's mutex.
[[nodiscard]] std::uint64_t count_live_transfers(const TransferState& state);

// The message shown for a reason code or text of a failed transfer; a peer's reason comes
// bounded from the channel's decoding step.
[[nodiscard]] std::string transfer_failure_message(std::string_view reason);
// Marks the row failed with the user message of `reason` and adds the notice
// "{Upload|Download} failed for {name}: {message}".
void fail_transfer(TransferState& state, std::string_view transfer_id, std::string_view reason);

// "nx-{counter}-{microseconds since the epoch}", the counter process-wide.
[[nodiscard]] std::string next_transfer_id();

using Sha256Digest = std::array<std::uint8_t, 32>;
// 64 lower-case hexadecimal characters.
[[nodiscard]] std::string hex_digest(std::span<const std::uint8_t, 32> digest);

}  // namespace hollesmirn::native
