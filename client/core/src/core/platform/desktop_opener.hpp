#pragma once
// The desktop's opener program (xdg-open), started for one file, folder or web address. It can
// run as long as what it started (a browser kept in the foreground), so nobody waits for it on
// the spot: a failure to start it comes back at once, how it ended comes later, from the thread
// that reaps it.

#include <functional>
#include <string>

#include "base/util/expected.hpp"

namespace hollesmirn::core::platform {

inline constexpr const char* kDesktopOpener = "xdg-open";

// How the opener ended: success, or why not ("xdg-open failed (exit status: 4)").
using OpenerEnded = std::function<void(Expected<void, std::string> outcome)>;

struct OpenerRequest {
  std::string target;            // the opener's one argument
  bool inherit_streams = false;  // our standard input, output and error; else none
};

// Starts the opener. Fails with "xdg-open not found" when PATH has none, else with
// "xdg-open could not start: {}"; then `ended` is never called. Otherwise `ended` is called once,
// on another thread and never before this returns, when the opener has ended.
[[nodiscard]] Expected<void, std::string> start_desktop_opener(const OpenerRequest& request,
                                                               OpenerEnded ended);

}  // namespace hollesmirn::core::platform
