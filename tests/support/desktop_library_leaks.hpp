#pragma once
// Include once per test program that starts SDL's video: the program's own suppressions of the
// desktop libraries' process-lifetime allocations, in sanitizer builds.

#include "window_input/loop/desktop_library_leaks.hpp"
