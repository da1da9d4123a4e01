// The sound waiting for the player: written in whole samples, oldest first, and cut back to a
// short delay after a burst or a stall.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "native/audio/pcm_backlog.hpp"

namespace hollesmirn::native {
namespace {

using namespace std::chrono_literals;

// `count` frames of 20 ms, frame i holding the byte value i throughout.
PcmBacklog frames_of_20ms(int count) {
  PcmBacklog backlog;
  for (int i = 0; i < count; ++i) {
    backlog.append(std::vector<std::uint8_t>(pcm_bytes(20ms), static_cast<std::uint8_t>(i)));
  }
  return backlog;
}

TEST(PcmBacklog, HandsOutWholeSamplesOldestFirst) {
  PcmBacklog backlog = frames_of_20ms(2);
  EXPECT_EQ(backlog.next(1).size(), 0U) << "less than a sample";
  EXPECT_EQ(backlog.next(7).size(), 6U);
  EXPECT_EQ(backlog.next(100000).size(), pcm_bytes(20ms)) << "one frame at a time";
  backlog.consume(pcm_bytes(20ms) - 2);
  const auto last_of_first = backlog.next(100);
  ASSERT_EQ(last_of_first.size(), 2U);
  EXPECT_EQ(last_of_first[0], 0);
  backlog.consume(4);
  EXPECT_EQ(backlog.next(2)[0], 1);
  EXPECT_EQ(backlog.bytes(), pcm_bytes(20ms) - 2);
}

TEST(PcmBacklog, DropsTheOldestDownToTheTargetPastTheBound) {
  const auto now = PcmBacklog::Clock::now();
  const struct {
    const char* name;
    int frames;                           // of 20 ms waiting here
    std::chrono::milliseconds in_player;  // given to the player, not played
    std::size_t kept;
    std::uint64_t cut;
  } cases[] = {
      {"at the bound", 7, 10ms, pcm_bytes(140ms), 0},
      {"past the bound", 8, 0ms, pcm_bytes(40ms), 6},
      {"past the bound with the player's share", 7, 30ms, pcm_bytes(10ms), 7},
      {"a stall's worth in one go", 13, 0ms, pcm_bytes(40ms), 11},
      {"the player's share alone over the target", 8, 50ms, 0, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PcmBacklog backlog = frames_of_20ms(c.frames);
    EXPECT_EQ(backlog.bound_delay(pcm_bytes(c.in_player), now), c.cut);
    EXPECT_EQ(backlog.bytes(), c.kept);
    if (c.kept > 0) {
      // What stays is the newest sound, starting on a sample.
      const int oldest_kept = c.frames - 1 - static_cast<int>((c.kept - 1) / pcm_bytes(20ms));
      EXPECT_EQ(backlog.next(2)[0], oldest_kept);
    }
  }
}

TEST(PcmBacklog, ADelayBelowTheBoundGoesOnceItHasLasted) {
  const auto start = PcmBacklog::Clock::now();
  PcmBacklog backlog = frames_of_20ms(5);  // 100 ms: above the steady mark
  EXPECT_EQ(backlog.bound_delay(0, start), 0U);
  EXPECT_EQ(backlog.bound_delay(0, start + kSteadyWindow - 1ms), 0U);
  EXPECT_EQ(backlog.bound_delay(0, start + kSteadyWindow), 3U);
  EXPECT_EQ(backlog.bytes(), pcm_bytes(kAudioBacklogTarget));

  // A moment below the mark starts the wait anew.
  PcmBacklog dipping = frames_of_20ms(5);
  EXPECT_EQ(dipping.bound_delay(0, start), 0U);
  dipping.consume(pcm_bytes(40ms));
  EXPECT_EQ(dipping.bound_delay(0, start + 300ms), 0U);
  dipping.append(std::vector<std::uint8_t>(pcm_bytes(40ms), 9));
  EXPECT_EQ(dipping.bound_delay(0, start + 400ms), 0U);
  EXPECT_EQ(dipping.bound_delay(0, start + 400ms + kSteadyWindow - 1ms), 0U);
  EXPECT_EQ(dipping.bytes(), pcm_bytes(100ms));
}

}  // namespace
}  // namespace hollesmirn::native
