#pragma once
// Helpers the native tests share: a private scratch folder, files written and read back (named
// ones and anonymous ones), and environment variables set for one test and put back afterwards.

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

#include "platform/anonymous_file.hpp"

namespace hollesmirn::native::testing {

// A folder of its own under /tmp, removed with everything in it at the end.
class ScratchFolder {
 public:
  explicit ScratchFolder(std::string_view stem = "hollesmirn-test") {
    std::string pattern = "/tmp/" + std::string(stem) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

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
inline platform::AnonymousFile spooled(std::string_view bytes) {
  auto file = platform::AnonymousFile::create();
  if (!file || !file->append(bytes)) throw std::runtime_error("no anonymous file for the test");
  return std::move(*file);
}

// Everything an anonymous file holds.
inline std::string read_file(const platform::AnonymousFile& file) {
  std::string bytes(file.size(), '\0');
  const ssize_t n = ::pread(file.descriptor(), bytes.data(), bytes.size(), 0);
  bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return bytes;
}

// Variables set (or unset) for the life of the object; each gets back the value it had
// before its first change.
class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

  // None unsets the variable.
  void set(const std::string& name, const std::optional<std::string>& value) {
    keep(name);
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  void unset(const std::string& name) { set(name, std::nullopt); }
  // Puts the variable back at the end, whatever else changes it meanwhile.
  void keep(const std::string& name) {
    if (saved_.count(name) != 0) return;
    const char* value = std::getenv(name.c_str());
    saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// One variable set (null: unset) for the life of the object.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) {
    environment_.set(name, value ? std::optional<std::string>(value) : std::nullopt);
  }

 private:
  ScopedEnvironment environment_;
};

}  // namespace hollesmirn::native::testing
