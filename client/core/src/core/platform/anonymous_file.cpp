/*
 * Creates nameless temporary files and appends to them with positioned writes. create_in first
 * asks the kernel for an O_TMPFILE file in the folder. Only when that open is refused as
 * unsupported does it fall back to create_unlinked_in, which makes a private directory, creates a
 * file in it, and removes both names at once. The object owns the descriptor and closes it on
 * destruction or move-assignment. It also tracks the appended size, which append keeps equal to
 * the file length.
 */
#include "core/platform/anonymous_file.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "core/platform/environment.hpp"

namespace hollesmirn::core::platform {
namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

// Kernels or file systems without O_TMPFILE answer with one of these.
bool tmpfile_unsupported(int error) { return error == EOPNOTSUPP || error == EISDIR; }

}  // namespace

Expected<AnonymousFile, std::error_code> AnonymousFile::create() {
  return create_in(temporary_folder());
}

Expected<AnonymousFile, std::error_code> AnonymousFile::create_in(
    const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return AnonymousFile(fd);
  // Errors other than the two "unsupported" answers, such as a missing folder or a refused
  // permission, are returned as they are, with no fallback.
  if (!tmpfile_unsupported(errno)) return unexpected(last_error());
  return create_unlinked_in(folder);
}

Expected<AnonymousFile, std::error_code> AnonymousFile::create_unlinked_in(
    const std::filesystem::path& folder) {
  // The name exists for a moment only, inside a folder nobody else may enter.
  std::string private_folder = (folder / "hollesmirn-XXXXXX").native();
  if (::mkdtemp(private_folder.data()) == nullptr) return unexpected(last_error());
  std::string name = private_folder + "/spool-XXXXXX";
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  // errno is captured now, because unlink and rmdir below may overwrite it.
  const std::error_code failure = fd < 0 ? last_error() : std::error_code();
  if (fd >= 0) ::unlink(name.c_str());
  ::rmdir(private_folder.c_str());
  if (fd < 0) return unexpected(failure);
  return AnonymousFile(fd);
}

AnonymousFile::AnonymousFile(AnonymousFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

AnonymousFile& AnonymousFile::operator=(AnonymousFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

AnonymousFile::~AnonymousFile() {
  if (fd_ >= 0) ::close(fd_);
}

Expected<void, std::error_code> AnonymousFile::append(std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    // The offset is given explicitly, so the descriptor's own file position is neither used nor
    // moved.
    const ssize_t n = ::pwrite(fd_, bytes.data() + written, bytes.size() - written,
                               static_cast<off_t>(size_ + written));
    if (n < 0 && errno == EINTR) continue;
    // A write that stores zero bytes is reported as a full device, which also stops the loop from
    // spinning.
    if (n <= 0) {
      const std::error_code failure =
          n < 0 ? last_error() : std::make_error_code(std::errc::no_space_on_device);
      // A partial write is cut off again, so the file holds exactly what `size` says.
      (void)::ftruncate(fd_, static_cast<off_t>(size_));
      return unexpected(failure);
    }
    written += static_cast<std::size_t>(n);
  }
  // size_ grows only after every byte has landed.
  size_ += written;
  return {};
}

}  // namespace hollesmirn::core::platform
