// The leak check the programs make before their quick exit: in a sanitizer build it ends the
// process with LeakSanitizer's report when something allocated is lost, and returns when
// nothing is.

#include "core/platform/leak_check.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace hollesmirn::core::platform {
namespace {

// Allocates and forgets, out of line, so no register or stack slot of the caller keeps the
// address.
[[gnu::noinline]] void lose_allocations() {
  for (int i = 0; i < 8; ++i) {
    auto* volatile lost = new int[64];
    lost[0] = i;
  }
}

TEST(LeakCheck, ALostAllocationEndsTheProgramAndNothingLostLetsItGoOn) {
#ifndef HOLLESMIRN_LEAK_CHECK
  GTEST_SKIP() << "only a sanitizer build checks for leaks";
#endif
  EXPECT_DEATH(
      {
        lose_allocations();
        check_for_leaks_before_exit();
        std::_Exit(0);
      },
      "LeakSanitizer: detected memory leaks");
  EXPECT_EXIT(
      {
        const auto kept = std::make_unique<int[]>(64);
        check_for_leaks_before_exit();
        std::_Exit(kept ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace hollesmirn::core::platform
