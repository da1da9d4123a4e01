/*
 * A refused send counts toward dropped_inputs when stats exist, and returns false.
 */
#include "native/viewer/remote_input.hpp"

#include <utility>

namespace hollesmirn::native {

bool RemoteInput::send(core::rfb::RfbInputEvent event) {
  if (input_.try_send(std::move(event))) return true;
  if (stats_ != nullptr) stats_->dropped_inputs.fetch_add(1, std::memory_order_relaxed);
  return false;
}

}  // namespace hollesmirn::native
