/*
 * Reports the broker command as unavailable and exits with 2.
 */
#include <cstdio>

#include "commands.hpp"

namespace hollesmirn::probe {

int run_broker(Args) {
  std::fputs("hollesmirn-probe broker: not available yet\n", stderr);
  return 2;
}

}  // namespace hollesmirn::probe
