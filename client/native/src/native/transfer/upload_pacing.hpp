#pragma once
// One session's upload pacer (UploadPacer), shared by its upload threads, since their chunks
// share one link, and fed by the file channel task with the server's chunk acknowledgements.
// Each sender waits here for room before a chunk; a server that never acknowledges leaves
// them sending as fast as the outbound queue takes the chunks.
//
//   auto pacing = UploadPacing::of(*state);           // held for the upload's length
//   if (!pacing->wait_for_room(bytes, stopped)) ...   // `stopped()` ended the wait
//   pacing->sent(id, seq, bytes);  then the blocking send

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "native/transfer/transfer_state.hpp"
#include "native/transfer/upload_pacer.hpp"

namespace hollesmirn::native {

class UploadPacing {
 public:
  // The pacing of the session that owns `state`: made for the first upload thread that asks,
  // shared with every other while any of them holds it.
  [[nodiscard]] static std::shared_ptr<UploadPacing> of(TransferState& state);

  // Waits until a chunk of `bytes` may go (true), or until `stopped()`, asked at least every
  // 100 ms without the pacing's lock, says to give up (false).
  [[nodiscard]] bool wait_for_room(std::uint64_t bytes, const std::function<bool()>& stopped);
  // UploadPacer::chunk_bytes, now.
  [[nodiscard]] std::size_t chunk_bytes(std::size_t largest, double wire_per_file_byte);
  void sent(std::string_view transfer_id, std::uint32_t seq, std::uint64_t bytes);
  void acked(std::string_view transfer_id, std::uint32_t seq);
  // The transfer will get no more acks.
  void forget(std::string_view transfer_id);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  UploadPacer pacer_;
};

// Hands the server's Ack to the pacing of that session's uploads, when one is running.
// Called without the state's lock.
void note_upload_ack(const TransferState& state, std::string_view transfer_id, std::uint32_t seq);

}  // namespace hollesmirn::native
