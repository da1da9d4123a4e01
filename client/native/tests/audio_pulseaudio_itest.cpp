// Playback through the real players into a private PulseAudio daemon with a null sink: the
// samples recorded from the sink's monitor must be the ones the workspace sent.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "audio_test_support.hpp"
#include "base/log/log_sink.hpp"
#include "core/platform/process.hpp"
#include "native/audio/audio_playback.hpp"

namespace hollesmirn::native {
namespace {

using namespace audio_test;
using namespace std::chrono_literals;

constexpr const char* kSink = "hollesmirn_test";
constexpr int kFrames = 100;  // 2 s of sound
constexpr int kMinFramesHeard = 60;
constexpr auto kPlayerStartUp = std::chrono::seconds(3);

core::platform::ProcessSpec command(std::vector<std::string> arguments) {
  core::platform::ProcessSpec invocation;
  invocation.arguments = std::move(arguments);
  return invocation;
}

std::string pactl(const std::string& what) {
  auto result =
      core::platform::run_process(command({"/usr/bin/pactl", "list", what}), {.time_limit = 5s});
  return result && result->success() ? result->standard_output : "";
}

// How many of the tone's frames the recording holds bit for bit. Each frame of the sawtooth
// is unique, so a count near kFrames means the samples arrived unchanged.
int frames_heard(const std::string& heard) {
  int found = 0;
  for (int i = 0; i < kFrames; ++i) {
    const auto frame = tone_frame(i);
    if (heard.find(std::string(frame.begin(), frame.end())) != std::string::npos) ++found;
  }
  return found;
}

// One daemon for the suite, in a private runtime folder, reachable only through its socket.
class PulseAudioPlayback : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_.emplace("hollesmirn-pulse");
    if (folder_->path().empty()) throw std::runtime_error("mkdtemp failed");
    const fs::path runtime = *folder_ / "run";
    fs::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    environment_.emplace();
    environment_->set("HOME", folder_->path().string());
    environment_->set("XDG_RUNTIME_DIR", runtime.string());
    environment_->set("PULSE_RUNTIME_PATH", (runtime / "pulse").string());
    environment_->set("PULSE_SERVER", "unix:" + (runtime / "pulse" / "native").string());
    environment_->unset("HOLLESMIRN_AUDIO_DISABLE");
    // aplay reaches the daemon through ALSA's PulseAudio plugin.
    std::ofstream(*folder_ / ".asoundrc")
        << "pcm.!default { type pulse }\nctl.!default { type pulse }\n";

    auto invocation = command(
        {"/usr/bin/pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
         "--use-pid-file=no", "--log-target=stderr", "-L",
         std::string("module-null-sink sink_name=") + kSink + " rate=48000 channels=1 format=s16le",
         "-L", "module-native-protocol-unix"});
    invocation.standard_output = core::platform::OutputMode::Discard;
    invocation.standard_error = core::platform::OutputMode::Discard;
    auto daemon = core::platform::ChildProcess::spawn(invocation, core::platform::InputMode::Null);
    if (!daemon) {
      start_failure_ = "pulseaudio: " + daemon.error().message();
      return;
    }
    daemon_.emplace(std::move(*daemon));
    if (!eventually([] { return pactl("sinks").find(kSink) != std::string::npos; })) {
      start_failure_ = "pulseaudio did not come up";
    }
  }
  static void TearDownTestSuite() {
    daemon_.reset();  // killed by pid and reaped
    environment_.reset();
    folder_.reset();
  }

  void SetUp() override {
    if (start_failure_) GTEST_FAIL() << *start_failure_;
  }

  // Records the sink's monitor for `duration` (parec is ended when the time is up).
  static std::future<std::string> record(std::chrono::milliseconds duration) {
    auto recording = std::async(std::launch::async, [duration] {
      auto result = core::platform::run_process(
          command({"/usr/bin/parec", "-d", std::string(kSink) + ".monitor", "--raw",
                   "--format=s16le", "--rate=48000", "--channels=1"}),
          {.time_limit = duration});
      return result ? result->standard_output : std::string();
    });
    EXPECT_TRUE(
        eventually([] { return pactl("source-outputs").find("parec") != std::string::npos; }));
    return recording;
  }

  // Plays the tone through the loop and returns what the monitor heard, checking on the way
  // that the daemon saw the stream of the expected player (`client` is one of its properties).
  static std::string play_and_record(const std::string& client) {
    auto recording = record(10s);
    PlaybackThread playback;
    EXPECT_TRUE(eventually([&] { return pactl("sink-inputs").find(client) != std::string::npos; }));
    // paplay reads almost nothing in its first two seconds; sound sent then would be cut.
    std::this_thread::sleep_for(kPlayerStartUp);
    // Paced as the workspace streams: a burst would rightly be cut to its newest sound.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
      std::this_thread::sleep_until(start + i * 20ms);
      playback.send(frame_json(tone_frame(i)));
    }
    std::string heard = recording.get();
    playback.finish();
    return heard;
  }

  static inline std::optional<ScratchFolder> folder_;
  static inline std::optional<ScopedEnvironment> environment_;
  static inline std::optional<core::platform::ChildProcess> daemon_;
  static inline std::optional<std::string> start_failure_;
};

TEST_F(PulseAudioPlayback, PaplayPlaysTheSamplesUnchanged) {
  log::CaptureSink sink;
  const std::string heard = play_and_record("application.name = \"paplay\"");
  // The stream's start may be lost while the daemon sets the monitor up; the rest arrives.
  EXPECT_GE(frames_heard(heard), kMinFramesHeard) << "recorded " << heard.size() << " bytes";
  EXPECT_TRUE(sink.with_message("paplay unavailable; trying aplay fallback").empty());
  const auto levels = sink.with_message("audio playback pcm levels");
  ASSERT_EQ(levels.size(), 1U);
  EXPECT_EQ(*levels[0].field("frames"), "100");
  EXPECT_EQ(*levels[0].field("bytes"), "192000");
  EXPECT_EQ(*levels[0].field("peak"), "10000");
  EXPECT_EQ(*levels[0].field("nonzero_frames"), "100");
}

TEST_F(PulseAudioPlayback, AplayTakesOverWithoutPaplay) {
  const fs::path programs = *folder_ / "only-aplay";
  fs::create_directories(programs);
  fs::create_symlink("/usr/bin/aplay", programs / "aplay");
  ScopedEnvironment path;
  path.set("PATH", programs.string());
  log::CaptureSink sink;
  const std::string heard = play_and_record("application.process.binary = \"aplay\"");
  EXPECT_GE(frames_heard(heard), kMinFramesHeard) << "recorded " << heard.size() << " bytes";
  EXPECT_EQ(sink.with_message("paplay unavailable; trying aplay fallback").size(), 1U);
  EXPECT_TRUE(sink.with_message("audio playback helper failed; disabling audio playback").empty());
}

}  // namespace
}  // namespace hollesmirn::native
