#pragma once
// Uploads: each accepted file gets its own thread that hashes it (SHA-256), offers it and
// sends it in 64 KiB chunks on the file channel's outbound queue. While the server
// acknowledges chunks, the session's upload pacing (UploadPacing) holds each chunk until the
// link has room for it, and on a slow link makes the chunks smaller; otherwise the outbound
// queue's blocking send is the only flow control. The server's answers are read by the file channel
// task, and a Reject or failed Complete it records stops the sender before its next chunk.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "native/transfer/transfer_context.hpp"
#include "native/transfer/transfer_state.hpp"
#include "native/transfer/upload_slot.hpp"

namespace hollesmirn::native {

// The reason a sender fails with when what it sent differs, in length or digest, from what it
// offered: the file was changed, cut short or grown meanwhile.
inline constexpr std::string_view kFileChangedWhileSent = "file-changed";

// Runs the guard; a refusal becomes a notice, an accepted file starts a detached sender
// thread. Returns at once; callable from any thread.
void start_upload(const TransferContext& context, const std::filesystem::path& path);

// Starts the detached sender thread for a file that passed the guard, handing it the file's
// live place; the failure text ("could not start: …") when the system refuses a thread, the
// place then given back.
[[nodiscard]] std::optional<std::string> start_upload_sender(const TransferContext& context,
                                                             const std::filesystem::path& path,
                                                             const std::string& transfer_id,
                                                             UploadSlot slot);

// The body of one upload thread: offer, chunks, complete (success only when the bytes sent
// are the offered size and digest). Blocks until the file is sent or the server ends it. The
// slot's place passes to the row once it is inserted, or goes back if the file cannot be hashed.
void upload_sender_worker(std::filesystem::path path, std::string transfer_id,
                          std::shared_ptr<TransferState> state,
                          core::session::ByteQueue::Sender outbound, UploadSlot slot = {});

}  // namespace hollesmirn::native
