#include "native/transfer/upload_sender.hpp"

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/text/utf8.hpp"
#include "core/wire/file_msg.hpp"
#include "native/transfer/local_file.hpp"
#include "native/transfer/sha256.hpp"
#include "native/transfer/upload_confirmation.hpp"
#include "native/transfer/upload_guard.hpp"
#include "native/transfer/upload_pacing.hpp"

namespace hollesmirn::native {
namespace {

using core::wire::FileMsg;

// Fills `buffer` as far as the file allows, so every chunk but the last is full.
Expected<std::size_t, std::string> read_chunk(LocalFile& file, std::span<std::uint8_t> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    auto got = file.read_some(buffer.subspan(filled));
    if (!got) return unexpected(std::move(got.error()));
    if (*got == 0) break;
    filled += *got;
  }
  return filled;
}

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

bool send(core::session::ByteQueue::Sender& outbound, FileMsg::Kind message) {
  return outbound.send_blocking(core::wire::encode_file_msg(FileMsg{std::move(message)}))
      .has_value();
}

template <typename Change>
void update_row(TransferState& state, const std::string& transfer_id, Change change) {
  std::lock_guard lock(state.mutex);
  if (TransferRecord* row = find_transfer_row(state.rows, transfer_id)) change(*row);
}

// The server answered the upload with a Reject or a failed Complete: nothing more is sent.
bool ended_by_server(TransferState& state, const std::string& transfer_id) {
  std::lock_guard lock(state.mutex);
  const TransferRecord* row = find_transfer_row(state.rows, transfer_id);
  return row && row->status.kind == TransferStatus::Kind::Failed;
}

// Sends one chunk once the session's pacing has room for it; its encoded length, or nothing
// when the queue is closed or the server ended the transfer meanwhile (the caller tells which).
std::optional<std::size_t> send_paced(core::session::ByteQueue::Sender& outbound,
                                      UploadPacing& pacing, TransferState& state,
                                      FileMsg::Chunk chunk) {
  const std::string transfer_id = chunk.transfer_id;
  const std::uint32_t seq = chunk.seq;
  std::vector<std::uint8_t> encoded = core::wire::encode_file_msg(FileMsg{std::move(chunk)});
  const auto stopped = [&] { return outbound.is_closed() || ended_by_server(state, transfer_id); };
  if (!pacing.wait_for_room(encoded.size(), stopped)) return std::nullopt;
  const std::size_t length = encoded.size();
  // Counted before it is queued, so an ack cannot come before its chunk is known.
  pacing.sent(transfer_id, seq, length);
  record_chunk_sent(state, transfer_id, seq);
  if (!outbound.send_blocking(std::move(encoded))) return std::nullopt;
  return length;
}

// How the send pass ended.
struct SendOutcome {
  enum class Kind { Sent, Failed, EndedByServer };
  Kind kind = Kind::Sent;
  std::string reason;  // Failed only
};

// Streams the file after its offer went out, at most the offered size, hashing what it sends:
// the hash pass and this one read the file at different times, and the server must not be
// told a changed file arrived whole.
SendOutcome send_chunks(const std::filesystem::path& path, const std::string& transfer_id,
                        std::uint64_t size, const std::string& sha256, TransferState& state,
                        core::session::ByteQueue::Sender& outbound, UploadPacing& pacing,
                        std::vector<std::uint8_t>& buffer) {
  using Kind = SendOutcome::Kind;
  auto file = LocalFile::open_for_reading(path);
  if (!file) return {Kind::Failed, "open: " + file.error()};
  Sha256 sent_digest;
  std::uint32_t seq = 0;
  std::uint64_t total = 0;
  double wire_per_file_byte = 4;  // random bytes' JSON, until a chunk tells
  for (;;) {
    if (ended_by_server(state, transfer_id)) return {Kind::EndedByServer, {}};
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(
        pacing.chunk_bytes(buffer.size(), wire_per_file_byte), size - total));
    auto got = read_chunk(*file, std::span(buffer).first(wanted));
    if (!got) return {Kind::Failed, "read: " + got.error()};
    if (*got == 0) break;
    if (seq == 0) {
      update_row(state, transfer_id, [](auto& row) {
        if (row.status.kind != TransferStatus::Kind::Failed) {
          row.status = TransferStatus::streaming();
        }
      });
    }
    const auto sent = std::span(buffer).first(*got);
    sent_digest.update(sent);
    const auto encoded = send_paced(outbound, pacing, state,
                                    FileMsg::Chunk{transfer_id, seq, {sent.begin(), sent.end()}});
    if (!encoded) {
      if (!outbound.is_closed()) return {Kind::EndedByServer, {}};
      push_diag_line(state, "channel4: FAIL chunk send closed id=" + transfer_id +
                                " seq=" + std::to_string(seq));
      return {Kind::Failed, "connection closed before the file finished uploading"};
    }
    ++seq;
    total += *got;
    wire_per_file_byte = static_cast<double>(*encoded) / static_cast<double>(*got);
    update_row(state, transfer_id, [total](auto& row) {
      if (row.status.is_live()) row.bytes_done = total;
    });
  }
  // One byte more than offered means the file grew since it was hashed.
  std::uint8_t beyond = 0;
  auto more = file->read_some(std::span(&beyond, 1));
  if (total != size || (more && *more != 0) || hex_digest(sent_digest.finish()) != sha256) {
    return {Kind::Failed, std::string(kFileChangedWhileSent)};
  }
  return {Kind::Sent, {}};
}

}  // namespace

void upload_sender_worker(std::filesystem::path path, std::string transfer_id,
                          std::shared_ptr<TransferState> state,
                          core::session::ByteQueue::Sender outbound, UploadSlot slot) {
  pthread_setname_np(pthread_self(), "upload-sender");
  // Runs last in the body, before `outbound` goes: whoever waits for the queue's end (a test
  // about to exit) then finds none of this thread's OpenSSL state left.
  struct ReleaseHashState {
    ~ReleaseHashState() { release_thread_hash_state(); }
  } release_hash_state;
  const std::string file_name = text::utf8_lossy(path.filename().native());
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    push_notice(*state, "upload " + file_name + ": " + os_error_text(errno));
    return;
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);

  std::vector<std::uint8_t> buffer(kTransferChunkBytes);
  auto sha256 = hash_file(path, buffer);
  if (!sha256) {
    push_notice(*state, "upload " + file_name + ": sha256: " + sha256.error());
    return;
  }
  {
    std::lock_guard lock(state->mutex);
    insert_transfer_row(*state, TransferRecord{transfer_id,
                                               file_name,
                                               *sha256,
                                               path,
                                               TransferStatus::queued(),
                                               std::chrono::steady_clock::now(),
                                               size,
                                               0,
                                               TransferDirection::Upload,
                                               {}});
    slot.hand_to_row();
  }

  if (!send(outbound, FileMsg::OfferUpload{transfer_id, file_name, size, *sha256})) {
    push_diag_line(*state, "channel4: FAIL offer send closed id=" + transfer_id);
    fail_transfer(*state, transfer_id, "offer send failed (connection closed)");
    return;
  }
  push_diag_line(*state, "channel4: PASS offer-upload sent id=" + transfer_id +
                             " size=" + std::to_string(size));

  const std::shared_ptr<UploadPacing> pacing = UploadPacing::of(*state);
  const SendOutcome outcome =
      send_chunks(path, transfer_id, size, *sha256, *state, outbound, *pacing, buffer);
  switch (outcome.kind) {
    case SendOutcome::Kind::EndedByServer:
      pacing->forget(transfer_id);
      push_diag_line(*state, "channel4: FAIL upload stopped by server id=" + transfer_id);
      return;
    case SendOutcome::Kind::Failed:
      pacing->forget(transfer_id);
      fail_transfer(*state, transfer_id, outcome.reason);
      (void)send(outbound, FileMsg::Complete{transfer_id, false, outcome.reason});
      return;
    case SendOutcome::Kind::Sent:
      break;
  }
  (void)send(outbound, FileMsg::Complete{transfer_id, true, std::nullopt});
  push_diag_line(*state, "channel4: PASS complete sent id=" + transfer_id);
  // Sent is not arrived: the row reads as done once the workspace confirms it (a Reject that
  // came meanwhile keeps it failed).
  record_complete_sent(*state, transfer_id);
}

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
