/*
 * Finds, reads and writes the settings file. Its path comes from XDG_CONFIG_HOME or else HOME.
 * Loading reads a bounded amount through read_regular_file and falls back to the defaults on any
 * problem. Saving creates the folder, encodes the record and hands the text to replace_file.
 * Parsing accepts a JSON object, read through the Record description below, or a two-element array
 * in field order.
 */
#include "native/settings/persisted_settings.hpp"

#include <cstdlib>
#include <utility>

#include "base/text/utf8.hpp"
#include "core/json/json_record.hpp"
#include "native/settings/settings_file.hpp"

template <>
struct hollesmirn::core::json::Record<hollesmirn::native::PersistedSettings> {
  using Settings = hollesmirn::native::PersistedSettings;
  static constexpr std::string_view text = "struct PersistedSettings";
  // Both fields take their defaults when absent, and the second is also read under the key
  // suppress_v2_features_on_startup.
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

}  // namespace

std::optional<fs::path> settings_path_for(std::optional<std::string_view> xdg_config_home,
                                          std::optional<std::string_view> home) {
  fs::path base;
  // An unset variable is none, but a set and empty one is kept: an empty XDG_CONFIG_HOME gives the
  // relative path hollesmirn/settings.json and HOME is not consulted.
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
  // The path must be UTF-8 to go into the JSON text, so a path of other bytes is refused.
  if (settings.downloads_dir && !text::is_valid_utf8(settings.downloads_dir->native())) {
    return unexpected(SettingsError{std::string(kInvalidUtf8PathText)});
  }
  return core::json::encode_indented(settings);
}

std::optional<PersistedSettings> parse_settings(std::string_view text) {
  // The array form holds both fields in order; the record reader would take a shorter one.
  const std::size_t first = text.find_first_not_of(" \t\n\r");
  if (first != std::string_view::npos && text[first] == '[') {
    auto pair = core::json::decode<std::pair<std::optional<fs::path>, bool>>(text);
    if (!pair) return std::nullopt;
    return PersistedSettings{std::move(pair->first), pair->second};
  }
  auto parsed = core::json::decode<PersistedSettings>(text);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

PersistedSettings load_settings() {
  const auto path = settings_path();
  if (!path) return {};
  // Far more than any settings file; a bigger one is not read.
  constexpr std::size_t kMaxBytes = 1u << 20;
  const auto text = read_regular_file(*path, kMaxBytes);
  if (!text) return {};
  return parse_settings(*text).value_or(PersistedSettings{});
}

Expected<void, SettingsError> save_settings(const PersistedSettings& settings) {
  const auto path = settings_path();
  if (!path) return {};
  if (path->has_parent_path()) {
    std::error_code failure;
    // create_directories succeeds when the folder already exists, so only a real failure, such as
    // a file in the way, stops the save.
    fs::create_directories(path->parent_path(), failure);
    if (failure) return unexpected(SettingsError{failure.message()});
  }
  auto text = settings_text(settings);
  if (!text) return unexpected(std::move(text.error()));
  // replace_file's plain text error is wrapped so that every failure reaches the caller as a
  // SettingsError.
  if (auto replaced = replace_file(*path, *text); !replaced) {
    return unexpected(SettingsError{std::move(replaced.error())});
  }
  return {};
}

}  // namespace hollesmirn::native
