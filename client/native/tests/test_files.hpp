#pragma once
// Helpers the native tests share: files written and read back (named ones and anonymous ones),
// and, from tests/support, the scratch folder and the scoped environment under their old names.

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "core/platform/anonymous_file.hpp"
#include "support/scoped_env.hpp"
#include "support/scratch_folder.hpp"

namespace hollesmirn::native::testing {

using test_support::ScratchFolder;

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void write_executable(const std::filesystem::path& path, std::string_view text) {
  write_file(path, text);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An anonymous file holding `bytes`.
inline core::platform::AnonymousFile spooled(std::string_view bytes) {
  auto file = core::platform::AnonymousFile::create();
  if (!file || !file->append(bytes)) throw std::runtime_error("no anonymous file for the test");
  return std::move(*file);
}

// Everything an anonymous file holds.
inline std::string read_file(const core::platform::AnonymousFile& file) {
  std::string bytes(file.size(), '\0');
  const ssize_t n = ::pread(file.descriptor(), bytes.data(), bytes.size(), 0);
  bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return bytes;
}

using test_support::ScopedEnvironment;
using test_support::ScopedVariable;

}  // namespace hollesmirn::native::testing
