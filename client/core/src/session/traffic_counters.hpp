#pragma once
// Byte and frame counts of one session core. Byte counts include the 6-byte frame header.
// Each counter is updated and read on its own, without a lock.

#include <atomic>
#include <cstdint>

namespace hollesmirn::core {

struct TrafficCounters {
  std::atomic<std::uint64_t> rfb_out_bytes{0};
  std::atomic<std::uint64_t> rfb_out_frames{0};
  std::atomic<std::uint64_t> rfb_in_bytes{0};
  std::atomic<std::uint64_t> rfb_in_frames{0};
  std::atomic<std::uint64_t> audio_bytes{0};
  std::atomic<std::uint64_t> audio_frames{0};
  std::atomic<std::uint64_t> audio_dropped{0};
  std::atomic<std::uint64_t> file_up_bytes{0};
  std::atomic<std::uint64_t> file_up_frames{0};
  std::atomic<std::uint64_t> file_down_bytes{0};
  std::atomic<std::uint64_t> file_down_frames{0};
};

}  // namespace hollesmirn::core
