#include "web_address.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

namespace hollesmirn::window_input {
namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) {
    return false;
  }
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    if (c != prefix[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

Expected<void, std::string> validate_web_address(std::string_view url) {
  std::size_t rest = 0;
  if (starts_with_ignoring_case(url, "https://")) {
    rest = 8;
  } else if (starts_with_ignoring_case(url, "http://")) {
    rest = 7;
  } else {
    return unexpected(std::string("only http and https addresses are opened"));
  }
  if (rest >= url.size() || url[rest] == '/') {
    return unexpected(std::string("address has no host"));
  }
  for (char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) {
      return unexpected(std::string("address contains spaces or control characters"));
    }
  }
  return {};
}

Expected<void, std::string> open_web_address(std::string_view url) {
  if (auto valid = validate_web_address(url); !valid) {
    return valid;
  }
  std::string program = "xdg-open";
  std::string argument(url);
  std::vector<char*> argv = {program.data(), argument.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
  }
  pid_t pid = -1;
  const int status = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (status != 0) {
    return unexpected("xdg-open: " + std::string(std::strerror(status)));
  }
  // The opener may stay until the browser it started exits, so it gets no time limit; a
  // background thread only reaps it.
  std::thread([pid] {
    int ignored = 0;
    while (waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace hollesmirn::window_input
