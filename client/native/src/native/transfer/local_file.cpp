/*
 * Owns one POSIX file descriptor, opened by one of the two factories and given up by close, the
 * destructor or a move. Once given up, `fd_` becomes -1, so the descriptor is closed once. Reads
 * and writes retry calls interrupted by a signal. Every failure carries the text `os_error_text`
 * gives for errno.
 */
#include "native/transfer/local_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace hollesmirn::native {

std::string os_error_text(int error_number) {
  return std::error_code(error_number, std::generic_category()).message();
}

Expected<LocalFile, std::string> LocalFile::open_for_reading(const std::filesystem::path& path) {
  // The path was checked to be a regular file, but it can be swapped since: with O_NONBLOCK
  // a FIFO put in its place fails the read instead of blocking the sender for good.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return unexpected(os_error_text(errno));
  return LocalFile(fd);
}

Expected<LocalFile, std::string> LocalFile::create_new(const std::filesystem::path& path,
                                                       bool& already_exists) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  // Set before errno can change again, so the caller can tell a name already taken (EEXIST, which
  // O_EXCL with O_NOFOLLOW also gives for a symbolic link there) from any other failure.
  already_exists = fd < 0 && errno == EEXIST;
  if (fd < 0) return unexpected(os_error_text(errno));
  return LocalFile(fd);
}

LocalFile::LocalFile(LocalFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

LocalFile& LocalFile::operator=(LocalFile&& other) noexcept {
  // Without this check a self-move would close the descriptor and then keep its number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

LocalFile::~LocalFile() {
  if (fd_ >= 0) ::close(fd_);
}

Expected<std::size_t, std::string> LocalFile::read_some(std::span<std::uint8_t> buffer) {
  for (;;) {
    // A result of 0 is returned as it is, the end of the file. Only EINTR is retried, so EAGAIN
    // from the non-blocking open comes back as an error.
    const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return unexpected(os_error_text(errno));
  }
}

Expected<void, std::string> LocalFile::write_all(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    // A short write is no error: the span moves past what was put and the rest goes again, e.g. 10
    // put of 16 leaves 6.
    const ssize_t put = ::write(fd_, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return unexpected(os_error_text(errno));
    }
    bytes = bytes.subspan(static_cast<std::size_t>(put));
  }
  return {};
}

Expected<void, std::string> LocalFile::close() {
  // `fd_` is cleared first, so the destructor never closes it again, even when this close fails.
  const int fd = std::exchange(fd_, -1);
  if (fd >= 0 && ::close(fd) != 0) return unexpected(os_error_text(errno));
  return {};
}

}  // namespace hollesmirn::native
