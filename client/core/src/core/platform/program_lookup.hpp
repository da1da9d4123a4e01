#pragma once
// Finding local programs on PATH without running one: each absolute entry of PATH (split at
// ":") joined with the program's name must be a regular file, symbolic links followed. Empty
// and relative entries are skipped, unlike a shell: they would search the working folder.

#include <filesystem>
#include <optional>
#include <string_view>

namespace hollesmirn::core::platform {

struct ProgramLookup {
  // Also require at least one execute permission bit (owner, group or others).
  bool require_execute_bit = true;
  // Folder tried before PATH, e.g. "/usr/bin".
  std::optional<std::filesystem::path> preferred_folder{};
  // Treat a PATH that is not valid UTF-8 as unset.
  bool path_must_be_unicode = false;
};

// The program's path, or none. A name holding "/" is never looked up.
[[nodiscard]] std::optional<std::filesystem::path> find_program(std::string_view name,
                                                                const ProgramLookup& lookup = {});

// The same against an explicit PATH value (none: PATH unset).
[[nodiscard]] std::optional<std::filesystem::path> find_program_in(
    std::string_view name, std::optional<std::string_view> path_value,
    const ProgramLookup& lookup = {});

}  // namespace hollesmirn::core::platform
