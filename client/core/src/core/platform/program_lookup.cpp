/*
 * Resolves a bare program name to a file without running it: the preferred folder is tried first,
 * then each absolute PATH entry from left to right, and the first candidate that qualifies wins.
 * find_program only fetches PATH and leaves the splitting and checks to find_program_in.
 */
#include "core/platform/program_lookup.hpp"

#include <system_error>

#include "core/platform/environment.hpp"

namespace hollesmirn::core::platform {
namespace {

namespace fs = std::filesystem;

bool qualifies(const fs::path& candidate, const ProgramLookup& lookup) {
  std::error_code error;
  const auto status = fs::status(candidate, error);
  // fs::status follows symbolic links. Any error, such as a missing file or an unreadable folder,
  // rejects only this candidate and does not end the search.
  if (error || !fs::is_regular_file(status)) return false;
  if (!lookup.require_execute_bit) return true;
  constexpr auto any_execute =
      fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  // One execute bit is enough, so a file that only its owner may run still qualifies when another
  // user looks it up.
  return (status.permissions() & any_execute) != fs::perms::none;
}

}  // namespace

std::optional<fs::path> find_program_in(std::string_view name,
                                        std::optional<std::string_view> path_value,
                                        const ProgramLookup& lookup) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  if (lookup.preferred_folder) {
    auto candidate = *lookup.preferred_folder / name;
    if (qualifies(candidate, lookup)) return candidate;
  }
  if (!path_value) return std::nullopt;
  std::string_view rest = *path_value;
  // With PATH "/usr/bin::bin:/opt", the loop tries /usr/bin, skips the empty and the relative
  // entry, then tries /opt. The last entry has no colon, so substr takes all of rest.
  for (;;) {
    const auto colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    // An empty or relative entry would search wherever the client was started from, where
    // anybody may have left a program of that name.
    if (!folder.empty() && folder.front() == '/') {
      fs::path candidate = fs::path(folder) / name;
      if (qualifies(candidate, lookup)) return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

std::optional<fs::path> find_program(std::string_view name, const ProgramLookup& lookup) {
  const auto path =
      lookup.path_must_be_unicode ? environment_text("PATH") : environment_bytes("PATH");
  return find_program_in(name, path ? std::optional<std::string_view>(*path) : std::nullopt,
                         lookup);
}

}  // namespace hollesmirn::core::platform
