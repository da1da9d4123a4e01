#pragma once
// Byte and frame counts of one session core. Byte counts include the 6-byte frame header.
// The session core updates each counter on its own, without a lock; readers take a snapshot.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace hollesmirn::core::session {

// The counters, once: live as atomics in TrafficCounters, read as plain numbers in
// TrafficTotals.
template <typename Count>
struct TrafficFields {
  Count rfb_out_bytes{};
  Count rfb_out_frames{};
  Count rfb_in_bytes{};
  Count rfb_in_frames{};
  Count audio_bytes{};
  Count audio_frames{};
  Count audio_dropped{};
  Count file_up_bytes{};
  Count file_up_frames{};
  Count file_down_bytes{};
  Count file_down_frames{};
};

using TrafficTotals = TrafficFields<std::uint64_t>;

struct TrafficCounters : TrafficFields<std::atomic<std::uint64_t>> {
  // Every counter loaded once; each on its own, so the totals need not be of one instant.
  [[nodiscard]] TrafficTotals snapshot() const {
    const auto load = [](const std::atomic<std::uint64_t>& counter) {
      return counter.load(std::memory_order_relaxed);
    };
    TrafficTotals totals;
    totals.rfb_out_bytes = load(rfb_out_bytes);
    totals.rfb_out_frames = load(rfb_out_frames);
    totals.rfb_in_bytes = load(rfb_in_bytes);
    totals.rfb_in_frames = load(rfb_in_frames);
    totals.audio_bytes = load(audio_bytes);
    totals.audio_frames = load(audio_frames);
    totals.audio_dropped = load(audio_dropped);
    totals.file_up_bytes = load(file_up_bytes);
    totals.file_up_frames = load(file_up_frames);
    totals.file_down_bytes = load(file_down_bytes);
    totals.file_down_frames = load(file_down_frames);
    return totals;
  }

  // The workspace's liveness, kept beside the counts: when it last answered (any frame read
  // from the connection), on the monotonic clock, and how long a silence may last before it
  // counts as not responding (0: never, as without keep-alive).
  using Clock = std::chrono::steady_clock;
  std::atomic<Clock::rep> last_answer{Clock::now().time_since_epoch().count()};
  std::atomic<Clock::rep> silence_limit{0};

  void note_answer(Clock::time_point now) {
    last_answer.store(now.time_since_epoch().count(), std::memory_order_relaxed);
  }
  [[nodiscard]] bool workspace_silent(Clock::time_point now) const {
    const Clock::duration limit(silence_limit.load(std::memory_order_relaxed));
    if (limit <= Clock::duration::zero()) return false;
    const Clock::time_point answered(Clock::duration(last_answer.load(std::memory_order_relaxed)));
    return now - answered >= limit;
  }
};

}  // namespace hollesmirn::core::session
