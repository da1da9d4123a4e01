/*
 * Starts a private Xvfb with -displayfd pointing at the write end of a pipe, reads the display
 * number the server writes there, and keeps the child's PID so the destructor can terminate and
 * reap it. run_capture runs a shell command through popen and returns its standard output only
 * when the command's status is zero.
 */
#include "support/xvfb_server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace hollesmirn::test_support {

XvfbServer::XvfbServer(const std::vector<std::string>& extra_arguments) {
  int fds[2];
  if (pipe(fds) != 0) {
    return;
  }
  // The child inherits fds[1] under this number, and Xvfb writes its display number to it followed
  // by a newline.
  std::string fd_text = std::to_string(fds[1]);
  std::vector<std::string> args = {"Xvfb",         "-displayfd", fd_text, "-screen", "0",
                                   "1280x1024x24", "-nolisten",  "tcp",   "-noreset"};
  args.insert(args.end(), extra_arguments.begin(), extra_arguments.end());
  std::vector<char*> argv;
  for (std::string& arg : args) {
    // The pointers stay valid because args is not changed after this loop; posix_spawnp needs the
    // array to end with nullptr.
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Closing the read end in the child leaves this process as the pipe's only reader.
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's copy of the write end closed, an Xvfb that exits without writing makes read
  // return 0 and ends the loop instead of hanging.
  close(fds[1]);
  if (spawned != 0) {
    pid_ = -1;
    close(fds[0]);
    return;
  }
  std::string number;
  pollfd pfd{fds[0], POLLIN, 0};
  // Each poll waits up to 10 s for the next byte, so "42\n" gives number "42" and display ":42"; a
  // timeout leaves display_ empty while pid_ is still kept and ended later.
  while (poll(&pfd, 1, 10000) > 0) {
    char c = 0;
    if (read(fds[0], &c, 1) != 1 || c == '\n') {
      break;
    }
    number.push_back(c);
  }
  close(fds[0]);
  if (!number.empty()) {
    display_ = ":" + number;
  }
}

XvfbServer::~XvfbServer() {
  // pid_ stays -1 when pipe() or the spawn failed, so there is nothing to kill.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

std::optional<std::string> run_capture(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return std::nullopt;
  }
  std::string out;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
    out.append(buffer, n);
  }
  // Any nonzero wait status, whether an exit code or a signal, discards the output already
  // collected.
  const int status = pclose(pipe);
  if (status != 0) {
    return std::nullopt;
  }
  return out;
}

}  // namespace hollesmirn::test_support
