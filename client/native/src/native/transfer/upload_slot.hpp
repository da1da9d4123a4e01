#pragma once
// A place among a session's live transfers, taken by the upload guard for a file it accepts
// and held by that upload until its row exists (the row counts from then on) or it gives up.
// The place is taken in the same hold of the lock as the count, so files picked together,
// whose rows appear only after each has been hashed, cannot all pass the limit.

#include <cstdint>
#include <memory>

#include "base/util/expected.hpp"
#include "native/transfer/transfer_state.hpp"

namespace hollesmirn::native {

class UploadSlot {
 public:
  UploadSlot() = default;  // holds no place
  // A place when fewer than `limit` transfers are live, else the number that are.
  [[nodiscard]] static Expected<UploadSlot, std::uint64_t> take(
      std::shared_ptr<TransferState> state, std::uint64_t limit);

  UploadSlot(UploadSlot&& other) noexcept = default;
  UploadSlot& operator=(UploadSlot&& other) noexcept;
  UploadSlot(const UploadSlot&) = delete;
  UploadSlot& operator=(const UploadSlot&) = delete;
  // Gives the place back if it is still held.
  ~UploadSlot();

  // The upload's row has just been inserted and counts in the place's stead. The caller
  // holds the state's mutex.
  void hand_to_row();
  [[nodiscard]] bool held() const { return state_ != nullptr; }

 private:
  explicit UploadSlot(std::shared_ptr<TransferState> state) : state_(std::move(state)) {}
  void give_back();

  std::shared_ptr<TransferState> state_;
};

}  // namespace hollesmirn::native
