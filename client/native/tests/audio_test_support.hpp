#pragma once
// Shared pieces of the audio playback tests: a private folder, waiting for a condition, and
// frame texts written independently of the decoder.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/session/session_core.hpp"
#include "native/audio/audio_playback.hpp"
#include "support/eventually.hpp"
#include "test_files.hpp"

namespace hollesmirn::native::audio_test {

namespace fs = std::filesystem;

using testing::read_file;
using testing::ScopedEnvironment;
using testing::ScratchFolder;
using testing::write_executable;

// Polls `condition` until it holds or a generous limit passes (a failure, not a timing check).
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  return test_support::eventually(condition, limit);
}

// A frame as the workspace writes it: compact JSON object, payload as decimal numbers.
inline core::session::ByteBuffer frame_json(
    const std::vector<std::uint8_t>& samples, const std::string& codec = "pcm_s16le",
    std::uint32_t rate = 48000, int channels = 1,
    std::optional<std::uint64_t> payload_len = std::nullopt) {
  std::string text =
      "{\"seq\":1,\"codec\":\"" + codec + "\",\"sample_rate\":" + std::to_string(rate) +
      ",\"channels\":" + std::to_string(channels) +
      ",\"samples_per_channel\":" + std::to_string(samples.size() / 2) +
      ",\"payload_len\":" + std::to_string(payload_len.value_or(samples.size())) + ",\"payload\":[";
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (i > 0) text += ",";
    text += std::to_string(samples[i]);
  }
  text += "]}";
  return {text.begin(), text.end()};
}

// 20 ms of 48000 Hz mono s16le: a sawtooth whose bytes are easy to find again.
inline std::vector<std::uint8_t> tone_frame(int frame_number) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(1920);
  for (int i = 0; i < 960; ++i) {
    const auto sample = static_cast<std::uint16_t>(
        static_cast<std::int16_t>(((frame_number * 960 + i) * 37) % 20000 - 10000));
    bytes.push_back(static_cast<std::uint8_t>(sample & 0xFFU));
    bytes.push_back(static_cast<std::uint8_t>(sample >> 8U));
  }
  return bytes;
}

// The playback loop on its own thread, fed by the test through the queue's sender.
class PlaybackThread {
 public:
  explicit PlaybackThread(std::shared_ptr<core::session::TrafficCounters> counters = {}) {
    auto [tx, rx] = core::session::make_audio_queue();
    sender_ = std::move(tx);
    thread_ = std::thread([this, rx = std::move(rx), counters = std::move(counters)]() mutable {
      audio_playback_loop(std::move(rx), counters, {}, [this](std::string reason) {
        const std::lock_guard lock(mutex_);
        no_sound_.push_back(std::move(reason));
      });
    });
  }
  PlaybackThread(const PlaybackThread&) = delete;
  PlaybackThread& operator=(const PlaybackThread&) = delete;
  ~PlaybackThread() { finish(); }

  // Waits for room, as a steady stream would be paced.
  void send(core::session::ByteBuffer payload) {
    ASSERT_TRUE(sender_.send_blocking(std::move(payload)));
  }

  // Closes the queue and waits for the loop to return.
  void finish() {
    sender_.close();
    if (thread_.joinable()) thread_.join();
  }

  // Every reason the loop told for having no sound, in order.
  std::vector<std::string> no_sound() const {
    const std::lock_guard lock(mutex_);
    return no_sound_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> no_sound_;
  core::session::ByteQueue::Sender sender_;
  std::thread thread_;
};

}  // namespace hollesmirn::native::audio_test
