#pragma once
// Keep-alive pings waiting for their Pong: ping number -> when it was recorded. At most 32
// are kept; recording a 33rd forgets the oldest number.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>

namespace hollesmirn::core::session {

class PendingPings {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kCapacity = 32;

  void record(std::uint64_t n, Clock::time_point sent);
  // Removes and returns the entry of `n`, if there is one.
  [[nodiscard]] std::optional<Clock::time_point> take(std::uint64_t n);
  [[nodiscard]] std::size_t size() const { return sent_.size(); }
  [[nodiscard]] bool contains(std::uint64_t n) const { return sent_.count(n) != 0; }

 private:
  std::map<std::uint64_t, Clock::time_point> sent_;
};

}  // namespace hollesmirn::core::session
