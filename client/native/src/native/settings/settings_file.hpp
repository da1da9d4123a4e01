#pragma once
// A small file read and replaced whole, as the settings file is. Reading never waits on
// something that is not a regular file (a named pipe would hold the UI thread for good);
// replacing goes through a temporary sibling of this save's own and a rename, so a reader,
// in this process or another, sees the old text or the new one, never a part.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/util/expected.hpp"

namespace hollesmirn::native {

inline constexpr std::string_view kNotARegularFileText = "not a regular file";

// The whole file; none when it cannot be opened, is not a regular file once opened, or holds
// more than `max_bytes`.
[[nodiscard]] std::optional<std::string> read_regular_file(const std::filesystem::path& path,
                                                           std::size_t max_bytes);

// Puts `text` in place of the file at `path`. A link there whose target is a regular file of
// this user is written through (the link stays, the target keeps its permissions); any other
// link is replaced by the file. Anything else there that is not a regular file is left alone
// and refused. The error is the failure's text; no temporary file is left behind.
[[nodiscard]] Expected<void, std::string> replace_file(const std::filesystem::path& path,
                                                       std::string_view text);

}  // namespace hollesmirn::native
