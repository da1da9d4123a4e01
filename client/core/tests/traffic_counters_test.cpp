// A snapshot of the traffic counters carries each counter into its own field.

#include "core/session/traffic_counters.hpp"

#include <gtest/gtest.h>

namespace hollesmirn::core::session {
namespace {

// Each counter gets a distinct value from 1 to 11, and fields lists the totals in the same order,
// so a value copied into the wrong field shows up as a mismatch at its index. A
// default-constructed counter set must snapshot to zero.
TEST(TrafficCounters, SnapshotCarriesEachCounterIntoItsOwnField) {
  TrafficCounters counters;
  counters.rfb_out_bytes = 1;
  counters.rfb_out_frames = 2;
  counters.rfb_in_bytes = 3;
  counters.rfb_in_frames = 4;
  counters.audio_bytes = 5;
  counters.audio_frames = 6;
  counters.audio_dropped = 7;
  counters.file_up_bytes = 8;
  counters.file_up_frames = 9;
  counters.file_down_bytes = 10;
  counters.file_down_frames = 11;
  const TrafficTotals totals = counters.snapshot();
  const std::uint64_t fields[] = {
      totals.rfb_out_bytes,  totals.rfb_out_frames,  totals.rfb_in_bytes,    totals.rfb_in_frames,
      totals.audio_bytes,    totals.audio_frames,    totals.audio_dropped,   totals.file_up_bytes,
      totals.file_up_frames, totals.file_down_bytes, totals.file_down_frames};
  for (std::uint64_t i = 0; i < std::size(fields); ++i) EXPECT_EQ(fields[i], i + 1) << i;
  EXPECT_EQ(TrafficCounters().snapshot().file_down_frames, 0u) << "counters start at zero";
}

}  // namespace
}  // namespace hollesmirn::core::session
