#pragma once
// The session's receiver on the file channel: answers the server's download offers, writes
// each download chunk to the downloads folder and then acknowledges it, checks each finished
// download's SHA-256 before it takes its name, and records the server's answers to uploads in
// the transfer table.

#include <asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/wire/abilities.hpp"
#include "native/transfer/transfer_context.hpp"
#include "native/transfer/transfer_state.hpp"

namespace hollesmirn::native {

// A hostile server must not make us hold unbounded downloads at once.
inline constexpr std::size_t kMaxPendingDownloads = 8;
inline constexpr std::uint64_t kMaxPendingDownloadBytes = 2 * kTransferSizeCap;

// The start of the reason in the Complete {success false} that tells the workspace a download
// could not be kept here, followed by why ("write destination failed: No space left on
// device"); the chunk that could not be written is not acknowledged.
inline constexpr std::string_view kSaveFailedReason = "save-failed: ";

// Ends when the inbound queue is closed and drained. The replies go on their own queue, not
// the one upload chunks wait on, so they never queue behind an upload; each is sent, waiting
// for room when it must, before the next inbound message is read.
asio::awaitable<void> file_channel_task(std::shared_ptr<TransferState> state,
                                        core::session::ByteQueue::Sender replies,
                                        core::wire::Abilities abilities,
                                        core::session::ByteQueue::Receiver inbound);

}  // namespace hollesmirn::native
