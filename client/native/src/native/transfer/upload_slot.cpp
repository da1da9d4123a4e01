/*
 * Keeps uploads that have passed the limit but have no row yet counted in the state's
 * starting_uploads, changed only under the state's mutex. take checks the live count and raises
 * starting_uploads in one hold of the lock; hand_to_row lowers it once the row takes over, and
 * give_back, reached from the destructor and move assignment, lowers it for a place still held.
 */
#include "native/transfer/upload_slot.hpp"

#include <mutex>
#include <utility>

namespace hollesmirn::native {

Expected<UploadSlot, std::uint64_t> UploadSlot::take(std::shared_ptr<TransferState> state,
                                                     std::uint64_t limit) {
  std::lock_guard lock(state->mutex);
  const std::uint64_t live = count_live_transfers(*state);
  // With a limit of 3 and three live, this fails carrying 3; a limit of 0 always fails.
  if (live >= limit) return unexpected(live);
  ++state->starting_uploads;
  return UploadSlot(std::move(state));
}

UploadSlot& UploadSlot::operator=(UploadSlot&& other) noexcept {
  if (this != &other) {
    give_back();
    state_ = std::move(other.state_);
  }
  return *this;
}

UploadSlot::~UploadSlot() { give_back(); }

void UploadSlot::hand_to_row() {
  if (!state_) return;
  // No lock is taken here, because the caller already holds the state's mutex.
  --state_->starting_uploads;
  state_.reset();
}

void UploadSlot::give_back() {
  if (!state_) return;
  // Kept alive here: this may be the last share, and its mutex is held below.
  const std::shared_ptr<TransferState> state = std::move(state_);
  std::lock_guard lock(state->mutex);
  --state->starting_uploads;
}

}  // namespace hollesmirn::native
