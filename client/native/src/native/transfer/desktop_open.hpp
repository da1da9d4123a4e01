#pragma once
// Opening a local file or folder, or a web address, with the desktop's opener program
// (xdg-open).

#include <filesystem>
#include <functional>
#include <string>

#include "base/util/expected.hpp"
#include "window_input/window_system/web_address.hpp"

namespace hollesmirn::native {

// Starts the opener and returns. A failure to start it is returned as "{path}: {why}" (e.g.
// "xdg-open not found"); when it starts but then fails, `failed` is given the same form of text
// later, from another thread, never inside this call.
[[nodiscard]] Expected<void, std::string> open_with_desktop(
    const std::filesystem::path& path, std::function<void(std::string failure)> failed);

// The desktop's opener as the window's way to open web addresses: the address is its one
// argument, its standard streams are none.
[[nodiscard]] window_input::AddressOpener desktop_address_opener();

}  // namespace hollesmirn::native
