#pragma once
// Audio playback of one session: a blocking loop on the runtime's blocking pool that takes the
// channel-8 payloads from the audio queue, checks each frame and writes its samples to the
// local player, until the queue closes (the session core's demultiplexer has ended).
//
// The loop gives the player only a short lead and keeps the rest in a backlog it can still
// drop from (audio/pcm_backlog.hpp), so the queue keeps draining while the player is slow and
// a stall or a burst leaves no lasting delay. Dropped sound counts in `audio_dropped`.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/platform/runtime.hpp"
#include "core/platform/task_latch.hpp"
#include "core/session/session_core.hpp"

namespace hollesmirn::native {

// Level statistics of the frames played (or playable) so far.
struct AudioLevels {
  static constexpr std::uint64_t kReportEvery = 100;

  std::uint64_t frames = 0;          // saturating, never reset
  std::uint64_t bytes = 0;           // saturating, never reset
  std::uint16_t peak = 0;            // largest absolute sample since the last report
  std::uint64_t nonzero_frames = 0;  // frames with a peak above 0 since the last report

  // Counts one playable frame; true when a levels report is due. The caller reports, then
  // calls start_report_window().
  [[nodiscard]] bool count(std::span<const std::uint8_t> payload);
  void start_report_window();
};

// True once the loop should give up waiting for its queue although the queue is still open:
// the runtime is shutting down and nothing will close the queue any more.
using PlaybackStopCheck = std::function<bool()>;

// Told once, on the loop's thread, when the session's sound cannot be played (no player
// starts, or the player fails): the reason in words, for the user.
using NoSoundReport = std::function<void(std::string reason)>;

// How long one wait for the next payload lasts before the stop check is asked.
inline constexpr std::chrono::milliseconds kAudioWaitSlice{250};
// While sound waits for the player: how often its pipe is looked at again.
inline constexpr std::chrono::milliseconds kPlayerPollInterval{10};
// How much sound the player is given ahead of what it has played (by the clock, and in its
// pipe). A player takes in all it is offered, and once written sound cannot be dropped any
// more, so the lead stays short.
inline constexpr std::chrono::milliseconds kPlayerLead{30};

// The loop itself: returns when the queue is closed and drained (or the stop check says so).
// Dropped sound is counted in `counters` when given.
void audio_playback_loop(core::session::ByteQueue::Receiver audio,
                         const std::shared_ptr<core::session::TrafficCounters>& counters = {},
                         const PlaybackStopCheck& stopping = {},
                         const NoSoundReport& no_sound = {});

// Starts the loop on the runtime's blocking pool, where it occupies one thread for the whole
// session. The latch is set when it has ended; the session start-up drops it.
[[nodiscard]] core::platform::TaskLatch spawn_audio_playback(
    core::platform::Runtime& runtime, core::session::ByteQueue::Receiver audio,
    std::shared_ptr<core::session::TrafficCounters> counters = {}, NoSoundReport no_sound = {});

// The reasons told when no player starts, and when the player fails ("the audio player
// stopped: " and the write error).
inline constexpr std::string_view kNoAudioPlayer = "neither paplay nor aplay could be started";
inline constexpr std::string_view kAudioPlayerStopped = "the audio player stopped: ";

}  // namespace hollesmirn::native
