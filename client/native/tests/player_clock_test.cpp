// The estimate of what the player has not played yet: real time, and no credit for the
// time it had nothing to play.

#include <gtest/gtest.h>

#include "native/audio/pcm_backlog.hpp"
#include "native/audio/player_clock.hpp"

namespace hollesmirn::native {
namespace {

using namespace std::chrono_literals;

TEST(PlayerClock, PlaysInRealTimeAndOnlyWhatItWasGiven) {
  const auto start = PlayerClock::Clock::now();
  PlayerClock clock;
  clock.wrote(pcm_bytes(20ms), start);
  EXPECT_EQ(clock.unplayed(start), pcm_bytes(20ms));
  EXPECT_EQ(clock.unplayed(start + 10ms), pcm_bytes(10ms));
  EXPECT_EQ(clock.unplayed(start + 10ms + 500us), pcm_bytes(10ms) - 48);
  EXPECT_EQ(clock.unplayed(start + 30ms), 0U) << "it ran dry";
  // Sound after a gap starts from nothing played: the idle time is no credit.
  clock.wrote(pcm_bytes(20ms), start + 100ms);
  EXPECT_EQ(clock.unplayed(start + 100ms), pcm_bytes(20ms));
  EXPECT_EQ(clock.unplayed(start + 115ms), pcm_bytes(5ms));
}

}  // namespace
}  // namespace hollesmirn::native
