/*
 * Builds one report line and leaves at once; an empty detail adds no colon part.
 */
#include "native/app/fatal.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/log/log.hpp"

namespace hollesmirn::native {

void fatal_error(std::string_view message, std::string_view detail) {
  std::string report = "fatal: ";
  report += message;
  if (!detail.empty()) {
    report += ": ";
    report += detail;
  }
  report += '\n';
  // Flushed first, since _Exit runs no atexit handlers or destructors that could still write
  // queued log lines.
  log::flush();
  std::fwrite(report.data(), 1, report.size(), stderr);
  std::fflush(stderr);
  std::_Exit(kFatalExitStatus);
}

}  // namespace hollesmirn::native
