#pragma once
// Opening web addresses in the desktop's browser. Only http: and https: addresses are
// opened: anything else (file:, javascript:, a path, an option) could make the opener run or
// show something the user never asked for.

#include <string>
#include <string_view>

#include "util/expected.hpp"

namespace hollesmirn::window_input {

// An error text when `url` is not an absolute http(s) address without spaces or control
// characters.
[[nodiscard]] Expected<void, std::string> validate_web_address(std::string_view url);

// Validates, then starts `xdg-open` with the address as its one argument; the opener runs
// on its own and is reaped in the background.
[[nodiscard]] Expected<void, std::string> open_web_address(std::string_view url);

}  // namespace hollesmirn::window_input
