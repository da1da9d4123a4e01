#pragma once
// Include once per test program that starts SDL's video. The GPU driver, D-Bus and Xlib keep
// a few process-lifetime allocations that LeakSanitizer reports; the driver is also unloaded
// before the leak check, which would hide where its allocations came from, so it is pinned.

#include <dlfcn.h>

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n"
         "leak:libX11.so\n"
         "leak:libEGL_mesa.so\n"
         "leak:swrast_dri.so\n"
         "leak:libgallium\n"
         "leak:libglapi.so\n";
}

namespace hollesmirn::test_support {

// Keeps the Mesa driver loaded until the process ends.
inline const bool kDriverPinned = [] {
  for (const char* library : {"libEGL_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}) {
    dlopen(library, RTLD_NOW | RTLD_NODELETE);
  }
  return true;
}();

}  // namespace hollesmirn::test_support
