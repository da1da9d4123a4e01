#pragma once
// Start-up failures the program cannot go on from.

#include <string_view>

namespace hollesmirn::native {

inline constexpr std::string_view kSubscriberFatalText = "Unable to install global subscriber";
inline constexpr std::string_view kRuntimeFatalText = "static rt config";
inline constexpr std::string_view kThreadFatalText = "failed to spawn thread";
inline constexpr int kFatalExitStatus = 70;  // EX_SOFTWARE

// Writes "fatal: {message}" (and ": {detail}" when there is one) to standard error, flushes
// the log and ends the process with kFatalExitStatus without running static destructors.
[[noreturn]] void fatal_error(std::string_view message, std::string_view detail = {});

}  // namespace hollesmirn::native
