#include "native/transfer/upload_pacing.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace hollesmirn::native {
namespace {

using Clock = UploadPacer::Clock;

constexpr auto kLongestWait = std::chrono::milliseconds(100);

// The sessions' pacings, by their transfer table. An entry's table outlives its pacing: every
// holder of the pacing is an upload thread, which holds the table too, so an address is not
// reused while its pacing lives.
class PacingsBySession {
 public:
  std::shared_ptr<UploadPacing> find(const TransferState& state, bool make) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [](const Entry& entry) { return entry.second.expired(); });
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&state](const Entry& entry) { return entry.first == &state; });
    if (found != entries_.end()) return found->second.lock();
    if (!make) return nullptr;
    auto made = std::make_shared<UploadPacing>();
    entries_.emplace_back(&state, made);
    return made;
  }

 private:
  using Entry = std::pair<const TransferState*, std::weak_ptr<UploadPacing>>;
  std::mutex mutex_;
  std::vector<Entry> entries_;
};

PacingsBySession& pacings() {
  static PacingsBySession registry;
  return registry;
}

}  // namespace

std::shared_ptr<UploadPacing> UploadPacing::of(const TransferState& state) {
  return pacings().find(state, true);
}

bool UploadPacing::wait_for_room(std::uint64_t bytes, const std::function<bool()>& stopped) {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      const Clock::time_point now = Clock::now();
      if (pacer_.may_send(bytes, now)) return true;
      changed_.wait_until(lock, std::min(pacer_.stall_deadline(), now + kLongestWait));
      if (pacer_.may_send(bytes, Clock::now())) return true;
    }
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
  if (auto pacing = pacings().find(state, false)) pacing->acked(transfer_id, seq);
}

}  // namespace hollesmirn::native
