#pragma once
// The sound waiting for the player, oldest first, and the rule that keeps the delay short:
// what is ahead of the player (what it was given and has not played, plus what waits here)
// may not stay long. Past a hard bound, or above a lower mark for a while, the oldest sound
// here is dropped down to a short target, so a stall or a burst leaves no lasting delay.
// Samples are 48000 Hz mono s16le; every length here is a whole number of samples.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "native/audio/audio_frame.hpp"

namespace hollesmirn::native {

inline constexpr std::size_t kPcmBytesPerMillisecond =
    kPlaybackSampleRate / 1000 * kPlaybackChannels * kPcmSampleBytes;

[[nodiscard]] constexpr std::size_t pcm_bytes(std::chrono::milliseconds duration) {
  return static_cast<std::size_t>(duration.count()) * kPcmBytesPerMillisecond;
}

// Past this, the oldest sound goes at once.
inline constexpr std::chrono::milliseconds kMaxAudioBacklog{150};
// Above this for kSteadyWindow without a break, the oldest sound goes as well: a delay
// below the hard bound would otherwise stay for the rest of the session.
inline constexpr std::chrono::milliseconds kSteadyBacklogMark{60};
inline constexpr std::chrono::milliseconds kSteadyWindow{500};
// What is kept when sound is dropped.
inline constexpr std::chrono::milliseconds kAudioBacklogTarget{40};

class PcmBacklog {
 public:
  using Clock = std::chrono::steady_clock;

  // Takes a frame's samples (an even number of bytes).
  void append(std::vector<std::uint8_t> samples);

  [[nodiscard]] bool empty() const { return bytes_ == 0; }
  // Bytes waiting here.
  [[nodiscard]] std::size_t bytes() const { return bytes_; }

  // The oldest bytes waiting, at most `limit` and always whole samples; empty when nothing
  // waits or the limit is below one sample.
  [[nodiscard]] std::span<const std::uint8_t> next(std::size_t limit) const;
  // Forgets the first `count` bytes of next() once they are written.
  void consume(std::size_t count);
  void clear();

  // Applies the rule, given the bytes the player holds and has not played; returns the
  // number of frames sound was dropped from for the first time (in whole or in part).
  std::uint64_t bound_delay(std::size_t in_player, Clock::time_point now);

 private:
  struct Frame {
    std::vector<std::uint8_t> samples;
    std::size_t offset = 0;  // bytes already written or dropped
    bool cut = false;        // counted among the frames sound was dropped from
  };

  std::uint64_t drop_oldest(std::size_t keep);

  std::deque<Frame> frames_;
  std::size_t bytes_ = 0;
  std::optional<Clock::time_point> above_mark_since_;
};

}  // namespace hollesmirn::native
