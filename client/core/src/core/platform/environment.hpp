#pragma once
// Reading the environment: the on/off switch rule every HOLLESMIRN_* switch follows,
// variables read as Unicode text, and the folder for temporary files.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace hollesmirn::core::platform {

// A switch value is on when it is valid UTF-8 and, with surrounding white space removed and
// ASCII letters lower-cased, exactly "1", "on", "yes" or "true".
[[nodiscard]] bool switch_value_is_on(std::string_view value);

// The variable `name` read as a switch; unset is off.
[[nodiscard]] bool environment_switch(const char* name);

// The variable's value when it is set and valid UTF-8; none otherwise.
[[nodiscard]] std::optional<std::string> environment_text(const char* name);

// The raw bytes of the variable's value, when set.
[[nodiscard]] std::optional<std::string> environment_bytes(const char* name);

// TMPDIR when it is set and not empty, else "/tmp".
[[nodiscard]] std::filesystem::path temporary_folder();

}  // namespace hollesmirn::core::platform
