#pragma once
// Every task that touches one session's transport runs on that session's strand
// (asio::ssl::stream is not thread-safe): make one strand per session and spawn each such
// task on it.
//
//   auto strand = make_session_strand(runtime->executor());
//   spawn(strand, rfb_uplink(...), "rfb uplink");
//
// The platform primitives (Queue, DuplexPipe, AsyncMutex, TaskLatch) resume a waiter on the
// executor it waited from, so a task started on the strand stays on it across their waits,
// whichever thread completes them.

#include <asio/any_io_executor.hpp>
#include <asio/strand.hpp>

namespace hollesmirn::core::platform {

using SessionStrand = asio::strand<asio::any_io_executor>;

[[nodiscard]] inline SessionStrand make_session_strand(const asio::any_io_executor& executor) {
  return asio::make_strand(executor);
}

}  // namespace hollesmirn::core::platform
