// Upload pacing: the window the acknowledgements give, what counts as in flight, the fall back
// to unpaced sending when acks never come or stop, and the session's threads waiting for room.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "native/transfer/transfer_state.hpp"
#include "native/transfer/upload_pacer.hpp"
#include "native/transfer/upload_pacing.hpp"

namespace hollesmirn::native {
namespace {

using namespace std::chrono_literals;
using Clock = UploadPacer::Clock;

// About one 64 KiB chunk of random bytes as the wire writes it.
constexpr std::uint64_t kChunk = 250'000;

// What happened to the pacer, in order, at milliseconds from a common start.
struct Step {
  enum Kind { Sent, Acked, Forget, Asks } kind;
  std::string_view transfer_id;
  std::uint32_t seq = 0;
  int at_ms = 0;
  std::uint64_t bytes = kChunk;
};

Step sent(std::string_view id, std::uint32_t seq, int at_ms, std::uint64_t bytes = kChunk) {
  return {Step::Sent, id, seq, at_ms, bytes};
}
Step acked(std::string_view id, std::uint32_t seq, int at_ms) {
  return {Step::Acked, id, seq, at_ms};
}
Step forget(std::string_view id) { return {Step::Forget, id}; }
// A sender asking for room, which is where a stall is found.
Step asks(int at_ms) { return {Step::Asks, {}, 0, at_ms}; }

TEST(UploadPacer, WindowInFlightAndFallBackFollowTheAcks) {
  const Clock::time_point start{};
  const auto at = [start](int ms) { return start + std::chrono::milliseconds(ms); };
  const struct {
    std::string_view name;
    std::vector<Step> steps;
    bool paced;
    std::uint64_t in_flight;
    std::uint64_t window;  // rate × (lowest round trip + 20 ms)
    int probe_at_ms;       // when a chunk of kChunk more is asked for, before the checks
    bool may_send;
  } cases[] = {
      {"no ack yet: sent as before, however much is out",
       {sent("a", 0, 0), sent("a", 1, 0), sent("a", 2, 0), sent("a", 3, 0)},
       false,
       4 * kChunk,
       0,
       10,
       true},
      // 250000 bytes in 62 ms: 4 MB/s, window 4.03e6 × 0.082 s.
      {"4 MB/s link: one chunk on its way at a time",
       {sent("a", 0, 0), acked("a", 0, 62), sent("a", 1, 62)},
       true,
       kChunk,
       330'645,
       70,
       false},
      {"nothing in flight: a chunk goes even over the window",
       {sent("a", 0, 0), acked("a", 0, 62)},
       true,
       0,
       330'645,
       63,
       true},
      // 250000 bytes in 2 ms: 125 MB/s, window 1.25e8 × 0.022 s, eleven chunks.
      {"fast link: several chunks fit the window",
       {sent("a", 0, 0), acked("a", 0, 2), sent("a", 1, 3), sent("a", 2, 3), sent("a", 3, 3)},
       true,
       3 * kChunk,
       2'750'000,
       3,
       true},
      {"an ack covers the transfer's earlier chunks, not another's",
       {sent("a", 0, 0), sent("b", 0, 0), sent("a", 1, 0), sent("a", 2, 0), acked("a", 2, 100)},
       true,
       kChunk,
       3 * kChunk * 120 / 100,
       101,
       true},
      {"an ack for nothing sent paces nothing",
       {sent("a", 0, 0), acked("a", 7, 50), acked("z", 0, 50)},
       false,
       kChunk,
       0,
       60,
       true},
      {"a forgotten transfer's chunks stop counting",
       {sent("a", 0, 0), acked("a", 0, 62), sent("b", 0, 62, 100'000), sent("a", 1, 62),
        sent("b", 1, 62, 50'000), forget("b")},
       true,
       kChunk,
       330'645,
       70,
       false},
      {"acks that stop for 2 s: unpaced again",
       {sent("a", 0, 0), acked("a", 0, 62), sent("a", 1, 62), sent("a", 2, 62)},
       false,
       0,
       330'645,
       2062,
       true},
      {"just before the stall the window still holds",
       {sent("a", 0, 0), acked("a", 0, 62), sent("a", 1, 62), sent("a", 2, 62)},
       true,
       2 * kChunk,
       330'645,
       2061,
       false},
      // Smoothed round trip 1 s: the stall waits 4 s.
      {"a slow link waits four round trips for an ack",
       {sent("a", 0, 0), acked("a", 0, 1000), sent("a", 1, 1000)},
       true,
       kChunk,
       255'000,
       4999,
       false},
      // Acks 10 s late (25 kB/s): the wait ends after 30 s all the same.
      {"however slow the acks, a stall ends within 30 s",
       {sent("a", 0, 0), acked("a", 0, 10'000), sent("a", 1, 10'000), sent("a", 2, 10'000)},
       false,
       0,
       250'500,
       40'000,
       true},
      // The stall dropped chunk 1; chunk 2 took 100 ms: rate 4.03e6 + (2.5e6 − 4.03e6) / 4.
      {"the next ack after a stall paces again",
       {sent("a", 0, 0), acked("a", 0, 62), sent("a", 1, 62), asks(2100), sent("a", 2, 2100),
        acked("a", 2, 2200)},
       true,
       0,
       299'226,
       2201,
       true},
      {"the lowest round trip is kept, the rate smoothed",
       {sent("a", 0, 0), acked("a", 0, 50), sent("a", 1, 50), acked("a", 1, 150)},
       // rate 5e6 then 2.5e6: 5e6 + (2.5e6 − 5e6) / 4; lowest 50 ms
       true,
       0,
       306'250,
       151,
       true},
  };
  for (const auto& c : cases) {
    UploadPacer pacer;
    for (const Step& step : c.steps) {
      switch (step.kind) {
        case Step::Sent:
          pacer.sent(step.transfer_id, step.seq, step.bytes, at(step.at_ms));
          break;
        case Step::Acked:
          pacer.acked(step.transfer_id, step.seq, at(step.at_ms));
          break;
        case Step::Forget:
          pacer.forget(step.transfer_id);
          break;
        case Step::Asks:
          (void)pacer.may_send(kChunk, at(step.at_ms));
          break;
      }
    }
    EXPECT_EQ(pacer.may_send(kChunk, at(c.probe_at_ms)), c.may_send) << c.name;
    EXPECT_EQ(pacer.paced(), c.paced) << c.name;
    EXPECT_EQ(pacer.in_flight_bytes(), c.in_flight) << c.name;
    EXPECT_NEAR(static_cast<double>(pacer.window_bytes()), static_cast<double>(c.window),
                static_cast<double>(c.window) / 100 + 1)
        << c.name;
  }
}

TEST(UploadPacer, ChunksCrossTheLinkInAboutTenMilliseconds) {
  const Clock::time_point start{};
  const struct {
    std::string_view name;
    std::uint64_t acked_bytes;  // one chunk, acknowledged 100 ms after it was sent
    double wire_per_file_byte;
    std::size_t chunk;
  } cases[] = {
      {"unpaced: whole chunks", 0, 4, 65536},
      // 4e6 B/s × 10 ms / 2 wire bytes per byte
      {"4 MB/s, small bytes", 400'000, 2, 20'000},
      {"4 MB/s, random bytes: no smaller than 16 KiB", 400'000, 3.6, 16 * 1024},
      {"40 MB/s: whole chunks", 4'000'000, 3.6, 65536},
      {"a link just short of a whole chunk", 2'600'000, 4, 65000},
  };
  for (const auto& c : cases) {
    UploadPacer pacer;
    if (c.acked_bytes) {
      pacer.sent("a", 0, c.acked_bytes, start);
      pacer.acked("a", 0, start + 100ms);
    }
    EXPECT_EQ(pacer.chunk_bytes(65536, c.wire_per_file_byte), c.chunk) << c.name;
  }
}

TEST(UploadPacer, ForgetsTheOldestBeyondItsBound) {
  UploadPacer pacer;
  const Clock::time_point now{};
  for (std::uint32_t seq = 0; seq < UploadPacer::kMostRemembered + 44; ++seq) {
    pacer.sent("never-acked", seq, 1000, now);
  }
  EXPECT_EQ(pacer.in_flight_bytes(), UploadPacer::kMostRemembered * 1000);
  pacer.acked("never-acked", 0, now + 1ms);  // forgotten: nothing to match
  EXPECT_FALSE(pacer.paced());
  pacer.acked("never-acked", 44, now + 1ms);  // the oldest still remembered
  EXPECT_TRUE(pacer.paced());
  EXPECT_EQ(pacer.in_flight_bytes(), (UploadPacer::kMostRemembered - 1) * 1000);
}

// The session's upload threads share one pacing; a waiting sender goes on when an ack routed
// by the file channel task makes room, or gives up when told to.
TEST(UploadPacing, SendersOfASessionWaitForTheAckThatMakesRoom) {
  auto state = std::make_shared<TransferState>();
  auto other_session = std::make_shared<TransferState>();
  const auto pacing = UploadPacing::of(*state);
  EXPECT_EQ(UploadPacing::of(*state), pacing) << "one per session";
  EXPECT_NE(UploadPacing::of(*other_session), pacing);

  const auto never = [] { return false; };
  ASSERT_TRUE(pacing->wait_for_room(kChunk, never));
  pacing->sent("a", 0, kChunk);
  std::this_thread::sleep_for(5ms);
  note_upload_ack(*other_session, "a", 0);  // another session's ack paces nothing here
  ASSERT_TRUE(pacing->wait_for_room(kChunk, never)) << "unpaced until an ack";
  note_upload_ack(*state, "a", 0);
  // Far more than rate × (a few ms + 20 ms) now on its way.
  pacing->sent("a", 1, 100 * kChunk);

  std::atomic<bool> stop{false};
  std::thread stopped_upload(
      [&] { EXPECT_FALSE(pacing->wait_for_room(kChunk, [&] { return stop.load(); })); });
  stop = true;
  stopped_upload.join();

  std::atomic<bool> went{false};
  std::thread second_upload([&] {
    EXPECT_TRUE(pacing->wait_for_room(kChunk, never));
    went = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(went) << "waits while the chunks are on their way";
  note_upload_ack(*state, "a", 1);
  second_upload.join();
  EXPECT_TRUE(went);
}

}  // namespace
}  // namespace hollesmirn::native
