#pragma once
// The leak check of a sanitizer build, made on purpose: the program leaves with std::_Exit
// (threads may still run under the static objects), which skips the check LeakSanitizer
// makes at a normal exit. Other builds do nothing here.

namespace hollesmirn::core::platform {

// In a build with AddressSanitizer: reports what is allocated and no longer reachable, and
// ends the process with the sanitizer's failure code when something is (as the check at a
// normal exit would). ASAN_OPTIONS=detect_leaks=0 turns it off; the build defines
// HOLLESMIRN_LEAK_CHECK where the sanitizers are on.
void check_for_leaks_before_exit();

}  // namespace hollesmirn::core::platform
