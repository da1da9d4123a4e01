/*
 * Implements the moves and closes of UniqueFd. A moved-from or released object always holds -1.
 */
#include "core/platform/unique_fd.hpp"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace hollesmirn::core::platform {

UniqueFd::UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    // The descriptor already held is closed before the new one is taken.
    reset();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int UniqueFd::release() { return std::exchange(fd_, -1); }

void UniqueFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int UniqueFd::close() {
  // On an empty object this closes -1, which fails with EBADF, and that code is returned.
  const int status = ::close(std::exchange(fd_, -1));
  return status == 0 ? 0 : errno;
}

}  // namespace hollesmirn::core::platform
