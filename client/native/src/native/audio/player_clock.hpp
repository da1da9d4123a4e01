#pragma once
// How much of the sound written to the player it has not played yet, as far as we can tell
// from outside: it plays 48000 samples a second once it has them, and has nothing to play
// once it has played all it was given. What it has read from its pipe into its sound server
// is out of sight otherwise, and after a stall a player takes in all it is offered.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace hollesmirn::native {

class PlayerClock {
 public:
  using Clock = std::chrono::steady_clock;

  void wrote(std::size_t bytes, Clock::time_point now);
  // Bytes written and, by the clock, not played yet.
  [[nodiscard]] std::size_t unplayed(Clock::time_point now);

 private:
  void advance(Clock::time_point now);

  std::uint64_t written_ = 0;
  std::uint64_t played_ = 0;
  std::uint64_t played_remainder_ = 0;  // of a byte, in thousandths
  std::optional<Clock::time_point> last_;
};

}  // namespace hollesmirn::native
