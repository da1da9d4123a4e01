#pragma once
// Running the desktop's own file or folder chooser: the first of zenity, kdialog, osascript
// and powershell found on PATH is the only one tried. Blocks the calling thread until the
// dialog closes, so it runs on a chooser thread of its own.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native/choosers/picker_commands.hpp"

namespace hollesmirn::native {

struct PickerBackend {
  std::string_view program;
  PickerCommand (*command)(PickerMode mode, std::string_view title);
  std::vector<std::string> (*parse)(std::string_view output);
};

// In the order they are tried.
[[nodiscard]] const std::array<PickerBackend, 4>& picker_backends();

// The file on PATH of that name, when it is a regular file with at least one execute bit
// (symbolic links followed; empty and relative entries skipped); none otherwise.
[[nodiscard]] std::optional<std::filesystem::path> find_in_path(std::string_view program);

// The chosen paths in the order the program printed them; empty when nothing was chosen,
// whatever the reason (no chooser program, cancelled, failed, no usable output). Only
// absolute paths count: a relative one would name a file from the client's working folder,
// which the user never chose.
[[nodiscard]] std::vector<std::string> run_native_picker(PickerMode mode, std::string_view title);

}  // namespace hollesmirn::native
