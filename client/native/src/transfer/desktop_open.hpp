#pragma once
// Opening a local file or folder with the desktop's opener program (xdg-open).

#include <filesystem>
#include <functional>
#include <string>

#include "util/expected.hpp"

namespace hollesmirn::native {

// Starts the opener and returns. A failure to start it is returned as "{path}: {why}" (e.g.
// "xdg-open not found"); when it starts but then fails, `failed` is given the same form of text
// later, from another thread, never inside this call.
[[nodiscard]] Expected<void, std::string> open_with_desktop(
    const std::filesystem::path& path, std::function<void(std::string failure)> failed);

}  // namespace hollesmirn::native
