#pragma once
// What every upload entry point is given: the session's transfer table, a sender of the
// file channel's outbound queue and the session's abilities. The session start-up puts one
// into the session's transfer slot when a file ability is granted.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/platform/queue.hpp"
#include "core/wire/abilities.hpp"
#include "native/transfer/transfer_state.hpp"

namespace hollesmirn::native {

// The file channel's queues carry one encoded file message (JSON text) per entry.
using FileQueue = platform::Queue<std::vector<std::uint8_t>>;

struct TransferContext {
  std::shared_ptr<TransferState> state;
  FileQueue::Sender outbound;
  core::Abilities abilities;
};

}  // namespace hollesmirn::native
