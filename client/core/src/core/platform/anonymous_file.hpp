#pragma once
// A file with no name: created in a temporary folder and never linked there (O_TMPFILE), or,
// where the file system cannot do that, created in a private folder and unlinked at once. No
// other process can open it, and it is gone when the descriptor closes, however the program
// ends. For peer-supplied data that would otherwise be held in memory.
//
//   auto file = AnonymousFile::create();       // in TMPDIR, else /tmp
//   file->append(bytes);                       // grows at its end
//   ::pread(file->descriptor(), ...);          // read back from any offset

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "base/util/expected.hpp"

namespace hollesmirn::core::platform {

class AnonymousFile {
 public:
  // In temporary_folder().
  [[nodiscard]] static Expected<AnonymousFile, std::error_code> create();
  [[nodiscard]] static Expected<AnonymousFile, std::error_code> create_in(
      const std::filesystem::path& folder);
  // What create_in falls back to: mkdtemp, mkstemp, unlink, rmdir. Public for its tests.
  [[nodiscard]] static Expected<AnonymousFile, std::error_code> create_unlinked_in(
      const std::filesystem::path& folder);

  AnonymousFile(AnonymousFile&& other) noexcept;
  AnonymousFile& operator=(AnonymousFile&& other) noexcept;
  AnonymousFile(const AnonymousFile&) = delete;
  AnonymousFile& operator=(const AnonymousFile&) = delete;
  ~AnonymousFile();

  // Writes all of `bytes` at the end. On failure the size stays what it was.
  [[nodiscard]] Expected<void, std::error_code> append(std::string_view bytes);
  // Bytes appended so far.
  [[nodiscard]] std::uint64_t size() const { return size_; }
  // Open for reading and writing; stays owned by this object.
  [[nodiscard]] int descriptor() const { return fd_; }

 private:
  explicit AnonymousFile(int fd) : fd_(fd) {}

  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace hollesmirn::core::platform
