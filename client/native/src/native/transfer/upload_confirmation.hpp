#pragma once
// When an upload reads as sent: only once the workspace has it. The sender records what it
// hands to the outbound queue, the file channel task what the workspace answers; whichever
// comes last turns the row from finishing to done and adds the notice "uploaded {name}".
// Confirmed means: the sender's Complete went out and the workspace acknowledged every chunk
// (an empty file: accepted the offer), or, once this workspace has been seen to answer a
// Complete with a verdict of its own, its success verdict for this upload.
//
// Each call takes the state's mutex itself; a row that is failed or gone is left alone.

#include <cstdint>
#include <string_view>

#include "native/transfer/transfer_state.hpp"

namespace hollesmirn::native {

// The failure reason of an upload still finishing when its link ended.
inline constexpr std::string_view kNeverConfirmedReason = "never-confirmed";

// The sender is about to queue chunk `seq` (an ack for it can only come after this).
void record_chunk_sent(TransferState& state, std::string_view transfer_id, std::uint32_t seq);
// The sender queued its successful Complete: the row is done if the workspace already
// confirmed everything, else finishing.
void record_complete_sent(TransferState& state, std::string_view transfer_id);

// The workspace's Accept of the offer: a queued row starts streaming.
void record_upload_accept(TransferState& state, std::string_view transfer_id);
// The workspace's Ack of chunk `seq` and, the stream being ordered, of every earlier one. An
// ack for a chunk not sent is ignored.
void record_upload_ack(TransferState& state, std::string_view transfer_id, std::uint32_t seq);
// The workspace's own successful Complete for an upload row.
void record_upload_verdict_success(TransferState& state, std::string_view transfer_id);

}  // namespace hollesmirn::native
