/*
 * Uploads run one file per detached thread. start_upload checks the candidate and starts
 * upload_sender_worker with copies of the path, id, shared TransferState and outbound queue. The
 * worker stats the file, hashes all of it, and inserts a queued row at the front of the shared
 * rows. It then sends the offer, re-reads the file as numbered chunks, and ends with a Complete
 * message. Every row change goes through TransferState's mutex, and the row is found again by
 * transfer id each time. The file is read twice, hash first and chunks second, and both passes
 * reuse one buffer.
 */
#include "transfer/upload_sender.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "text/utf8.hpp"
#include "transfer/local_file.hpp"
#include "transfer/sha256.hpp"
#include "transfer/upload_guard.hpp"
#include "wire/file_msg.hpp"

namespace hollesmirn::native {
namespace {

using core::FileMsg;

// Fills `buffer` as far as the file allows, so every chunk but the last is full.
Expected<std::size_t, std::string> read_chunk(LocalFile& file, std::span<std::uint8_t> buffer) {
  // read_some may return fewer bytes than asked, so the loop keeps reading until the buffer is
  // full or a zero read marks end of file. For example, a 10-byte file read into a 4-byte buffer
  // gives chunks of 4, 4 and 2, and then 0, which ends the caller's loop.
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    auto got = file.read_some(buffer.subspan(filled));
    if (!got) return unexpected(std::move(got.error()));
    if (*got == 0) break;
    filled += *got;
  }
  return filled;
}

// Reads the whole file before any offer is sent. An empty file gives the digest of zero bytes. The
// buffer is borrowed so that send_chunks can reuse the same allocation.
Expected<std::string, std::string> hash_file(const std::filesystem::path& path,
                                             std::vector<std::uint8_t>& buffer) {
  auto file = LocalFile::open_for_reading(path);
  if (!file) return unexpected(std::move(file.error()));
  Sha256 hasher;
  for (;;) {
    auto got = read_chunk(*file, buffer);
    if (!got) return unexpected(std::move(got.error()));
    if (*got == 0) break;
    hasher.update(std::span(buffer).first(*got));
  }
  const Sha256Digest digest = hasher.finish();
  return hex_digest(digest);
}

// Callers treat a false result as the connection being closed.
bool send(FileQueue::Sender& outbound, FileMsg::Kind message) {
  return outbound.send_blocking(core::encode_file_msg(FileMsg{std::move(message)})).has_value();
}

// If no row has this id, the change is skipped without error.
template <typename Change>
void update_row(TransferState& state, const std::string& transfer_id, Change change) {
  std::lock_guard lock(state.mutex);
  if (TransferRecord* row = find_transfer_row(state.rows, transfer_id)) change(*row);
}

// Streams the file after its offer went out; the failure reason, or none when every chunk
// was sent.
std::optional<std::string> send_chunks(const std::filesystem::path& path,
                                       const std::string& transfer_id, std::uint64_t size,
                                       TransferState& state, FileQueue::Sender& outbound,
                                       std::vector<std::uint8_t>& buffer) {
  auto file = LocalFile::open_for_reading(path);
  if (!file) return "open: " + file.error();
  // seq counts chunks from 0. total counts the bytes actually read, which can differ from the size
  // reported by stat.
  std::uint32_t seq = 0;
  std::uint64_t total = 0;
  for (;;) {
    auto got = read_chunk(*file, buffer);
    if (!got) return "read: " + got.error();
    // End of file means success. An empty file sends no chunks and never passes through the
    // streaming status.
    if (*got == 0) return std::nullopt;
    // The status moves to streaming only once, on the first non-empty chunk.
    if (seq == 0) {
      update_row(state, transfer_id, [](auto& row) { row.status = TransferStatus::streaming(); });
    }
    // The chunk is copied out because the buffer is overwritten by the next read.
    std::vector<std::uint8_t> data(buffer.begin(),
                                   buffer.begin() + static_cast<std::ptrdiff_t>(*got));
    if (!send(outbound, FileMsg::Chunk{transfer_id, seq, std::move(data)})) {
      push_diag_line(state, "channel4: FAIL chunk send closed id=" + transfer_id +
                                " seq=" + std::to_string(seq));
      return "connection closed before the file finished uploading";
    }
    ++seq;
    total += *got;
    // The count is clamped to the stat size so progress never passes 100% if the file grew. For
    // example, with size 100 and 120 bytes read, bytes_done stays at 100.
    update_row(state, transfer_id,
               [done = std::min(total, size)](auto& row) { row.bytes_done = done; });
  }
}

}  // namespace

// A failure before the row is inserted can only be reported as a notice, since no row exists yet
// to mark as failed.
void upload_sender_worker(std::filesystem::path path, std::string transfer_id,
                          std::shared_ptr<TransferState> state, FileQueue::Sender outbound,
                          UploadSlot slot) {
  const std::string file_name = text::utf8_lossy(path.filename().native());
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    push_notice(*state, "upload " + file_name + ": " + os_error_text(errno));
    return;
  }
  // This size comes from stat before hashing and is the one sent in the offer, even if the file
  // changes afterwards.
  const auto size = static_cast<std::uint64_t>(info.st_size);

  std::vector<std::uint8_t> buffer(kTransferChunkBytes);
  auto sha256 = hash_file(path, buffer);
  if (!sha256) {
    push_notice(*state, "upload " + file_name + ": sha256: " + sha256.error());
    return;
  }
  {
    // The row is inserted and hand_to_row is called under the same lock. Putting the row at
    // begin() lists the newest transfer first.
    std::lock_guard lock(state->mutex);
    state->rows.insert(
        state->rows.begin(),
        TransferRecord{transfer_id, file_name, *sha256, path, TransferStatus::queued(),
                       std::chrono::steady_clock::now(), size, 0, TransferDirection::Upload});
    slot.hand_to_row();
  }

  // If the offer fails, the row is marked failed and no Complete message is sent.
  if (!send(outbound, FileMsg::OfferUpload{transfer_id, file_name, size, *sha256})) {
    push_diag_line(*state, "channel4: FAIL offer send closed id=" + transfer_id);
    fail_transfer(*state, transfer_id, "offer send failed (connection closed)");
    return;
  }
  push_diag_line(*state, "channel4: PASS offer-upload sent id=" + transfer_id +
                             " size=" + std::to_string(size));

  // On a mid-stream failure, the row is marked failed and a failed Complete is still attempted.
  // Its result is ignored because the queue may already be closed.
  if (auto failure = send_chunks(path, transfer_id, size, *state, outbound, buffer)) {
    fail_transfer(*state, transfer_id, *failure);
    (void)send(outbound, FileMsg::Complete{transfer_id, false, *failure});
    return;
  }
  (void)send(outbound, FileMsg::Complete{transfer_id, true, std::nullopt});
  push_diag_line(*state, "channel4: PASS complete sent id=" + transfer_id);
  // bytes_done is set to the stat size even if fewer bytes were read because the file shrank.
  update_row(*state, transfer_id, [size](auto& row) {
    row.bytes_done = size;
    row.status = TransferStatus::done();
  });
}

// std::thread throws system_error when no thread can be started. That error comes back as text,
// and nothing of the upload has happened at that point.
std::optional<std::string> start_upload_sender(const TransferContext& context,
                                               const std::filesystem::path& path,
                                               const std::string& transfer_id, UploadSlot slot) {
  try {
    std::thread(upload_sender_worker, path, transfer_id, context.state, context.outbound,
                std::move(slot))
        .detach();
  } catch (const std::system_error& refused) {
    return "could not start: " + refused.code().message();
  }
  return std::nullopt;
}

// A transfer id is drawn only after the candidate passes check_upload_candidate, which also
// supplies the slot.
void start_upload(const TransferContext& context, const std::filesystem::path& path) {
  auto accepted = check_upload_candidate(context.state, context.abilities.file_upload, path);
  if (!accepted) {
    push_notice(*context.state, accepted.error().display());
    return;
  }
  if (auto refused =
          start_upload_sender(context, path, next_transfer_id(), std::move(accepted->slot))) {
    // Say so rather than pretend the upload started.
    push_notice(*context.state,
                "upload " + text::utf8_lossy(path.filename().native()) + ": " + *refused);
  }
}

}  // namespace hollesmirn::native
