/*
 * Starts a local PCM player as a child process and writes sound to it through a pipe on its
 * standard input. audio_player_command builds the arguments for either program, and
 * AudioPlayer::start spawns the process with its input piped. start_first_audio_player tries
 * paplay first, then aplay, logging each failure, and gives none when neither starts.
 */
#include "native/audio/audio_player.hpp"

#include <cstddef>
#include <string>
#include <utility>

#include "base/log/log.hpp"
#include "native/log_targets.hpp"

namespace hollesmirn::native {

core::platform::ProcessSpec audio_player_command(AudioPlayerProgram program) {
  core::platform::ProcessSpec invocation;
  if (program == AudioPlayerProgram::Paplay) {
    // Both programs are given the same raw format, 48000 Hz mono signed 16-bit little endian,
    // because the samples go in with no header that could describe them.
    invocation.arguments = {"paplay", "--raw",      "--rate", "48000",          "--format",
                            "s16le",  "--channels", "1",      "--latency-msec", "60"};
  } else {
    invocation.arguments = {"aplay", "-q", "-t", "raw", "-f", "S16_LE", "-r", "48000", "-c", "1"};
  }
  invocation.standard_output = core::platform::OutputMode::Discard;
  // Nothing reads the player's complaints; they stay out of the terminal we were started from.
  invocation.standard_error = core::platform::OutputMode::Discard;
  return invocation;
}

Expected<AudioPlayer, std::error_code> AudioPlayer::start(AudioPlayerProgram program) {
  auto process = core::platform::ChildProcess::spawn(audio_player_command(program),
                                                     core::platform::InputMode::Pipe);
  // A spawn failure is passed on as its error code, and start_first_audio_player logs it before it
  // tries the next program.
  if (!process) return unexpected(process.error());
  return AudioPlayer(program, std::move(*process));
}

Expected<void, std::error_code> AudioPlayer::write(std::span<const std::uint8_t> samples) {
  return process_.write_input(std::as_bytes(samples));
}

std::optional<AudioPlayer> start_first_audio_player() {
  auto paplay = AudioPlayer::start(AudioPlayerProgram::Paplay);
  if (paplay) return std::move(*paplay);
  log::warn(kAudioLogTarget, "paplay unavailable; trying aplay fallback",
            {{"error", paplay.error().message()}});
  auto aplay = AudioPlayer::start(AudioPlayerProgram::Aplay);
  if (aplay) return std::move(*aplay);
  log::warn(kAudioLogTarget, "audio playback unavailable; dropping channel-8 frames",
            {{"error", aplay.error().message()}});
  return std::nullopt;
}

}  // namespace hollesmirn::native
