#pragma once
// The local PCM player the session's sound is written to: `paplay` when it can be started,
// else `aplay`, each reading raw 48000 Hz mono s16le samples from a pipe on its standard input.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <system_error>

#include "base/util/expected.hpp"
#include "core/platform/process.hpp"

namespace hollesmirn::native {

enum class AudioPlayerProgram : std::uint8_t { Paplay, Aplay };

// The program (found on PATH) with its arguments.
[[nodiscard]] core::platform::ProcessSpec audio_player_command(AudioPlayerProgram program);

// A running player, owned: dropping it closes its input, kills it (SIGKILL) unless it has
// been reaped already, and waits for it.
class AudioPlayer {
 public:
  [[nodiscard]] static Expected<AudioPlayer, std::error_code> start(AudioPlayerProgram program);

  [[nodiscard]] AudioPlayerProgram program() const { return program_; }
  [[nodiscard]] pid_t pid() const { return process_.pid(); }

  // Writes all of `samples`, blocking while the player's pipe is full (which paces the caller
  // at the player's rate). Fails once the player has gone or closed its input.
  [[nodiscard]] Expected<void, std::error_code> write(std::span<const std::uint8_t> samples);

  // Bytes written that the player has not read yet.
  [[nodiscard]] std::size_t unread_bytes() const { return process_.input_unread(); }

 private:
  AudioPlayer(AudioPlayerProgram program, core::platform::ChildProcess process)
      : program_(program), process_(std::move(process)) {}

  AudioPlayerProgram program_;
  core::platform::ChildProcess process_;
};

// `paplay`, else `aplay`, logging each that cannot be started; none when neither starts.
[[nodiscard]] std::optional<AudioPlayer> start_first_audio_player();

}  // namespace hollesmirn::native
