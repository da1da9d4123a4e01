#pragma once
// Opening a local file or folder with the desktop's opener program (xdg-open).

#include <filesystem>
#include <string>

#include "util/expected.hpp"

namespace hollesmirn::native {

// Starts the opener and returns; only a failure to start it is reported, as "{path}: {error}".
// The opener runs on by itself and is reaped in the background.
[[nodiscard]] Expected<void, std::string> open_with_desktop(const std::filesystem::path& path);

}  // namespace hollesmirn::native
