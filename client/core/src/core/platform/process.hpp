#pragma once
// Local helper programs: started with posix_spawn from an argument vector (never through a
// shell), with our own descriptors closed in the child and SIGPIPE back at its default there.
//
//   run_process   runs a program to its end: standard input empty or fed from a byte string
//                 or a file, standard output and error drained together, an optional time
//                 limit.
//   ChildProcess  a running program the caller keeps feeding (e.g. an audio player); it is
//                 killed and reaped when the object goes.
//
// Both block the calling thread; from a coroutine, use run_blocking on the blocking pool.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/util/expected.hpp"

namespace hollesmirn::core::platform {

// Ignores SIGPIPE process-wide, so a write to a gone reader fails with EPIPE; call at start.
void ignore_sigpipe();

// A path handed to a program as an argument: one starting with "-" becomes "./-…", so it
// cannot be taken for an option.
[[nodiscard]] std::string path_argument(std::string_view path);

enum class OutputMode {
  Capture,  // into the result (run_process only)
  Discard,  // /dev/null
  Inherit,  // ours
};

struct ProcessSpec {
  // arguments[0] is the program: a path (with a "/"), or a name looked up on PATH by
  // find_program (absolute entries only; "/bin:/usr/bin" when PATH is unset).
  std::vector<std::string> arguments{};
  std::optional<std::filesystem::path> working_directory{};
  OutputMode standard_output = OutputMode::Capture;
  OutputMode standard_error = OutputMode::Capture;
};

struct ExitStatus {
  std::optional<int> code;    // set when the program exited
  std::optional<int> signal;  // set when a signal ended it

  [[nodiscard]] bool success() const { return code == 0; }
  // "exit status: 3" or "signal: 9"
  [[nodiscard]] std::string text() const;
};

struct ProcessResult {
  ExitStatus status;
  bool timed_out = false;  // the time limit passed and the program was killed
  std::string standard_output;
  std::string standard_error;
  // Feeding standard input failed, e.g. the program ended without reading it all.
  std::optional<std::error_code> input_error;

  [[nodiscard]] bool success() const { return !timed_out && status.success(); }
};

struct RunOptions {
  std::optional<std::string> input{};  // standard input; none: /dev/null
  // Standard input read from this open file from its start, in pieces, in place of `input`;
  // the descriptor stays the caller's.
  std::optional<int> input_file{};
  std::optional<std::chrono::milliseconds> time_limit{};
};

// Fails only when the program cannot be started (e.g. ENOENT) or waited for.
[[nodiscard]] Expected<ProcessResult, std::error_code> run_process(const ProcessSpec& command,
                                                                   const RunOptions& options = {});

enum class InputMode {
  Null,  // /dev/null
  Pipe,  // written by the caller through write_input
  Inherit,
};

// A started program, owned: destroying the object kills it (SIGKILL) and reaps it.
class ChildProcess {
 public:
  // Output modes: discard or inherit (nothing here reads a capture).
  [[nodiscard]] static Expected<ChildProcess, std::error_code> spawn(const ProcessSpec& command,
                                                                     InputMode input);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  [[nodiscard]] pid_t pid() const { return pid_; }

  // Writes all of `bytes` to the program's standard input, blocking while the pipe is full.
  // Fails with EPIPE once the program is gone, EBADF without an input pipe.
  [[nodiscard]] Expected<void, std::error_code> write_input(std::span<const std::byte> bytes);
  [[nodiscard]] Expected<void, std::error_code> write_input(std::string_view text);
  // The program sees end of file on its input.
  void close_input();
  // Bytes written to the input pipe that the program has not read yet (0 without a pipe).
  [[nodiscard]] std::size_t input_unread() const;

  // Blocks until the program has ended.
  [[nodiscard]] Expected<ExitStatus, std::error_code> wait();
  // Does not block: none while the program runs.
  [[nodiscard]] std::optional<ExitStatus> try_wait();
  // SIGKILL, unless it has been reaped already.
  void kill();

 private:
  ChildProcess(pid_t pid, int input_fd) : pid_(pid), input_fd_(input_fd) {}
  void release();

  pid_t pid_ = -1;
  int input_fd_ = -1;
  std::optional<ExitStatus> status_;
};

}  // namespace hollesmirn::core::platform
