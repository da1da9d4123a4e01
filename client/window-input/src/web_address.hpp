#pragma once
// Opening web addresses in the desktop's browser. Only http: and https: addresses are
// opened: anything else (file:, javascript:, a path, an option) could make the opener run or
// show something the user never asked for.

#include <string>
#include <string_view>

#include "platform/desktop_opener.hpp"
#include "util/expected.hpp"

namespace hollesmirn::window_input {

// An error text when `url` is not an absolute http(s) address without spaces or control
// characters.
[[nodiscard]] Expected<void, std::string> validate_web_address(std::string_view url);

// Validates, then starts `xdg-open` with the address as its one argument. An address that is
// refused or an opener that cannot start fails here; how the opener ended goes to `ended`
// later, from another thread (see platform/desktop_opener.hpp).
[[nodiscard]] Expected<void, std::string> open_web_address_and_report(std::string_view url,
                                                                      platform::OpenerEnded ended);

// The same for callers that only need to know it started; an opener that fails later is
// logged (WARN).
[[nodiscard]] Expected<void, std::string> open_web_address(std::string_view url);

}  // namespace hollesmirn::window_input
