/*
 * Runs LeakSanitizer's check when HOLLESMIRN_LEAK_CHECK is defined; otherwise it does nothing.
 */
#include "core/platform/leak_check.hpp"

#ifdef HOLLESMIRN_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace hollesmirn::core::platform {

void check_for_leaks_before_exit() {
#ifdef HOLLESMIRN_LEAK_CHECK
  __lsan_do_leak_check();
#endif
}

}  // namespace hollesmirn::core::platform
