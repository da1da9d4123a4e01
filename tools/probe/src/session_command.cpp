/*
 * Placeholder session subcommand that ignores its arguments, reports on stderr that it is
 * unavailable, and returns status 2.
 */
#include <cstdio>

#include "commands.hpp"

namespace hollesmirn::probe {

int run_session(Args) {
  std::fputs("hollesmirn-probe session: not available yet\n", stderr);
  return 2;
}

}  // namespace hollesmirn::probe
