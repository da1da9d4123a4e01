/*
 * A channel-8 payload is decoded into an AudioFrame through its JSON record and then checked in
 * two layers. validate_audio_frame reports the frame's own inconsistencies as a typed
 * AudioFrameError, one kind per failed rule. check_audio_frame adds the playback requirements on
 * top and turns every failure into a log text. pcm_peak measures the loudest sample of a payload.
 */
#include "native/audio/audio_frame.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace hollesmirn::native {

std::string_view audio_codec_name(AudioCodec codec) {
  // The enum's value indexes the Names array, so the enumerators' order must match it: Opus is
  // "opus", PcmS16le is "pcm_s16le".
  return core::json::Names<AudioCodec>::names[static_cast<std::size_t>(codec)];
}

std::string AudioFrameError::display() const {
  // There is one overload per alternative of Kind; std::visit does not compile if an alternative
  // has none.
  struct Texts {
    std::string operator()(const Empty&) const { return "audio frame payload is empty"; }
    std::string operator()(const TooLarge& e) const {
      return "audio frame payload too large: " + std::to_string(e.len) + " > " +
             std::to_string(e.max);
    }
    std::string operator()(const ZeroSampleRate&) const {
      return "audio frame sample_rate must be non-zero";
    }
    std::string operator()(const ZeroChannels&) const {
      return "audio frame channels must be non-zero";
    }
    std::string operator()(const LengthMismatch& e) const {
      return "audio frame payload_len " + std::to_string(e.declared) + " does not match actual " +
             std::to_string(e.actual);
    }
  };
  return std::visit(Texts{}, kind);
}

core::json::JsonResult<AudioFrame> decode_audio_frame(std::span<const std::uint8_t> payload) {
  return core::json::decode<AudioFrame>(payload);
}

Expected<void, AudioFrameError> validate_audio_frame(const AudioFrame& frame) {
  const std::uint64_t length = frame.payload.size();
  if (length == 0) return unexpected(AudioFrameError{AudioFrameError::Empty{}});
  // The limit is inclusive: 16,777,216 bytes pass, one byte more is TooLarge.
  if (length > kMaxAudioPayloadBytes) {
    return unexpected(AudioFrameError{AudioFrameError::TooLarge{length, kMaxAudioPayloadBytes}});
  }
  if (frame.sample_rate == 0) return unexpected(AudioFrameError{AudioFrameError::ZeroSampleRate{}});
  if (frame.channels == 0) return unexpected(AudioFrameError{AudioFrameError::ZeroChannels{}});
  // The length check comes last, so an empty or oversized payload is reported as such, not as a
  // mismatch.
  if (frame.payload_len != length) {
    return unexpected(AudioFrameError{AudioFrameError::LengthMismatch{frame.payload_len, length}});
  }
  return {};
}

Expected<void, std::string> check_audio_frame(const AudioFrame& frame) {
  // The frame's own errors come first, so the channel count is nonzero before it is used as a
  // divisor below.
  if (auto valid = validate_audio_frame(frame); !valid) return unexpected(valid.error().display());
  if (frame.codec != AudioCodec::PcmS16le) {
    return unexpected("unsupported audio codec " + std::string(audio_codec_name(frame.codec)));
  }
  // A stray byte would shift every later sample of the stream by one byte: pure noise.
  const std::uint64_t sample_frame_bytes = std::uint64_t{kPcmSampleBytes} * frame.channels;
  // This runs before the format check, so a misaligned stereo frame reports its byte count. For
  // mono, a 1001-byte payload fails against 2-byte sample frames.
  if (frame.payload.size() % sample_frame_bytes != 0) {
    return unexpected("audio frame payload of " + std::to_string(frame.payload.size()) +
                      " bytes is not a whole number of " + std::to_string(sample_frame_bytes) +
                      "-byte sample frames");
  }
  if (frame.sample_rate != kPlaybackSampleRate || frame.channels != kPlaybackChannels) {
    return unexpected("unsupported audio format: " + std::to_string(frame.sample_rate) + " Hz, " +
                      std::to_string(frame.channels) + " channel(s)");
  }
  return {};
}

std::uint16_t pcm_peak(std::span<const std::uint8_t> payload) {
  int peak = 0;
  // The condition i + 1 < size stops before a trailing odd byte; a 5-byte payload reads the pairs
  // at 0 and 2 only.
  for (std::size_t i = 0; i + 1 < payload.size(); i += 2) {
    // The low byte comes first: bytes 0x00 0x80 give 0x8000, that is -32768.
    const auto sample = static_cast<std::int16_t>(
        static_cast<std::uint16_t>(payload[i] | (static_cast<unsigned>(payload[i + 1]) << 8U)));
    // Taking abs in int avoids the int16 overflow; -32768 becomes 32768, then is clamped to 32767.
    peak = std::max(peak, std::min(std::abs(static_cast<int>(sample)), 32767));
  }
  return static_cast<std::uint16_t>(peak);
}

}  // namespace hollesmirn::native
