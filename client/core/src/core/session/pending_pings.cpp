/*
 * Stores ping send times by number in an ordered map, capped at kCapacity entries.
 */
#include "core/session/pending_pings.hpp"

namespace hollesmirn::core::session {

void PendingPings::record(std::uint64_t n, Clock::time_point sent) {
  sent_[n] = sent;
  // begin() holds the lowest number. Recording a number that is already stored overwrites it
  // without growing the map.
  if (sent_.size() > kCapacity) sent_.erase(sent_.begin());
}

std::optional<PendingPings::Clock::time_point> PendingPings::take(std::uint64_t n) {
  auto it = sent_.find(n);
  if (it == sent_.end()) return std::nullopt;
  const auto sent = it->second;
  sent_.erase(it);
  return sent;
}

}  // namespace hollesmirn::core::session
