#pragma once
// The argument vectors of the four desktop chooser programs. Each vector starts with the
// program's name; the title is always one argument of its own (or is escaped into the
// script of the programs that take a script), so no title can change what is run.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hollesmirn::native {

enum class PickerMode {
  Folder,  // one existing folder
  Files,   // one or more files
};

using PickerCommand = std::vector<std::string>;

[[nodiscard]] PickerCommand zenity_command(PickerMode mode, std::string_view title);
[[nodiscard]] PickerCommand kdialog_command(PickerMode mode, std::string_view title);
[[nodiscard]] PickerCommand osascript_command(PickerMode mode, std::string_view title);
[[nodiscard]] PickerCommand powershell_command(PickerMode mode, std::string_view title);

// Where kdialog opens: "Downloads" in HOME when that folder exists, else HOME, else ".".
[[nodiscard]] std::string picker_start_dir();
// The same for a given HOME value (none: unset or not valid Unicode).
[[nodiscard]] std::string picker_start_dir_for(std::optional<std::string_view> home);

}  // namespace hollesmirn::native
