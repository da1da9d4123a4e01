// Channel-8 audio frames: the two JSON forms, the reader's errors, the checks before playback
// and the sample level.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "native/audio/audio_frame.hpp"
#include "native/audio/audio_playback.hpp"

namespace hollesmirn::native {
namespace {

// The span points into `text` without copying, so the string must stay alive until the decoder has
// finished with it; each test keeps its input in a named local for that reason.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Little-endian s16 samples.
std::vector<std::uint8_t> pcm(std::initializer_list<int> samples) {
  std::vector<std::uint8_t> out;
  for (int sample : samples) {
    // Casting to int16_t before uint16_t keeps the two's-complement bit pattern. For example, -1
    // becomes 0xFFFF and is pushed as FF FF, and 256 becomes 0x0100 and is pushed as 00 01, low
    // byte first.
    const auto bits = static_cast<std::uint16_t>(static_cast<std::int16_t>(sample));
    out.push_back(static_cast<std::uint8_t>(bits & 0xFFU));
    out.push_back(static_cast<std::uint8_t>(bits >> 8U));
  }
  return out;
}

// Writes the bytes as a JSON array of decimal numbers, so {1, 0, 255} becomes "[1,0,255]" and an
// empty vector becomes "[]".
std::string number_array(const std::vector<std::uint8_t>& bytes) {
  std::string text = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += ",";
    text += std::to_string(bytes[i]);
  }
  return text + "]";
}

// Every field holds raw JSON text rather than a typed value, so a case can put in a wrong type or
// an out-of-range number. The object and array forms are both built from these same strings.
struct FrameText {
  std::string seq = "7";
  std::string codec = "\"pcm_s16le\"";
  std::string sample_rate = "48000";
  std::string channels = "1";
  std::string samples_per_channel = "960";
  std::string payload_len;  // empty: the payload's own length
  std::string payload;      // a JSON value

  // Sets payload_len to the real byte count, so an unchanged FrameText decodes into a frame whose
  // declared length matches its payload.
  explicit FrameText(const std::vector<std::uint8_t>& bytes)
      : payload_len(std::to_string(bytes.size())), payload(number_array(bytes)) {}

  std::string object() const {
    return "{\"seq\":" + seq + ",\"codec\":" + codec + ",\"sample_rate\":" + sample_rate +
           ",\"channels\":" + channels + ",\"samples_per_channel\":" + samples_per_channel +
           ",\"payload_len\":" + payload_len + ",\"payload\":" + payload + "}";
  }
  // The array form is positional: seq, codec, sample_rate, channels, samples_per_channel,
  // payload_len, payload. The decoder's "expected struct AudioFrame with 7 elements" error shows
  // that all seven must be present.
  std::string array() const {
    return "[" + seq + "," + codec + "," + sample_rate + "," + channels + "," +
           samples_per_channel + "," + payload_len + "," + payload + "]";
  }
};

// 1920 bytes is 960 mono s16 samples, which is 20 ms at 48000 Hz (48000 × 0.02 = 960). Because i*7
// is truncated to a byte and 7 is odd, the byte values cycle through all 256 values.
std::vector<std::uint8_t> twenty_ms_ramp() {
  std::vector<std::uint8_t> bytes(1920);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  return bytes;
}

TEST(AudioFrameDecode, ObjectAndArrayFormsGiveTheSameFrame) {
  const auto samples = twenty_ms_ramp();
  const FrameText text(samples);
  // Adds surrounding whitespace, moves the members into a different order and adds an unknown
  // member "note" with nested values. The decoder must skip "note" and still produce the same
  // frame.
  const std::string reordered = " \r\n\t{\"payload\":" + text.payload +
                                ",\"note\":{\"nested\":[1,{\"x\":null}]},\"codec\":\"pcm_s16le\","
                                "\"channels\":1,\"seq\":7,\"samples_per_channel\":960,"
                                "\"payload_len\":1920,\"sample_rate\":48000} \n";
  for (const std::string& input : {text.object(), text.array(), reordered}) {
    // Only the first 60 characters are traced, because the payload makes each input several
    // thousand characters long.
    SCOPED_TRACE(input.substr(0, 60));
    auto frame = decode_audio_frame(bytes_of(input));
    ASSERT_TRUE(frame) << frame.error().display();
    EXPECT_EQ(frame->seq, 7U);
    EXPECT_EQ(frame->codec, AudioCodec::PcmS16le);
    EXPECT_EQ(frame->sample_rate, 48000U);
    EXPECT_EQ(frame->channels, 1U);
    EXPECT_EQ(frame->samples_per_channel, 960U);
    EXPECT_EQ(frame->payload, samples);
    // Each decoded form must also pass the playback checks, not just parse.
    EXPECT_TRUE(check_audio_frame(*frame));
  }
}

// The expected texts include exact line and column positions. Editing a default in FrameText or
// number_array shifts the positions in every case built with `with`.
TEST(AudioFrameDecode, MalformedMessagesGiveTheReadersText) {
  const auto samples = pcm({1, -1});
  // Starts from a valid two-sample (4-byte) frame and applies a single change, so each case
  // differs from a decodable frame in only one field.
  auto with = [&](auto change) {
    FrameText text(samples);
    change(text);
    return text;
  };
  struct Case {
    std::string input;
    std::string error;
  };
  const Case cases[] = {
      {with([](FrameText& t) { t.payload = "\"AQD//w==\""; }).object(),
       "invalid type: string \"AQD//w==\", expected a sequence at line 1 column 124"},
      {with([](FrameText& t) { t.payload = "[1,256,0,0]"; }).object(),
       "invalid value: integer `256`, expected u8 at line 1 column 120"},
      {with([](FrameText& t) { t.channels = "256"; }).object(),
       "invalid value: integer `256`, expected u8 at line 1 column 63"},
      {with([](FrameText& t) { t.sample_rate = "4294967296"; }).object(),
       "invalid value: integer `4294967296`, expected u32 at line 1 column 53"},
      {with([](FrameText& t) { t.codec = "\"flac\""; }).object(),
       "unknown variant `flac`, expected `opus` or `pcm_s16le` at line 1 column 23"},
      {with([](FrameText& t) { t.seq = "-1"; }).array(),
       "invalid value: integer `-1`, expected u64 at line 1 column 3"},
      {"{\"seq\":1,\"codec\":\"opus\"}", "missing field `sample_rate` at line 1 column 24"},
      {"{\"seq\":1,\"seq\":2}", "duplicate field `seq` at line 1 column 14"},
      {"[1,\"pcm_s16le\",48000,1,960,4]",
       "invalid length 6, expected struct AudioFrame with 7 elements at line 1 column 29"},
      {"[1,\"pcm_s16le\",48000,1,960,4,[1,0,255,255],9]",
       "trailing characters at line 1 column 44"},
      {with([](FrameText&) {}).object() + "x", "trailing characters at line 1 column 129"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{\"seq\":1,", "EOF while parsing a value at line 1 column 9"},
  };
  // Every case must fail to decode, and the whole display text, position included, must match.
  for (const auto& [input, error] : cases) {
    SCOPED_TRACE(input);
    auto frame = decode_audio_frame(bytes_of(input));
    ASSERT_FALSE(frame);
    EXPECT_EQ(frame.error().display(), error);
  }
}

// The checks run in a fixed order: the first failure is the one reported.
TEST(AudioFrameCheck, ReportsTheFirstFailedCheck) {
  // The base frame is 48000 Hz mono with payload_len equal to the payload size and the default
  // codec. The "playable" case shows that this passes, so each change alone decides the outcome.
  auto frame_of = [](std::vector<std::uint8_t> payload, auto change) {
    AudioFrame frame;
    frame.sample_rate = 48000;
    frame.channels = 1;
    frame.payload_len = payload.size();
    frame.payload = std::move(payload);
    change(frame);
    return frame;
  };
  const auto samples = twenty_ms_ramp();
  struct Case {
    const char* name;
    AudioFrame frame;
    std::string error;  // empty: playable
  };
  // The pairs of broken fields fix the order of the checks: empty payload, then zero rate, zero
  // channels, length mismatch, codec, whole sample frames, and format. For example, 1922 stereo
  // bytes leave 2 bytes over a 4-byte frame (2 × channels), and this is reported before the
  // unsupported stereo format.
  const Case cases[] = {
      {"playable", frame_of(samples, [](AudioFrame&) {}), ""},
      {"length mismatch", frame_of(samples, [](AudioFrame& f) { f.payload_len = 1918; }),
       "audio frame payload_len 1918 does not match actual 1920"},
      {"declared length beyond any payload",
       frame_of(samples, [](AudioFrame& f) { f.payload_len = UINT64_MAX; }),
       "audio frame payload_len 18446744073709551615 does not match actual 1920"},
      {"empty before zero rate", frame_of({}, [](AudioFrame& f) { f.sample_rate = 0; }),
       "audio frame payload is empty"},
      {"zero rate before zero channels",
       frame_of(samples,
                [](AudioFrame& f) {
                  f.sample_rate = 0;
                  f.channels = 0;
                }),
       "audio frame sample_rate must be non-zero"},
      {"zero channels before length",
       frame_of(samples,
                [](AudioFrame& f) {
                  f.channels = 0;
                  f.payload_len = 1;
                }),
       "audio frame channels must be non-zero"},
      {"length before codec",
       frame_of(samples,
                [](AudioFrame& f) {
                  f.codec = AudioCodec::Opus;
                  f.payload_len = 1;
                }),
       "audio frame payload_len 1 does not match actual 1920"},
      {"opus", frame_of(samples, [](AudioFrame& f) { f.codec = AudioCodec::Opus; }),
       "unsupported audio codec opus"},
      {"44100 Hz stereo",
       frame_of(samples,
                [](AudioFrame& f) {
                  f.sample_rate = 44100;
                  f.channels = 2;
                }),
       "unsupported audio format: 44100 Hz, 2 channel(s)"},
      {"48000 Hz stereo", frame_of(samples, [](AudioFrame& f) { f.channels = 2; }),
       "unsupported audio format: 48000 Hz, 2 channel(s)"},
      {"one odd byte", frame_of({0x7F}, [](AudioFrame&) {}),
       "audio frame payload of 1 bytes is not a whole number of 2-byte sample frames"},
      {"a byte after whole samples",
       frame_of(std::vector<std::uint8_t>(1921, 0), [](AudioFrame&) {}),
       "audio frame payload of 1921 bytes is not a whole number of 2-byte sample frames"},
      {"stereo, half a sample frame before the format",
       frame_of(std::vector<std::uint8_t>(1922, 0), [](AudioFrame& f) { f.channels = 2; }),
       "audio frame payload of 1922 bytes is not a whole number of 4-byte sample frames"},
  };
  // The case name goes into the trace, because several cases share the same kind of failure.
  for (const auto& [name, frame, error] : cases) {
    SCOPED_TRACE(name);
    auto checked = check_audio_frame(frame);
    if (error.empty()) {
      EXPECT_TRUE(checked) << checked.error();
    } else {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error(), error);
    }
  }
}

// The error text shows that the limit is 16777216 bytes (16 × 1024 × 1024). A payload of exactly
// that size is accepted, and one more byte fails as TooLarge. payload_len is updated each time so
// that the length-mismatch check cannot fire first.
TEST(AudioFrameCheck, PayloadLimitIsSixteenMebibytesInclusive) {
  AudioFrame frame;
  frame.sample_rate = 48000;
  frame.channels = 1;
  frame.payload.assign(kMaxAudioPayloadBytes, 0);
  frame.payload_len = frame.payload.size();
  EXPECT_TRUE(check_audio_frame(frame));

  frame.payload.push_back(0);
  frame.payload_len = frame.payload.size();
  auto too_large = validate_audio_frame(frame);
  ASSERT_FALSE(too_large);
  ASSERT_TRUE(too_large.error().is<AudioFrameError::TooLarge>());
  EXPECT_EQ(too_large.error().display(), "audio frame payload too large: 16777217 > 16777216");
}

// The peak is the largest magnitude. -32768 is reported as 32767, and a trailing odd byte is
// skipped: {0x01, 0x00, 0xFF} reads the one sample 1.
TEST(AudioLevels, PeakOfSamples) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> payload;
    std::uint16_t peak;
  };
  const Case cases[] = {
      {"silence", pcm({0, 0, 0}), 0},
      {"most negative counts as the largest positive", pcm({5, -32768, 7}), 32767},
      {"largest positive", pcm({32767}), 32767},
      {"negative beats smaller positive", pcm({100, -200}), 200},
      {"final odd byte ignored", {0x01, 0x00, 0xFF}, 1},
      {"one byte", {0x80}, 0},
      {"empty", {}, 0},
  };
  for (const auto& [name, payload, peak] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(pcm_peak(payload), peak);
  }
}

// count() returns true on every hundredth frame. Frames 1 to 99 include one loud 2-byte frame at
// 50, and the rest are 4-byte quiet frames, so bytes = 98 × 4 + 2 + 4 = 398, which equals 99 × 4 +
// 2.
TEST(AudioLevels, ReportEveryHundredFramesAndResetOnlyTheWindow) {
  AudioLevels levels;
  const auto loud = pcm({-32768});
  const auto quiet = pcm({0, 0});
  for (int i = 1; i < 100; ++i) EXPECT_FALSE(levels.count(i == 50 ? loud : quiet)) << i;
  EXPECT_TRUE(levels.count(quiet));
  EXPECT_EQ(levels.frames, 100U);
  EXPECT_EQ(levels.bytes, 99U * 4U + 2U);
  EXPECT_EQ(levels.peak, 32767);
  EXPECT_EQ(levels.nonzero_frames, 1U);

  // Only peak and nonzero_frames restart with the new window. frames keeps growing, so the next
  // report comes at 200.
  levels.start_report_window();
  for (int i = 0; i < 99; ++i) EXPECT_FALSE(levels.count(quiet));
  EXPECT_TRUE(levels.count(quiet));
  EXPECT_EQ(levels.frames, 200U);
  EXPECT_EQ(levels.peak, 0);
  EXPECT_EQ(levels.nonzero_frames, 0U);
}

// Each count adds 1 frame and 4 bytes. From UINT64_MAX - 1, two counts would wrap around, but both
// counters stop at UINT64_MAX instead.
TEST(AudioLevels, CountersSaturate) {
  AudioLevels levels;
  levels.frames = UINT64_MAX - 1;
  levels.bytes = UINT64_MAX - 1;
  (void)levels.count(pcm({1, 1}));
  (void)levels.count(pcm({1, 1}));
  EXPECT_EQ(levels.frames, UINT64_MAX);
  EXPECT_EQ(levels.bytes, UINT64_MAX);
}

}  // namespace
}  // namespace hollesmirn::native
