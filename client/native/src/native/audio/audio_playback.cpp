#include "native/audio/audio_playback.hpp"

#include <pthread.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/log/log.hpp"
#include "core/platform/environment.hpp"
#include "native/audio/audio_frame.hpp"
#include "native/audio/audio_player.hpp"
#include "native/audio/pcm_backlog.hpp"
#include "native/audio/player_clock.hpp"
#include "native/log_targets.hpp"

namespace hollesmirn::native {
namespace {

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

// The next payload, or none once the queue is closed and drained.
std::optional<core::session::ByteBuffer> next_payload(core::session::ByteQueue::Receiver& audio,
                                                      const PlaybackStopCheck& stopping) {
  for (;;) {
    auto payload = audio.receive_blocking(kAudioWaitSlice);
    if (payload) return std::move(*payload);
    if (payload.error() == core::platform::ReceiveError::Ended) return std::nullopt;
    if (stopping && stopping()) return std::nullopt;
  }
}

void report_levels(AudioLevels& levels) {
  log::info(kAudioLogTarget, "audio playback pcm levels",
            {{"frames", levels.frames},
             {"bytes", levels.bytes},
             {"peak", levels.peak},
             {"nonzero_frames", levels.nonzero_frames}});
  levels.start_report_window();
}

void drop_frame(const std::string& error) {
  log::debug(kAudioLogTarget, "dropping audio frame", {{"error", error}});
}

// The samples of a playable frame (counted in the levels), or none for a dropped one.
std::optional<std::vector<std::uint8_t>> playable_samples(const core::session::ByteBuffer& payload,
                                                          AudioLevels& levels) {
  auto frame = decode_audio_frame(payload);
  if (!frame) {
    drop_frame(frame.error().display());
    return std::nullopt;
  }
  if (auto playable = check_audio_frame(*frame); !playable) {
    drop_frame(playable.error());
    return std::nullopt;
  }
  if (levels.count(frame->payload)) report_levels(levels);
  return std::move(frame->payload);
}

// The player and the sound waiting for it.
struct PlaybackOutput {
  std::optional<AudioPlayer> player;
  PcmBacklog backlog;
  std::shared_ptr<core::session::TrafficCounters> counters;
  PlayerClock clock;
  NoSoundReport no_sound;

  // Bytes handed to the player and not played yet: in its pipe, or taken in by it.
  std::size_t in_player(PlayerClock::Clock::time_point now) {
    return std::max(player->unread_bytes(), clock.unplayed(now));
  }

  // Drops what has waited too long, then tops the player up to its short lead.
  void feed() {
    if (!player) return;
    const auto now = PlayerClock::Clock::now();
    if (const std::uint64_t cut = backlog.bound_delay(in_player(now), now)) {
      if (counters) counters->audio_dropped += cut;
      log::debug(kAudioLogTarget, "audio backlog too long; dropping the oldest sound",
                 {{"frames", cut}});
    }
    const std::size_t lead = pcm_bytes(kPlayerLead);
    for (std::size_t given = in_player(now); given < lead; given = in_player(now)) {
      const auto piece = backlog.next(lead - given);
      if (piece.empty()) return;
      if (auto written = player->write(piece); !written) {
        log::warn(kAudioLogTarget, "audio playback helper failed; disabling audio playback",
                  {{"error", written.error().message()}});
        if (no_sound) no_sound(std::string(kAudioPlayerStopped) + written.error().message());
        player.reset();  // silent for the rest of the session
        backlog.clear();
        return;
      }
      clock.wrote(piece.size(), now);
      backlog.consume(piece.size());
    }
  }
};

asio::awaitable<void> playback_job(asio::thread_pool& pool,
                                   core::session::ByteQueue::Receiver audio,
                                   std::shared_ptr<core::session::TrafficCounters> counters,
                                   NoSoundReport no_sound, asio::io_context& io) {
  // Nothing closes the queue once the runtime stops (the core's tasks are parked, not
  // ended), so the loop also ends then, or the runtime's stop would wait for it for ever.
  auto loop = [audio = std::move(audio), counters = std::move(counters),
               no_sound = std::move(no_sound), &io]() mutable {
    // The pool thread is the session's audio playback thread until the loop ends.
    pthread_setname_np(pthread_self(), "audio-playback");
    audio_playback_loop(
        std::move(audio), counters, [&io] { return io.stopped(); }, no_sound);
    pthread_setname_np(pthread_self(), "blocking-pool");
  };
  co_await core::platform::run_blocking(pool, std::move(loop));  // named first: g++ and co_await
}

}  // namespace

bool AudioLevels::count(std::span<const std::uint8_t> payload) {
  frames = saturating_add(frames, 1);
  bytes = saturating_add(bytes, payload.size());
  const std::uint16_t frame_peak = pcm_peak(payload);
  if (frame_peak > 0) nonzero_frames = saturating_add(nonzero_frames, 1);
  if (frame_peak > peak) peak = frame_peak;
  return frames % kReportEvery == 0;
}

void AudioLevels::start_report_window() {
  peak = 0;
  nonzero_frames = 0;
}

void audio_playback_loop(core::session::ByteQueue::Receiver audio,
                         const std::shared_ptr<core::session::TrafficCounters>& counters,
                         const PlaybackStopCheck& stopping, const NoSoundReport& no_sound) {
  if (core::platform::environment_switch("HOLLESMIRN_AUDIO_DISABLE")) {
    log::info(kAudioLogTarget, "audio playback disabled by HOLLESMIRN_AUDIO_DISABLE");
    while (next_payload(audio, stopping)) {
    }
    return;
  }
  PlaybackOutput output{start_first_audio_player(), {}, counters, {}, no_sound};
  if (!output.player && no_sound) no_sound(std::string(kNoAudioPlayer));
  AudioLevels levels;
  for (;;) {
    // Sound waiting for the player is looked after often; otherwise the wait is long.
    const auto wait = output.backlog.empty() ? kAudioWaitSlice : kPlayerPollInterval;
    auto payload = audio.receive_blocking(wait);
    if (payload) {
      auto samples = playable_samples(*payload, levels);
      if (samples && output.player) output.backlog.append(std::move(*samples));
    } else if (payload.error() == core::platform::ReceiveError::Ended || (stopping && stopping())) {
      break;
    }
    output.feed();
  }
  // The player (if any) is killed and reaped as it goes out of scope.
}

core::platform::TaskLatch spawn_audio_playback(
    core::platform::Runtime& runtime, core::session::ByteQueue::Receiver audio,
    std::shared_ptr<core::session::TrafficCounters> counters, NoSoundReport no_sound) {
  return core::platform::spawn_with_latch(
      runtime.executor(),
      playback_job(runtime.blocking_pool(), std::move(audio), std::move(counters),
                   std::move(no_sound), runtime.io()),
      "audio playback");
}

}  // namespace hollesmirn::native
