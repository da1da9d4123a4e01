#pragma once
// Now in window_input/shared/; this path stays for the includes that still name it.

#include "window_input/shared/viewport_commands.hpp"
