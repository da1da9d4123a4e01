#include "native/settings/persisted_settings.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "base/text/utf8.hpp"
#include "core/wire/json_record.hpp"

template <>
struct hollesmirn::core::json::Record<hollesmirn::native::PersistedSettings> {
  using Settings = hollesmirn::native::PersistedSettings;
  static constexpr std::string_view text = "struct PersistedSettings";
  static constexpr auto fields = std::tuple{
      json::field<&Settings::downloads_dir>("downloads_dir").with_default(),
      json::field<&Settings::suppress_v1_features_on_startup>("suppress_v1_features_on_startup")
          .with_default()
          .alias("suppress_v2_features_on_startup"),
  };
};

namespace hollesmirn::native {
namespace {

namespace fs = std::filesystem;

std::optional<std::string_view> environment_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

SettingsError os_error(int code) {
  return SettingsError{std::error_code(code, std::generic_category()).message()};
}

// Owns a file descriptor.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  [[nodiscard]] int get() const { return fd_; }
  // Closes now and reports the close's error.
  [[nodiscard]] int close() {
    const int status = ::close(fd_);
    fd_ = -1;
    return status == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// Creates `path` afresh and writes `text` into it. A link or file planted at that name is
// removed first and O_EXCL|O_NOFOLLOW refuses anything that appears in between, so the
// write can never be redirected through a link.
Expected<void, SettingsError> write_new_file(const fs::path& path, std::string_view text) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return unexpected(os_error(errno));
  FileDescriptor file(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (file.get() < 0) return unexpected(os_error(errno));
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t step = ::write(file.get(), text.data() + written, text.size() - written);
    if (step < 0) {
      if (errno == EINTR) continue;
      return unexpected(os_error(errno));
    }
    written += static_cast<std::size_t>(step);
  }
  // On disk before the rename makes it the settings file.
  if (::fsync(file.get()) != 0) return unexpected(os_error(errno));
  if (const int code = file.close(); code != 0) return unexpected(os_error(code));
  return {};
}

// The whole file, or none when it cannot be read or is larger than any settings file.
std::optional<std::string> read_small_file(const fs::path& path) {
  constexpr std::size_t kMaxBytes = 1u << 20;
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return std::nullopt;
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
    if (text.size() > kMaxBytes) return std::nullopt;
  }
}

}  // namespace

std::optional<fs::path> settings_path_for(std::optional<std::string_view> xdg_config_home,
                                          std::optional<std::string_view> home) {
  fs::path base;
  if (xdg_config_home && text::is_valid_utf8(*xdg_config_home)) {
    base = fs::path(*xdg_config_home);
  } else if (home && text::is_valid_utf8(*home)) {
    base = fs::path(*home) / ".config";
  } else {
    return std::nullopt;
  }
  return base / "hollesmirn" / "settings.json";
}

std::optional<fs::path> settings_path() {
  return settings_path_for(environment_value("XDG_CONFIG_HOME"), environment_value("HOME"));
}

Expected<std::string, SettingsError> settings_text(const PersistedSettings& settings) {
  if (settings.downloads_dir && !text::is_valid_utf8(settings.downloads_dir->native())) {
    return unexpected(SettingsError{std::string(kInvalidUtf8PathText)});
  }
  return core::json::encode_indented(settings);
}

std::optional<PersistedSettings> parse_settings(std::string_view text) {
  auto parsed = core::json::decode<PersistedSettings>(text);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

PersistedSettings load_settings() {
  const auto path = settings_path();
  if (!path) return {};
  const auto text = read_small_file(*path);
  if (!text) return {};
  return parse_settings(*text).value_or(PersistedSettings{});
}

Expected<void, SettingsError> save_settings(const PersistedSettings& settings) {
  const auto path = settings_path();
  if (!path) return {};
  if (path->has_parent_path()) {
    std::error_code failure;
    fs::create_directories(path->parent_path(), failure);
    if (failure) return unexpected(SettingsError{failure.message()});
  }
  auto text = settings_text(settings);
  if (!text) return unexpected(std::move(text.error()));
  fs::path temporary = *path;
  temporary.replace_extension("json.tmp");
  if (auto written = write_new_file(temporary, *text); !written) return written;
  if (::rename(temporary.c_str(), path->c_str()) != 0) return unexpected(os_error(errno));
  return {};
}

}  // namespace hollesmirn::native
