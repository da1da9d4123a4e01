#pragma once
// A local file opened for reading or created for writing, owned by its descriptor, with the
// operating system's error texts on failure.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "base/util/expected.hpp"

namespace hollesmirn::native {

class LocalFile {
 public:
  // Symbolic links followed.
  [[nodiscard]] static Expected<LocalFile, std::string> open_for_reading(
      const std::filesystem::path& path);
  // Fails when anything, a symbolic link included, is already at `path`.
  [[nodiscard]] static Expected<LocalFile, std::string> create_new(
      const std::filesystem::path& path, bool& already_exists);

  LocalFile(LocalFile&& other) noexcept;
  LocalFile& operator=(LocalFile&& other) noexcept;
  LocalFile(const LocalFile&) = delete;
  LocalFile& operator=(const LocalFile&) = delete;
  ~LocalFile();

  // Bytes read into `buffer`; 0 at the end of the file.
  [[nodiscard]] Expected<std::size_t, std::string> read_some(std::span<std::uint8_t> buffer);
  [[nodiscard]] Expected<void, std::string> write_all(std::span<const std::uint8_t> bytes);
  // Flushes and closes; reports a late write error.
  [[nodiscard]] Expected<void, std::string> close();

 private:
  explicit LocalFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// The operating system's text for `errno`.
[[nodiscard]] std::string os_error_text(int error_number);

}  // namespace hollesmirn::native
