/*
 * Placeholder wire subcommand that ignores its arguments, reports on stderr that it is
 * unavailable, and returns status 2.
 */
#include <cstdio>

#include "commands.hpp"

namespace hollesmirn::probe {

int run_wire(Args) {
  std::fputs("hollesmirn-probe wire: not available yet\n", stderr);
  return 2;
}

}  // namespace hollesmirn::probe
