#include "native/settings/settings_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <utility>

#include "core/platform/unique_fd.hpp"

namespace hollesmirn::native {
namespace {

namespace fs = std::filesystem;

std::string os_error(int code) { return std::error_code(code, std::generic_category()).message(); }

// Where a save puts its text, and the permissions to give it when they are kept.
struct Destination {
  fs::path path;
  std::optional<mode_t> mode;
};

Expected<Destination, std::string> destination_of(const fs::path& path) {
  struct stat at {};
  if (::lstat(path.c_str(), &at) != 0) {
    if (errno == ENOENT) return Destination{path, std::nullopt};
    return unexpected(os_error(errno));
  }
  if (S_ISREG(at.st_mode)) return Destination{path, std::nullopt};
  if (!S_ISLNK(at.st_mode)) return unexpected(std::string(kNotARegularFileText));
  // A link the user made to keep the file elsewhere (a dotfiles folder) is kept, but only a
  // file of the user's own is written through it.
  std::error_code failure;
  const fs::path target = fs::canonical(path, failure);
  struct stat aimed {};
  if (!failure && ::lstat(target.c_str(), &aimed) == 0 && S_ISREG(aimed.st_mode) &&
      aimed.st_uid == ::geteuid()) {
    return Destination{target, aimed.st_mode & 07777};
  }
  return Destination{path, std::nullopt};
}

// A new file beside `path` that no other save, in this process or another, uses: the
// process id and a count, with O_EXCL|O_NOFOLLOW refusing any name already taken (a
// planted link included).
Expected<std::pair<core::platform::UniqueFd, fs::path>, std::string> create_temporary_beside(
    const fs::path& path) {
  static std::atomic<unsigned> next{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path temporary = path;
    temporary += "." + std::to_string(::getpid()) + "-" + std::to_string(next++) + ".tmp";
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return std::pair{core::platform::UniqueFd(fd), std::move(temporary)};
    if (errno != EEXIST) return unexpected(os_error(errno));
  }
  return unexpected(os_error(EEXIST));
}

Expected<void, std::string> write_whole(core::platform::UniqueFd& file, std::string_view text,
                                        std::optional<mode_t> mode) {
  if (mode && ::fchmod(file.get(), *mode) != 0) return unexpected(os_error(errno));
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t step = ::write(file.get(), text.data() + written, text.size() - written);
    if (step < 0) {
      if (errno == EINTR) continue;
      return unexpected(os_error(errno));
    }
    written += static_cast<std::size_t>(step);
  }
  // On disk before the rename makes it the file.
  if (::fsync(file.get()) != 0) return unexpected(os_error(errno));
  if (const int code = file.close(); code != 0) return unexpected(os_error(code));
  return {};
}

}  // namespace

std::optional<std::string> read_regular_file(const fs::path& path, std::size_t max_bytes) {
  // O_NONBLOCK: opening a named pipe would otherwise wait for a writer.
  core::platform::UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) return std::nullopt;
  struct stat opened {};
  if (::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t step = ::read(file.get(), buffer, sizeof buffer);
    if (step < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (step == 0) return text;
    text.append(buffer, static_cast<std::size_t>(step));
    if (text.size() > max_bytes) return std::nullopt;
  }
}

Expected<void, std::string> replace_file(const fs::path& path, std::string_view text) {
  auto destination = destination_of(path);
  if (!destination) return unexpected(std::move(destination.error()));
  auto created = create_temporary_beside(destination->path);
  if (!created) return unexpected(std::move(created.error()));
  auto& [file, temporary] = *created;
  auto written = write_whole(file, text, destination->mode);
  if (written && ::rename(temporary.c_str(), destination->path.c_str()) != 0) {
    written = unexpected(os_error(errno));
  }
  if (!written) ::unlink(temporary.c_str());
  return written;
}

}  // namespace hollesmirn::native
