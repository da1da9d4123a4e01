#pragma once
// What every upload entry point is given: the session's transfer table, a sender of the
// file channel's outbound queue and the session's abilities. The session start-up puts one
// into the session's transfer slot when a file ability is granted.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/platform/task_latch.hpp"
#include "core/session/byte_queue.hpp"
#include "core/wire/abilities.hpp"
#include "native/transfer/transfer_state.hpp"

namespace hollesmirn::native {

struct TransferContext {
  std::shared_ptr<TransferState> state;
  // The file channel's queue: one encoded file message (JSON text) per entry.
  core::session::ByteQueue::Sender outbound;
  core::wire::Abilities abilities;
  // Set once the session's file channel task has ended, every answer it was given handled.
  core::platform::TaskLatch channel_done{};
};

}  // namespace hollesmirn::native
