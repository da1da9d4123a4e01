#pragma once
// One channel-8 audio frame: its JSON form, the checks it passes before it is played, and the
// level of its samples. Pure functions of the payload bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "base/util/error_variant.hpp"
#include "base/util/expected.hpp"
#include "core/json/json_error.hpp"
#include "core/json/json_record.hpp"

namespace hollesmirn::native {

enum class AudioCodec : std::uint8_t { Opus, PcmS16le };

[[nodiscard]] std::string_view audio_codec_name(AudioCodec codec);

struct AudioFrame {
  std::uint64_t seq = 0;  // the sender's counter; playback ignores it
  AudioCodec codec = AudioCodec::PcmS16le;
  std::uint32_t sample_rate = 0;
  std::uint8_t channels = 0;
  std::uint32_t samples_per_channel = 0;  // not used for playback
  std::uint64_t payload_len = 0;          // the sender's byte count of `payload`
  std::vector<std::uint8_t> payload;

  bool operator==(const AudioFrame&) const = default;
};

// The largest payload a frame may carry, inclusive.
inline constexpr std::uint64_t kMaxAudioPayloadBytes = 16U * 1024U * 1024U;

// The only format the player is started for.
inline constexpr std::uint32_t kPlaybackSampleRate = 48000;
inline constexpr std::uint8_t kPlaybackChannels = 1;
// pcm_s16le: two bytes a sample.
inline constexpr std::uint32_t kPcmSampleBytes = 2;

struct AudioFrameError : ErrorVariant<AudioFrameError> {
  struct Empty {};
  struct TooLarge {
    std::uint64_t len = 0;
    std::uint64_t max = 0;
  };
  struct ZeroSampleRate {};
  struct ZeroChannels {};
  struct LengthMismatch {
    std::uint64_t declared = 0;
    std::uint64_t actual = 0;
  };
  using Kind = std::variant<Empty, TooLarge, ZeroSampleRate, ZeroChannels, LengthMismatch>;

  explicit AudioFrameError(Kind case_held) : kind(case_held) {}

  Kind kind;

  // "audio frame payload is empty", "audio frame payload too large: {} > {}", ...
  [[nodiscard]] std::string display() const;
};

// One channel-8 payload holding exactly one JSON text (object or seven-member array form).
[[nodiscard]] core::json::JsonResult<AudioFrame> decode_audio_frame(
    std::span<const std::uint8_t> payload);

// The frame's own consistency, in order: empty, too large, zero rate, zero channels, length.
[[nodiscard]] Expected<void, AudioFrameError> validate_audio_frame(const AudioFrame& frame);

// Everything a frame must pass to be played: the checks above, then PCM s16le in whole
// sample frames (2 bytes a channel), at 48000 Hz mono. The error is the text logged for a
// dropped frame.
[[nodiscard]] Expected<void, std::string> check_audio_frame(const AudioFrame& frame);

// The largest absolute value of the little-endian signed 16-bit samples (-32768 counted as
// 32767); a final odd byte is ignored.
[[nodiscard]] std::uint16_t pcm_peak(std::span<const std::uint8_t> payload);

}  // namespace hollesmirn::native

namespace hollesmirn::core::json {

template <>
struct Names<native::AudioCodec> {
  static constexpr std::array<std::string_view, 2> names = {"opus", "pcm_s16le"};
};

template <>
struct Record<native::AudioFrame> {
  using Frame = native::AudioFrame;
  static constexpr std::string_view text = "struct AudioFrame";
  static constexpr auto fields = std::tuple{
      field<&Frame::seq>("seq"),
      field<&Frame::codec>("codec"),
      field<&Frame::sample_rate>("sample_rate"),
      field<&Frame::channels>("channels"),
      field<&Frame::samples_per_channel>("samples_per_channel"),
      field<&Frame::payload_len>("payload_len"),
      field<&Frame::payload>("payload"),
  };
};

}  // namespace hollesmirn::core::json
