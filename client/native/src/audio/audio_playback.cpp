#include "audio/audio_playback.hpp"

#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "audio/audio_frame.hpp"
#include "audio/audio_log.hpp"
#include "audio/audio_player.hpp"
#include "log/log.hpp"
#include "platform/environment.hpp"

namespace hollesmirn::native {
namespace {

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

// The next payload, or none once the queue is closed and drained.
std::optional<core::ByteBuffer> next_payload(core::ByteQueue::Receiver& audio,
                                             const PlaybackStopCheck& stopping) {
  for (;;) {
    auto payload = audio.receive_blocking(kAudioWaitSlice);
    if (payload) return std::move(*payload);
    if (payload.error() == platform::ReceiveError::ended) return std::nullopt;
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

void handle_payload(const core::ByteBuffer& payload, std::optional<AudioPlayer>& player,
                    AudioLevels& levels) {
  auto frame = decode_audio_frame(payload);
  if (!frame) return drop_frame(frame.error().display());
  if (auto playable = check_audio_frame(*frame); !playable) return drop_frame(playable.error());

  if (levels.count(frame->payload)) report_levels(levels);

  if (!player) return;
  if (auto written = player->write(frame->payload); !written) {
    log::warn(kAudioLogTarget, "audio playback helper failed; disabling audio playback",
              {{"error", written.error().message()}});
    player.reset();  // silent for the rest of the session
  }
}

asio::awaitable<void> playback_job(asio::thread_pool& pool, core::ByteQueue::Receiver audio,
                                   asio::io_context& io) {
  // Nothing closes the queue once the runtime stops (the core's tasks are parked, not
  // ended), so the loop also ends then, or the runtime's stop would wait for it for ever.
  auto loop = [audio = std::move(audio), &io]() mutable {
    audio_playback_loop(std::move(audio), [&io] { return io.stopped(); });
  };
  co_await platform::run_blocking(pool, std::move(loop));  // named first: g++ and co_await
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

void audio_playback_loop(core::ByteQueue::Receiver audio, const PlaybackStopCheck& stopping) {
  if (platform::environment_switch("HOLLESMIRN_AUDIO_DISABLE")) {
    log::info(kAudioLogTarget, "audio playback disabled by HOLLESMIRN_AUDIO_DISABLE");
    while (next_payload(audio, stopping)) {
    }
    return;
  }
  std::optional<AudioPlayer> player = start_first_audio_player();
  AudioLevels levels;
  while (auto payload = next_payload(audio, stopping)) handle_payload(*payload, player, levels);
  // The player (if any) is killed and reaped as it goes out of scope.
}

platform::TaskLatch spawn_audio_playback(platform::Runtime& runtime,
                                         core::ByteQueue::Receiver audio) {
  return platform::spawn_with_latch(
      runtime.executor(), playback_job(runtime.blocking_pool(), std::move(audio), runtime.io()),
      "audio playback");
}

}  // namespace hollesmirn::native
