/*
 * Starts real programs through run_process and ChildProcess and checks exit codes, signals,
 * captured outputs, input feeding, time limits, start failures, the working folder, inherited
 * descriptors and how relative program paths resolve. run_process takes a ProcessSpec built by
 * command plus optional RunOptions, and returns either a result or an error that compares equal to
 * std::errc values. A ChildProcess is spawned with an input mode, fed with write_input, closed
 * with close_input and then waited for. Some tests change this process's SIGPIPE handling, and one
 * creates a folder under the current path while it runs.
 */
#include "core/platform/process.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "core/platform/anonymous_file.hpp"
#include "support/scratch_folder.hpp"

namespace hollesmirn::core::platform {
namespace {

using namespace std::chrono_literals;

// The first argument names the program and the rest are passed to it as they are; for sh -c, the
// word after the script becomes $0.
ProcessSpec command(std::vector<std::string> arguments) {
  return ProcessSpec{.arguments = std::move(arguments)};
}

// Each case expects either an exit code or a terminating signal; kill -TERM $$ ends the shell by
// signal, so code stays empty. The last case passes arguments containing a space, an empty string,
// a dollar sign and a semicolon, and printf shows each one arriving as a separate, unexpanded
// string.
TEST(Process, ReportsStatusAndBothOutputs) {
  struct Case {
    std::vector<std::string> arguments;
    std::optional<int> code;
    std::optional<int> signal;
    const char* out;
    const char* err;
  };
  const Case cases[] = {
      {{"/bin/sh", "-c", "printf out; printf err >&2; exit 3"}, 3, {}, "out", "err"},
      {{"true"}, 0, {}, "", ""},
      {{"/bin/sh", "-c", "kill -TERM $$"}, {}, SIGTERM, "", ""},
      {{"cat"}, 0, {}, "", ""},  // standard input is empty
      {{"/bin/sh", "-c", "printf '%s|' \"$@\"", "sh", "a b", "", "$HOME;*"},
       0,
       {},
       "a b||$HOME;*|",
       ""},
  };
  for (const auto& c : cases) {
    auto result = run_process(command(c.arguments));
    ASSERT_TRUE(result.has_value()) << c.arguments[0] << ": " << result.error().message();
    EXPECT_EQ(result->status.code, c.code) << c.arguments.back();
    EXPECT_EQ(result->status.signal, c.signal) << c.arguments.back();
    EXPECT_EQ(result->standard_output, c.out) << c.arguments.back();
    EXPECT_EQ(result->standard_error, c.err) << c.arguments.back();
    EXPECT_FALSE(result->timed_out);
  }
}

// Three MiB of varied bytes are fed once from memory and once from an anonymous file, and tee
// copies them to both outputs. Because all three streams are far larger than a pipe buffer, the
// run can only finish if input writing and draining of both outputs happen concurrently.
TEST(Process, FeedsInputWhileDrainingLargeOutputs) {
  std::string input(3 << 20, '\0');
  // Because 7 is odd, i * 7 cut to a char cycles through all 256 byte values, zero included, so a
  // dropped or reordered byte shows up in the comparison.
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<char>(i * 7);
  auto file = AnonymousFile::create();
  ASSERT_TRUE(file.has_value());
  ASSERT_TRUE(file->append(input).has_value());
  // Fed from its start, wherever the descriptor's own position is.
  ASSERT_EQ(::lseek(file->descriptor(), 12345, SEEK_SET), 12345);
  const std::pair<const char*, RunOptions> sources[] = {
      {"bytes", {.input = input}}, {"file", {.input_file = file->descriptor()}}};
  for (const auto& [name, options] : sources) {
    // Both outputs run far past a pipe's capacity while the input is still being written.
    auto result = run_process(command({"/bin/sh", "-c", "tee /dev/stderr"}), options);
    ASSERT_TRUE(result.has_value()) << name;
    EXPECT_TRUE(result->success()) << name;
    EXPECT_TRUE(result->standard_output == input) << name;
    EXPECT_TRUE(result->standard_error == input) << name;
    EXPECT_FALSE(result->input_error.has_value()) << name;
  }
}

TEST(Process, AProgramThatStopsReadingGivesAnInputErrorNotASignal) {
  // SIGPIPE is left at its default here: feeding must not kill the test process.
  ::signal(SIGPIPE, SIG_DFL);
  // true exits without reading, so writing 1 MiB runs into a closed pipe. The program still counts
  // as successful, and broken_pipe is recorded in input_error instead of failing the whole call.
  auto result = run_process(command({"true"}), {.input = std::string(1 << 20, 'x')});
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->success());
  ASSERT_TRUE(result->input_error.has_value());
  EXPECT_EQ(*result->input_error, std::errc::broken_pipe);
}

TEST(Process, ChildrenGetSigpipeAtItsDefaultEvenWhenWeIgnoreIt) {
  // ignore_sigpipe makes this process ignore SIGPIPE. The expected empty standard error shows that
  // the child starts with the default action again, while head -c 3 keeps y, a newline and y.
  ignore_sigpipe();
  // With SIGPIPE ignored, yes would complain about a broken pipe on standard error.
  auto result = run_process(command({"/bin/sh", "-c", "yes | head -c 3"}));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->standard_output, "y\ny");
  EXPECT_EQ(result->standard_error, "");
}

// sleep 30 against a 100 ms limit comes back marked as timed out and not successful. The 20 s
// bound shows the program was killed rather than waited out.
TEST(Process, TimeLimitKillsTheProgram) {
  const auto started = std::chrono::steady_clock::now();
  auto result = run_process(command({"sleep", "30"}), {.time_limit = 100ms});
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->timed_out);
  EXPECT_FALSE(result->success());
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s) << "it did not wait for sleep";

  // Outputs closed early, program still running: the limit still applies.
  auto quiet =
      run_process(command({"/bin/sh", "-c", "exec >&- 2>&-; sleep 30"}), {.time_limit = 100ms});
  ASSERT_TRUE(quiet.has_value());
  EXPECT_TRUE(quiet->timed_out);
}

// An absolute path that does not exist and a bare name that is not found on PATH both fail to
// start with no_such_file_or_directory, instead of returning a result with an exit code. An empty
// argument list also fails.
TEST(Process, StartFailuresAreErrors) {
  for (const char* program : {"/nonexistent/hollesmirn-helper", "hollesmirn-no-such-program"}) {
    auto result = run_process(command({program}));
    ASSERT_FALSE(result.has_value()) << program;
    EXPECT_EQ(result.error(), std::errc::no_such_file_or_directory) << program;
  }
  EXPECT_FALSE(run_process(command({})).has_value());
}

// A descriptor opened without close-on-exec must not reach the program. Inside the child, ls lists
// standard input, output and error plus the descriptor it opens to read the folder, so any number
// above 3 means one was inherited.
TEST(Process, RunsInTheWorkingFolderWithoutOurDescriptors) {
  const int leaked = ::open("/dev/null", O_RDONLY);  // no close-on-exec on purpose
  ASSERT_GE(leaked, 3);
  auto in_tmp = command({"/bin/sh", "-c", "pwd; ls /proc/self/fd"});
  in_tmp.working_directory = "/tmp";
  auto result = run_process(in_tmp);
  ::close(leaked);
  ASSERT_TRUE(result.has_value());
  std::istringstream lines(result->standard_output);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "/tmp");
  while (std::getline(lines, line)) {
    EXPECT_LE(std::stoi(line), 3) << "descriptor " << line << " reached the program";
  }
}

// The program name is relative, and the child's working folder is a scratch folder holding a tool
// at the same relative path. The expected ours shows the name is resolved against this process's
// current folder, not the child's working_directory.
TEST(Process, ARelativeProgramPathIsOursNotTheWorkingFolders) {
  // The same relative name exists in our folder and, planted, in the child's working folder.
  auto write_tool = [](const std::filesystem::path& folder, const char* says) {
    std::filesystem::create_directories(folder / "relbin");
    const auto tool = folder / "relbin" / "tool";
    std::ofstream(tool) << "#!/bin/sh\necho " << says << "\n";
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  };
  const test_support::ScratchFolder scratch("process-itest");
  ASSERT_FALSE(scratch.path().empty());
  const std::filesystem::path& planted = scratch.path();
  const std::filesystem::path ours = std::filesystem::current_path() / "process-itest-ours";
  write_tool(ours, "ours");
  write_tool(planted, "planted");
  auto invocation = command({"process-itest-ours/relbin/tool"});
  invocation.working_directory = planted.string();
  auto result = run_process(invocation);
  // The folder is removed before the assertions, so a failing ASSERT does not leave it behind in
  // the current path.
  std::filesystem::remove_all(ours);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->standard_output, "ours\n");
}

// path_argument puts ./ in front of a path that starts with a dash, so a program cannot read it as
// an option. Other paths, including absolute ones with a dash further on and the empty string,
// come back unchanged.
TEST(Process, PathArgumentsCannotPassForOptions) {
  const std::pair<const char*, const char*> cases[] = {
      {"-rf", "./-rf"}, {"--help", "./--help"}, {"a-b", "a-b"}, {"/tmp/-x", "/tmp/-x"}, {"", ""}};
  for (const auto& [path, expected] : cases) EXPECT_EQ(path_argument(path), expected);
}

// The script succeeds only if its whole standard input equals pcm bytes. So both writes must
// arrive in order, and close_input must give it end of file before wait can return; after closing,
// write_input fails with bad_file_descriptor.
TEST(ChildProcess, IsFedByTheCallerAndWaitedFor) {
  auto child = ChildProcess::spawn({.arguments = {"/bin/sh", "-c", "test \"$(cat)\" = 'pcm bytes'"},
                                    .standard_output = OutputMode::Discard,
                                    .standard_error = OutputMode::Discard},
                                   InputMode::Pipe);
  ASSERT_TRUE(child.has_value());
  ASSERT_TRUE(child->write_input("pcm ").has_value());
  ASSERT_TRUE(child->write_input("bytes").has_value());
  child->close_input();
  auto status = child->wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->success()) << status->text();
  EXPECT_EQ(child->write_input("late").error(), std::errc::bad_file_descriptor);
}

// After the program has exited and been waited for, writing to it fails with broken_pipe instead
// of raising SIGPIPE, even with SIGPIPE at its default.
TEST(ChildProcess, WritingToAGoneProgramFailsAndDestructionKillsAndReaps) {
  ::signal(SIGPIPE, SIG_DFL);
  auto gone = ChildProcess::spawn({.arguments = {"true"},
                                   .standard_output = OutputMode::Discard,
                                   .standard_error = OutputMode::Discard},
                                  InputMode::Pipe);
  ASSERT_TRUE(gone.has_value());
  ASSERT_TRUE(gone->wait().has_value());
  EXPECT_EQ(gone->write_input("data").error(), std::errc::broken_pipe);

  // A running child that goes out of scope is killed and reaped by its destructor. Afterwards,
  // kill with signal 0 reports ESRCH, which only happens once the zombie has been collected too.
  pid_t pid = -1;
  {
    auto sleeper = ChildProcess::spawn({.arguments = {"sleep", "30"},
                                        .standard_output = OutputMode::Discard,
                                        .standard_error = OutputMode::Discard},
                                       InputMode::Null);
    ASSERT_TRUE(sleeper.has_value());
    pid = sleeper->pid();
    // try_wait gives no status while sleep is still running.
    EXPECT_FALSE(sleeper->try_wait().has_value());
  }
  errno = 0;
  EXPECT_EQ(::kill(pid, 0), -1) << "killed and reaped, so the pid is gone";
  EXPECT_EQ(errno, ESRCH);
  // A spec from command sets only the arguments and leaves both output modes unset; spawn refuses
  // it, as the message notes.
  EXPECT_FALSE(ChildProcess::spawn(command({"cat"}), InputMode::Pipe).has_value())
      << "nobody would read a capture";
}

}  // namespace
}  // namespace hollesmirn::core::platform
