/*
 * UploadPacing wraps one UploadPacer with its own mutex and a condition variable, so upload
 * threads and the file channel task can call it concurrently. The state keeps only a weak
 * reference to it, so the pacing lives while some upload holds it, and a fresh one is made once
 * all have let go. Acks and forgets wake the senders waiting for room.
 */
#include "native/transfer/upload_pacing.hpp"

#include <algorithm>

namespace hollesmirn::native {
namespace {

using Clock = UploadPacer::Clock;

// Caps each wait, so `stopped()` is asked at least this often.
constexpr auto kLongestWait = std::chrono::milliseconds(100);

}  // namespace

std::shared_ptr<UploadPacing> UploadPacing::of(TransferState& state) {
  std::lock_guard lock(state.pacing_mutex);
  // Reuses the running pacing while any holder remains.
  if (auto running = state.upload_pacing.lock()) return running;
  auto made = std::make_shared<UploadPacing>();
  state.upload_pacing = made;
  return made;
}

bool UploadPacing::wait_for_room(std::uint64_t bytes, const std::function<bool()>& stopped) {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      const Clock::time_point now = Clock::now();
      if (pacer_.may_send(bytes, now)) return true;
      // Wakes at the stall deadline or after 100 ms, whichever comes first. At the stall deadline
      // may_send turns pacing off, and a spurious wake only rechecks.
      changed_.wait_until(lock, std::min(pacer_.stall_deadline(), now + kLongestWait));
      if (pacer_.may_send(bytes, Clock::now())) return true;
    }
    // Asked with the pacing's lock released, so it may take the state's mutex without holding this
    // one.
    if (stopped()) return false;
  }
}

std::size_t UploadPacing::chunk_bytes(std::size_t largest, double wire_per_file_byte) {
  std::lock_guard lock(mutex_);
  return pacer_.chunk_bytes(largest, wire_per_file_byte);
}

void UploadPacing::sent(std::string_view transfer_id, std::uint32_t seq, std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  pacer_.sent(transfer_id, seq, bytes, Clock::now());
}

void UploadPacing::acked(std::string_view transfer_id, std::uint32_t seq) {
  {
    std::lock_guard lock(mutex_);
    pacer_.acked(transfer_id, seq, Clock::now());
  }
  changed_.notify_all();
}

void UploadPacing::forget(std::string_view transfer_id) {
  {
    std::lock_guard lock(mutex_);
    pacer_.forget(transfer_id);
  }
  changed_.notify_all();
}

void note_upload_ack(const TransferState& state, std::string_view transfer_id, std::uint32_t seq) {
  std::shared_ptr<UploadPacing> pacing;
  {
    std::lock_guard lock(state.pacing_mutex);
    // The pointer is copied under pacing_mutex and acked is called after it is released, so the
    // two locks are never held together here.
    pacing = state.upload_pacing.lock();
  }
  if (pacing) pacing->acked(transfer_id, seq);
}

}  // namespace hollesmirn::native
