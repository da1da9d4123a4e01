/*
 * Estimates the player's unplayed sound from elapsed time: the bytes written, minus what the
 * playback rate could have played since, never below zero.
 */
#include "native/audio/player_clock.hpp"

#include <algorithm>

#include "native/audio/pcm_backlog.hpp"

namespace hollesmirn::native {

void PlayerClock::wrote(std::size_t bytes, Clock::time_point now) {
  advance(now);
  written_ += bytes;
}

std::size_t PlayerClock::unplayed(Clock::time_point now) {
  advance(now);
  return static_cast<std::size_t>(written_ - played_);
}

void PlayerClock::advance(Clock::time_point now) {
  if (last_ && now > *last_) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(now - *last_).count();
    // Microseconds times bytes per millisecond give thousandths of a byte. The remainder carries
    // over so that short steps lose nothing, and it is cleared once the player has run dry.
    const std::uint64_t thousandths =
        static_cast<std::uint64_t>(elapsed) * kPcmBytesPerMillisecond + played_remainder_;
    played_ = std::min(written_, played_ + thousandths / 1000);
    played_remainder_ = played_ == written_ ? 0 : thousandths % 1000;
  }
  if (!last_ || now > *last_) last_ = now;
}

}  // namespace hollesmirn::native
