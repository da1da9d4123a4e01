// The playback loop with stand-in players on PATH: which player is started with which
// arguments, what reaches its input, and what happens without one or when it dies.

#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <string>
#include <vector>

#include "audio_test_support.hpp"
#include "base/log/log_sink.hpp"
#include "core/platform/runtime.hpp"
#include "native/audio/audio_playback.hpp"
#include "native/audio/pcm_backlog.hpp"

namespace hollesmirn::native {
namespace {

using namespace audio_test;
using namespace std::chrono_literals;

const std::string kPaplayArguments =
    "--raw\n--rate\n48000\n--format\ns16le\n--channels\n1\n--latency-msec\n60\n";
const std::string kAplayArguments = "-q\n-t\nraw\n-f\nS16_LE\n-r\n48000\n-c\n1\n";

std::string bytes_text(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// A private PATH holding only the stand-in players a test installs.
class FakePlayers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.empty()) << "mkdtemp failed";
    environment_.set("PATH", folder_.string());
    environment_.unset("HOLLESMIRN_AUDIO_DISABLE");
  }

  // Records its pid and arguments, then copies its input to <name>.out.
  void install(const std::string& name) {
    // Because of exec, the recorded $$ is also the pid of the cat process that reads the input.
    // Signals sent to that pid therefore reach the process the loop writes to.
    write_executable(folder_ / name,
                     "#!/bin/sh\n"
                     "echo $$ > \"$0.pid\"\n"
                     "printf '%s\\n' \"$@\" > \"$0.args\"\n"
                     "exec /bin/cat > \"$0.out\"\n");
  }
  fs::path file(const std::string& name) const { return folder_ / name; }
  // Returns 0 while the .out file does not exist yet, so it can be polled before the player has
  // started.
  std::size_t played_bytes(const std::string& player) const {
    std::error_code failure;
    const auto size = fs::file_size(file(player + ".out"), failure);
    return failure ? 0 : size;
  }
  pid_t player_pid(const std::string& player) const {
    return static_cast<pid_t>(std::stol(read_file(file(player + ".pid"))));
  }

  // Collects the named field of every captured event that has `message`, with "" where the field
  // is missing. Captured values keep their JSON quotes, for example "\"Broken pipe\"".
  std::vector<std::string> messages(const log::CaptureSink& sink, std::string_view message,
                                    std::string_view field = "error") const {
    std::vector<std::string> values;
    for (const auto& event : sink.with_message(message)) {
      const std::string* value = event.field(field);
      values.push_back(value ? *value : "");
    }
    return values;
  }

  // folder_ is a reference to scratch_'s path, so scratch_ must be declared, and thus constructed,
  // before it.
  ScratchFolder scratch_{"hollesmirn-audio"};
  const fs::path& folder_ = scratch_.path();
  ScopedEnvironment environment_;
};

// In /proc/<pid>/stat, the state letter follows the ") " that closes the command name. rfind finds
// the last ')' in case the name itself contains one. An empty read means the process is gone.
bool process_gone_or_zombie(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  return stat.empty() || (close != std::string::npos && stat.substr(close + 2, 1) == "Z");
}

TEST_F(FakePlayers, PaplayComesFirstAndGetsPlayableSamplesUnchanged) {
  install("paplay");
  install("aplay");
  log::CaptureSink sink;
  const auto first = tone_frame(0);
  const auto second = tone_frame(1);
  // find gives the start of "payload":[ and +10 skips the 10 characters of "payload":, so the copy
  // starts at '['. pop_back then drops the object's closing '}', leaving only the number array.
  const std::string array_form = [&] {
    std::string object = bytes_text(frame_json(second));
    // The same values as a seven-member array.
    std::string numbers = object.substr(object.find("\"payload\":[") + 10);
    numbers.pop_back();
    return "[2,\"pcm_s16le\",48000,1,960,1920," + numbers + "]";
  }();
  pid_t pid = 0;
  {
    PlaybackThread playback;
    playback.send(frame_json(first));
    // The next five sends are each rejected by a different check. The empty object fails to decode
    // because seq is missing, so only `first` and the array form reach the player.
    playback.send(frame_json({0x7F}));  // half a sample: would shift all that follows
    playback.send(frame_json(first, "pcm_s16le", 48000, 1, 1918));
    playback.send(frame_json(first, "opus"));
    playback.send(frame_json(first, "pcm_s16le", 44100, 2));
    playback.send(core::session::ByteBuffer{'{', '}'});
    playback.send(core::session::ByteBuffer(array_form.begin(), array_form.end()));
    // 2 × 1920 bytes means exactly the two valid frames arrived, and nothing from the rejected
    // ones.
    ASSERT_TRUE(eventually([&] { return played_bytes("paplay") == 2 * 1920; }));
    pid = player_pid("paplay");
    playback.finish();
  }
  EXPECT_EQ(read_file(file("paplay.args")), kPaplayArguments);
  EXPECT_EQ(read_file(file("paplay.out")), bytes_text(first) + bytes_text(second));
  EXPECT_FALSE(fs::exists(file("aplay.args")));
  EXPECT_EQ(messages(sink, "dropping audio frame"),
            (std::vector<std::string>{"\"audio frame payload of 1 bytes is not a whole number of "
                                      "2-byte sample frames\"",
                                      "\"audio frame payload_len 1918 does not match actual 1920\"",
                                      "\"unsupported audio codec opus\"",
                                      "\"unsupported audio format: 44100 Hz, 2 channel(s)\"",
                                      "\"missing field `seq` at line 1 column 2\""}));
  EXPECT_TRUE(sink.with_message("paplay unavailable; trying aplay fallback").empty());
  // The player was killed and reaped when the queue closed.
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

// A player that reads nothing for a while (a stall), then everything: of a burst sent
// meanwhile it gets only a short lead and the newest sound, and the rest counts as dropped.
TEST_F(FakePlayers, AStalledPlayerGetsOnlyTheNewestSoundOfABurst) {
  write_executable(folder_ / "paplay", "#!/bin/sh\n/bin/sleep 1\nexec /bin/cat > \"$0.out\"\n");
  constexpr int kBurst = 50;  // 1 s of sound
  auto counters = std::make_shared<core::session::TrafficCounters>();
  // What stays beside the player's full lead: the last 10 ms of the burst.
  const std::string newest = bytes_text(tone_frame(kBurst - 1)).substr(pcm_bytes(10ms));
  {
    PlaybackThread playback(counters);
    for (int i = 0; i < kBurst; ++i) playback.send(frame_json(tone_frame(i)));
    ASSERT_TRUE(eventually([&] { return played_bytes("paplay") > 0; }));
    // The output must end with the burst's final 10 ms, so trimming kept the tail and dropped
    // earlier sound.
    ASSERT_TRUE(eventually([&] {
      const std::string out = read_file(file("paplay.out"));
      return out.ends_with(newest);
    })) << "the newest sound reaches the player";
    playback.finish();
  }
  const std::size_t played = played_bytes("paplay");
  // Written bytes stay within the player's lead plus the backlog, and their count stays even, so
  // no sample is split. Some frames, but not all, are counted as dropped.
  EXPECT_LE(played, pcm_bytes(kPlayerLead + kMaxAudioBacklog));
  EXPECT_EQ(played % 2, 0U);
  EXPECT_GT(counters->audio_dropped, 0U);
  EXPECT_LT(counters->audio_dropped, static_cast<std::uint64_t>(kBurst));
}

// Only aplay is installed, so starting paplay fails with "No such file or directory". That is
// logged once as a warning, and no no-sound reason reaches the user.
TEST_F(FakePlayers, FallsBackToAplay) {
  install("aplay");
  log::CaptureSink sink;
  const auto samples = tone_frame(3);
  PlaybackThread playback;
  playback.send(frame_json(samples));
  ASSERT_TRUE(eventually([&] { return played_bytes("aplay") == samples.size(); }));
  playback.finish();
  EXPECT_TRUE(playback.no_sound().empty()) << "a fallback player still plays";
  EXPECT_EQ(read_file(file("aplay.args")), kAplayArguments);
  EXPECT_EQ(read_file(file("aplay.out")), bytes_text(samples));
  const auto fallback = sink.with_message("paplay unavailable; trying aplay fallback");
  ASSERT_EQ(fallback.size(), 1U);
  EXPECT_EQ(fallback[0].level, log::Level::Warn);
  EXPECT_EQ(*fallback[0].field("error"), "\"No such file or directory\"");
  EXPECT_TRUE(sink.with_message("audio playback unavailable; dropping channel-8 frames").empty());
}

// Frames i = 0, 10, …, 90 carry -32768 at sample 5 (bytes 10 and 11). The first report therefore
// shows 100 frames, 100 × 1920 = 192000 bytes, peak 32767 and 10 nonzero frames. The second shows
// the running totals with peak and nonzero_frames reset.
TEST_F(FakePlayers, WithoutAPlayerFramesAreStillCheckedAndCounted) {
  log::CaptureSink sink;
  std::vector<std::string> no_sound;
  {
    PlaybackThread playback;
    std::vector<std::uint8_t> loudest(1920, 0);
    loudest[10] = 0x00;
    loudest[11] = 0x80;  // -32768
    const std::vector<std::uint8_t> silence(1920, 0);
    for (int i = 0; i < 200; ++i) {
      if (i == 150) playback.send(frame_json(silence, "opus"));  // not counted
      playback.send(frame_json(i < 100 && i % 10 == 0 ? loudest : silence));
    }
    playback.finish();
    no_sound = playback.no_sound();
  }
  // Told once for the user, however many frames follow.
  EXPECT_EQ(no_sound, std::vector<std::string>{std::string(kNoAudioPlayer)});
  EXPECT_EQ(messages(sink, "audio playback unavailable; dropping channel-8 frames"),
            std::vector<std::string>{"\"No such file or directory\""});
  // The paplay fallback warning is still logged once before aplay is also found missing.
  EXPECT_EQ(sink.with_message("paplay unavailable; trying aplay fallback").size(), 1U);
  const auto levels = sink.with_message("audio playback pcm levels");
  ASSERT_EQ(levels.size(), 2U);
  const std::vector<std::vector<std::string>> expected = {{"100", "192000", "32767", "10"},
                                                          {"200", "384000", "0", "0"}};
  for (std::size_t i = 0; i < levels.size(); ++i) {
    EXPECT_EQ(levels[i].level, log::Level::Info);
    EXPECT_EQ(
        (std::vector<std::string>{*levels[i].field("frames"), *levels[i].field("bytes"),
                                  *levels[i].field("peak"), *levels[i].field("nonzero_frames")}),
        expected[i]);
  }
}

// The player is killed after the first frame is fully written. The next writes fail with a broken
// pipe, which disables playback and gives one reason to the user, and no further bytes reach the
// output.
TEST_F(FakePlayers, APlayerThatDiesDisablesPlaybackOnce) {
  install("paplay");
  log::CaptureSink sink;
  const auto samples = tone_frame(0);
  PlaybackThread playback;
  playback.send(frame_json(samples));
  ASSERT_TRUE(eventually([&] { return played_bytes("paplay") == samples.size(); }));
  const pid_t pid = player_pid("paplay");
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  // The killed process may linger as a zombie until the loop reaps it, so either state counts as
  // dead.
  ASSERT_TRUE(eventually([&] { return process_gone_or_zombie(pid); }));
  for (int i = 0; i < 5; ++i) playback.send(frame_json(samples));
  playback.finish();
  EXPECT_EQ(playback.no_sound(),
            std::vector<std::string>{std::string(kAudioPlayerStopped) + "Broken pipe"});
  EXPECT_EQ(messages(sink, "audio playback helper failed; disabling audio playback"),
            std::vector<std::string>{"\"Broken pipe\""});
  EXPECT_EQ(played_bytes("paplay"), samples.size());
  EXPECT_EQ(sink.with_message("audio playback helper failed; disabling audio playback")[0].level,
            log::Level::Warn);
}

TEST_F(FakePlayers, SwitchedOffItDrainsTheQueueWithoutAPlayer) {
  install("paplay");
  // A value with surrounding spaces still switches playback off. No player is started and no
  // levels are logged, yet all 100 sends complete.
  environment_.set("HOLLESMIRN_AUDIO_DISABLE", " YES ");
  log::CaptureSink sink;
  PlaybackThread playback;
  for (int i = 0; i < 100; ++i) playback.send(frame_json(tone_frame(i)));
  playback.finish();
  EXPECT_EQ(sink.with_message("audio playback disabled by HOLLESMIRN_AUDIO_DISABLE").size(), 1U);
  EXPECT_FALSE(fs::exists(file("paplay.args")));
  EXPECT_TRUE(sink.with_message("audio playback pcm levels").empty());
}

// On the runtime's blocking pool: the job ends when the queue closes, and a runtime that stops
// while the queue is still open is not held up by it.
TEST_F(FakePlayers, PlaybackJobEndsWithItsQueueOrTheRuntime) {
  install("paplay");
  auto runtime = core::platform::Runtime::create();
  ASSERT_TRUE(runtime);
  {
    auto [tx, rx] = core::session::make_audio_queue();
    const core::platform::TaskLatch done = spawn_audio_playback(**runtime, std::move(rx));
    ASSERT_TRUE(tx.send_blocking(frame_json(tone_frame(0))));
    ASSERT_TRUE(eventually([&] { return played_bytes("paplay") == 1920; }));
    EXPECT_FALSE(done.is_set());
    tx.close();
    EXPECT_TRUE(done.wait_blocking(std::chrono::seconds(20)));
  }
  // Removing the old output keeps the next poll from passing on the first player's 1920 bytes.
  fs::remove(file("paplay.out"));
  auto [tx, rx] = core::session::make_audio_queue();
  const core::platform::TaskLatch done = spawn_audio_playback(**runtime, std::move(rx));
  ASSERT_TRUE(tx.send_blocking(frame_json(tone_frame(1))));
  ASSERT_TRUE(eventually([&] { return played_bytes("paplay") == 1920; }));
  (*runtime)->stop();           // returns although `tx` still holds the queue open
  // is_closed() reports true because stopping the runtime ended the loop, which dropped its
  // receiving end.
  EXPECT_TRUE(tx.is_closed());  // the loop has let go of its end
}

}  // namespace
}  // namespace hollesmirn::native
