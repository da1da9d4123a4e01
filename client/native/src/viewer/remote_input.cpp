/*
 * Sends an event without waiting and counts any drop in dropped_inputs when stats are present.
 */
#include "viewer/remote_input.hpp"

#include <utility>

namespace hollesmirn::native {

bool RemoteInput::send(core::RfbInputEvent event) {
  if (session_.input_tx.try_send(std::move(event))) return true;
  if (session_.stats) session_.stats->dropped_inputs.fetch_add(1, std::memory_order_relaxed);
  return false;
}

}  // namespace hollesmirn::native
