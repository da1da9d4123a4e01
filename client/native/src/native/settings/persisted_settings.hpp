#pragma once
// The two user preferences kept across launches, in "hollesmirn/settings.json" under the
// configuration folder. Reading never fails (any problem gives the defaults); writing goes
// through a temporary sibling of each save's own and a rename (settings_file.hpp).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/util/expected.hpp"

namespace hollesmirn::native {

struct PersistedSettings {
  std::optional<std::filesystem::path> downloads_dir;
  bool suppress_v1_features_on_startup = false;

  bool operator==(const PersistedSettings&) const = default;
};

struct SettingsError {
  std::string text;  // shown or logged by the caller
};

inline constexpr std::string_view kInvalidUtf8PathText = "path contains invalid UTF-8 characters";

// The settings file for the given XDG_CONFIG_HOME and HOME values (absent when unset). A set
// but empty XDG_CONFIG_HOME counts as set; a value that is not UTF-8 counts as unset.
[[nodiscard]] std::optional<std::filesystem::path> settings_path_for(
    std::optional<std::string_view> xdg_config_home, std::optional<std::string_view> home);
// The same for this process's environment.
[[nodiscard]] std::optional<std::filesystem::path> settings_path();

// The defaults when there is no path, the file cannot be read or does not parse.
[[nodiscard]] PersistedSettings load_settings();
// Success without writing anything when there is no settings path.
[[nodiscard]] Expected<void, SettingsError> save_settings(const PersistedSettings& settings);

// The file's text: four lines, two blanks of indentation, no final line break.
[[nodiscard]] Expected<std::string, SettingsError> settings_text(const PersistedSettings& settings);
// The record in the file's text, by the JSON record rules; none when it does not parse.
[[nodiscard]] std::optional<PersistedSettings> parse_settings(std::string_view text);

}  // namespace hollesmirn::native
