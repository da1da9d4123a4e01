#pragma once
// Opening web addresses in the desktop's browser. Only http: and https: addresses are
// opened: anything else (file:, javascript:, a path, an option) could make the opener run or
// show something the user never asked for.

#include <functional>
#include <string>
#include <string_view>

#include "base/util/expected.hpp"

namespace hollesmirn::window_input {

// How a started opener ended: success, or why not.
using AddressOpenerEnded = std::function<void(Expected<void, std::string> outcome)>;

// The desktop's opener, handed in by the program: starts it with `address` as its one argument.
// Fails when it cannot start, and then `ended` is never called; else `ended` is called once,
// later, from another thread.
using AddressOpener = std::function<Expected<void, std::string>(const std::string& address,
                                                                AddressOpenerEnded ended)>;

// An error text when `url` is not an absolute http(s) address without spaces or control
// characters whose host is plain ASCII (letters, digits, dots and hyphens, or an IPv6 literal).
[[nodiscard]] Expected<void, std::string> validate_web_address(std::string_view url);

// Validates, then starts `opener` with the address. An address that is refused, a missing
// opener or one that cannot start fails here; how the opener ended goes to `ended` later,
// from another thread.
[[nodiscard]] Expected<void, std::string> open_web_address_and_report(const AddressOpener& opener,
                                                                      std::string_view url,
                                                                      AddressOpenerEnded ended);

// The same for callers that only need to know it started; an opener that fails later is
// logged (WARN).
[[nodiscard]] Expected<void, std::string> open_web_address(const AddressOpener& opener,
                                                           std::string_view url);

}  // namespace hollesmirn::window_input
