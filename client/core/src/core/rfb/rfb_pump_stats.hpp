#pragma once
// Counters of one RFB session, written by the pump and the viewer and read by the
// diagnostics and the performance log without a lock (each field on its own).

#include <atomic>
#include <chrono>
#include <cstdint>

namespace hollesmirn::core::rfb {

struct RfbPumpStats {
  explicit RfbPumpStats(std::uint64_t cap) : inflight_cap(cap) {}

  std::atomic<std::uint64_t> frames{0};
  std::atomic<std::uint64_t> last_update_us{0};  // since `start`
  std::atomic<std::uint64_t> interval_us{0};
  std::atomic<std::uint64_t> dropped_inputs{0};  // written by the viewer
  std::atomic<std::uint64_t> inflight_cap{0};
  std::atomic<std::uint64_t> in_flight{0};
  std::atomic<std::uint64_t> apply_us{0};
  std::atomic<std::uint64_t> writer_wait_us{0};
  std::atomic<std::uint64_t> texture_upload_us{0};  // written by the viewer
  std::atomic<std::uint64_t> shown_frames{0};       // uploads of new pixels, by the viewer
  const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

// Whole microseconds of a monotonic duration, 0 when negative.
[[nodiscard]] inline std::uint64_t whole_micros(std::chrono::steady_clock::duration d) {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
  return us < 0 ? 0 : static_cast<std::uint64_t>(us);
}

}  // namespace hollesmirn::core::rfb
