#include "core/platform/process.hpp"

// Sections: descriptors and pipes; waiting for an exit; starting a child; feeding and draining;
// small helpers and run_process; ChildProcess.

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "core/platform/environment.hpp"
#include "core/platform/program_lookup.hpp"
#include "core/platform/unique_fd.hpp"

extern char** environ;

namespace hollesmirn::core::platform {
namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

// ---- descriptors and pipes ----------------------------------------------------------------------

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

Expected<Pipe, std::error_code> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return unexpected(last_error());
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// Writes without ever raising SIGPIPE, whatever the process-wide disposition: the signal is
// blocked for this thread during the write and a SIGPIPE the write caused is consumed.
ssize_t write_without_sigpipe(int fd, const void* data, std::size_t size) {
  sigset_t pipe_signal;
  sigset_t previous;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  sigset_t pending;
  sigpending(&pending);
  const bool already_pending = sigismember(&pending, SIGPIPE) == 1;
  const ssize_t written = ::write(fd, data, size);
  const int error = errno;
  if (written < 0 && error == EPIPE && !already_pending) {
    const timespec no_wait{};
    while (sigtimedwait(&pipe_signal, nullptr, &no_wait) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return written;
}

// ---- waiting for an exit ------------------------------------------------------------------------

ExitStatus status_from_wait(int raw) {
  ExitStatus status;
  if (WIFEXITED(raw)) status.code = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) status.signal = WTERMSIG(raw);
  return status;
}

Expected<ExitStatus, std::error_code> wait_for_exit(pid_t pid, int flags, bool& exited) {
  int raw = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &raw, flags);
    if (done == pid) {
      exited = true;
      return status_from_wait(raw);
    }
    if (done == 0) {
      exited = false;
      return ExitStatus{};
    }
    if (errno != EINTR) return unexpected(last_error());
  }
}

// ---- starting a child ---------------------------------------------------------------------------

struct Started {
  pid_t pid = -1;
  UniqueFd input;   // our end of the child's standard input, when a pipe
  UniqueFd output;  // our end of a captured standard output
  UniqueFd error;   // our end of a captured standard error
};

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

// The file to run. A name is looked up on PATH here rather than by posix_spawnp, which would
// also search the working folder for an empty PATH entry; a relative path names a file from
// our working folder, not from the child's.
Expected<std::string, std::error_code> program_file(const ProcessSpec& command) {
  const std::string& program = command.arguments.front();
  if (program.find('/') == std::string::npos) {
    // With PATH unset, the system's default search path, as the exec functions use.
    const std::optional<std::string> path = environment_bytes("PATH");
    const auto found = find_program_in(program, path ? *path : std::string("/bin:/usr/bin"));
    if (!found) return unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
    return found->string();
  }
  if (!command.working_directory || program.front() == '/') return program;
  std::error_code ignored;
  return std::filesystem::absolute(program, ignored).string();
}

Expected<Started, std::error_code> start(const ProcessSpec& command, InputMode input) {
  if (command.arguments.empty() || command.arguments.front().empty()) {
    return unexpected(std::make_error_code(std::errc::invalid_argument));
  }
  auto program_path = program_file(command);
  if (!program_path) return unexpected(program_path.error());
  Started started;
  SpawnSetup setup;
  auto& actions = setup.actions_;
  std::vector<UniqueFd> child_ends;  // closed in the parent once the child has them

  auto attach_pipe = [&](int target, bool child_reads, UniqueFd& ours) -> std::error_code {
    auto pipe = make_pipe();
    if (!pipe) return pipe.error();
    UniqueFd& theirs = child_reads ? pipe->read : pipe->write;
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), target);
    ours = std::move(child_reads ? pipe->write : pipe->read);
    child_ends.push_back(std::move(theirs));
    return {};
  };

  switch (input) {
    case InputMode::Null:
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
      break;
    case InputMode::Pipe:
      if (auto failed = attach_pipe(0, true, started.input)) return unexpected(failed);
      break;
    case InputMode::Inherit:
      break;
  }
  const std::pair<OutputMode, int> outputs[] = {{command.standard_output, 1},
                                                {command.standard_error, 2}};
  for (const auto& [mode, target] : outputs) {
    switch (mode) {
      case OutputMode::Capture: {
        UniqueFd& ours = target == 1 ? started.output : started.error;
        if (auto failed = attach_pipe(target, false, ours)) return unexpected(failed);
        break;
      }
      case OutputMode::Discard:
        posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0);
        break;
      case OutputMode::Inherit:
        break;
    }
  }
  if (command.working_directory) {
    posix_spawn_file_actions_addchdir_np(&actions, command.working_directory->c_str());
  }
  // Sockets and files of ours, even without close-on-exec, stay out of helper programs.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  // The child starts with SIGPIPE at its default and no blocked signals, whatever we set.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigset_t no_mask;
  sigemptyset(&no_mask);
  posix_spawnattr_setsigdefault(&setup.attributes_, &defaults);
  posix_spawnattr_setsigmask(&setup.attributes_, &no_mask);
  posix_spawnattr_setflags(&setup.attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv;
  argv.reserve(command.arguments.size() + 1);
  for (const auto& argument : command.arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  const int failed = ::posix_spawn(&started.pid, program_path->c_str(), &actions,
                                   &setup.attributes_, argv.data(), environ);
  if (failed != 0) return unexpected(std::error_code(failed, std::system_category()));
  return started;
}

void kill_and_reap(pid_t pid) {
  ::kill(pid, SIGKILL);
  bool exited = false;
  (void)wait_for_exit(pid, 0, exited);
}

// ---- feeding and draining -----------------------------------------------------------------------

// What goes to the child's standard input: a byte string, or an open file read from its
// start one piece at a time, so a large document is never held in memory whole.
class InputFeed {
 public:
  explicit InputFeed(std::string_view bytes) : pending_(bytes) {}
  explicit InputFeed(int file) : file_(file) {}

  // The bytes to write next; empty once everything is fed.
  Expected<std::string_view, std::error_code> next() {
    while (pending_.empty() && file_ >= 0) {
      const ssize_t n = ::pread(file_, piece_, sizeof piece_, offset_);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return unexpected(last_error());
      if (n == 0) {
        file_ = -1;
        break;
      }
      offset_ += n;
      pending_ = std::string_view(piece_, static_cast<std::size_t>(n));
    }
    return pending_;
  }
  void consumed(std::size_t count) { pending_.remove_prefix(count); }

 private:
  std::string_view pending_;
  int file_ = -1;
  off_t offset_ = 0;
  char piece_[65536];
};

// Feeds standard input and drains both outputs until they close or the deadline passes.
// Returns false when the deadline passed.
bool exchange(Started& child, InputFeed& input, ProcessResult& result,
              std::optional<std::chrono::steady_clock::time_point> deadline) {
  // Takes the next bytes to feed; closes the child's input when there are none (or the file
  // cannot be read, which counts as a failed feed).
  auto next_input = [&]() -> std::string_view {
    auto next = input.next();
    if (!next) result.input_error = next.error();
    if (!next || next->empty()) child.input.reset();
    return next ? *next : std::string_view();
  };
  std::string_view to_feed;
  if (child.input) {
    ::fcntl(child.input.get(), F_SETFL, ::fcntl(child.input.get(), F_GETFL) | O_NONBLOCK);
    to_feed = next_input();
  }
  char buffer[65536];
  while (child.input || child.output || child.error) {
    pollfd fds[3];
    int count = 0;
    auto watch = [&](UniqueFd& fd, short events) {
      if (fd) fds[count++] = pollfd{fd.get(), events, 0};
    };
    watch(child.input, POLLOUT);
    watch(child.output, POLLIN);
    watch(child.error, POLLIN);
    int timeout_ms = -1;
    if (deadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          *deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      timeout_ms = static_cast<int>(left.count());
    }
    const int ready = ::poll(fds, static_cast<nfds_t>(count), timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {  // nothing more can be watched: stop feeding and draining
      if (child.input) result.input_error = last_error();
      child.input.reset();
      child.output.reset();
      child.error.reset();
      break;
    }
    if (ready == 0) continue;  // the deadline check above ends the loop
    for (int i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (child.input && fds[i].fd == child.input.get()) {
        const ssize_t n = write_without_sigpipe(fds[i].fd, to_feed.data(), to_feed.size());
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
          result.input_error = last_error();
          child.input.reset();
        } else if (n > 0) {
          input.consumed(static_cast<std::size_t>(n));
          to_feed = next_input();
        }
        continue;
      }
      UniqueFd& source =
          (child.output && fds[i].fd == child.output.get()) ? child.output : child.error;
      std::string& sink = &source == &child.output ? result.standard_output : result.standard_error;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sink.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        source.reset();
      }
    }
  }
  return true;
}

}  // namespace

// ---- small helpers and run_process --------------------------------------------------------------

void ignore_sigpipe() { ::signal(SIGPIPE, SIG_IGN); }

std::string path_argument(std::string_view path) {
  if (!path.empty() && path.front() == '-') return "./" + std::string(path);
  return std::string(path);
}

std::string ExitStatus::text() const {
  if (code) return "exit status: " + std::to_string(*code);
  if (signal) return "signal: " + std::to_string(*signal);
  return "still running";
}

Expected<ProcessResult, std::error_code> run_process(const ProcessSpec& command,
                                                     const RunOptions& options) {
  const bool fed = options.input || options.input_file;
  auto started = start(command, fed ? InputMode::Pipe : InputMode::Null);
  if (!started) return unexpected(started.error());
  auto& child = *started;
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (options.time_limit) deadline = std::chrono::steady_clock::now() + *options.time_limit;

  ProcessResult result;
  // On the heap: its piece buffer is too big for a small thread stack.
  auto input = options.input_file ? std::make_unique<InputFeed>(*options.input_file)
               : options.input    ? std::make_unique<InputFeed>(std::string_view(*options.input))
                                  : std::make_unique<InputFeed>(std::string_view());
  if (!exchange(child, *input, result, deadline)) {
    kill_and_reap(child.pid);
    result.timed_out = true;
    return result;
  }
  // Both outputs are closed; the program may still be running.
  bool exited = false;
  for (;;) {
    const int flags = deadline ? WNOHANG : 0;
    auto status = wait_for_exit(child.pid, flags, exited);
    if (!status) {
      kill_and_reap(child.pid);
      return unexpected(status.error());
    }
    if (exited) {
      result.status = *status;
      return result;
    }
    if (std::chrono::steady_clock::now() >= *deadline) {
      kill_and_reap(child.pid);
      result.timed_out = true;
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// ---- ChildProcess -------------------------------------------------------------------------------

Expected<ChildProcess, std::error_code> ChildProcess::spawn(const ProcessSpec& command,
                                                            InputMode input) {
  if (command.standard_output == OutputMode::Capture ||
      command.standard_error == OutputMode::Capture) {
    return unexpected(std::make_error_code(std::errc::invalid_argument));
  }
  auto started = start(command, input);
  if (!started) return unexpected(started.error());
  return ChildProcess(started->pid, started->input.release());
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      input_fd_(std::exchange(other.input_fd_, -1)),
      status_(std::exchange(other.status_, std::nullopt)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    release();
    pid_ = std::exchange(other.pid_, -1);
    input_fd_ = std::exchange(other.input_fd_, -1);
    status_ = std::exchange(other.status_, std::nullopt);
  }
  return *this;
}

ChildProcess::~ChildProcess() { release(); }

void ChildProcess::release() {
  close_input();
  if (pid_ > 0 && !status_) kill_and_reap(pid_);
  pid_ = -1;
}

Expected<void, std::error_code> ChildProcess::write_input(std::span<const std::byte> bytes) {
  if (input_fd_ < 0) return unexpected(std::make_error_code(std::errc::bad_file_descriptor));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write_without_sigpipe(input_fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return unexpected(last_error());
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

Expected<void, std::error_code> ChildProcess::write_input(std::string_view text) {
  return write_input(std::as_bytes(std::span(text.data(), text.size())));
}

void ChildProcess::close_input() {
  if (input_fd_ >= 0) ::close(input_fd_);
  input_fd_ = -1;
}

std::size_t ChildProcess::input_unread() const {
  int unread = 0;
  if (input_fd_ < 0 || ::ioctl(input_fd_, FIONREAD, &unread) != 0 || unread < 0) return 0;
  return static_cast<std::size_t>(unread);
}

Expected<ExitStatus, std::error_code> ChildProcess::wait() {
  if (status_) return *status_;
  if (pid_ <= 0) return unexpected(std::make_error_code(std::errc::no_child_process));
  bool exited = false;
  auto status = wait_for_exit(pid_, 0, exited);
  if (!status) return unexpected(status.error());
  status_ = *status;
  return *status_;
}

std::optional<ExitStatus> ChildProcess::try_wait() {
  if (status_ || pid_ <= 0) return status_;
  bool exited = false;
  auto status = wait_for_exit(pid_, WNOHANG, exited);
  if (status && exited) status_ = *status;
  return status_;
}

void ChildProcess::kill() {
  if (pid_ > 0 && !status_) ::kill(pid_, SIGKILL);
}

}  // namespace hollesmirn::core::platform
