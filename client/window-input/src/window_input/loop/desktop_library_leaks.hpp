#pragma once
// Include once per program that starts SDL's video, in its main source file. In a sanitizer
// build it suppresses the allocations the desktop libraries never free, which LeakSanitizer
// reports when the program ends; other builds get nothing from here.
//   - the GPU driver (Mesa), D-Bus and Xlib keep a few for the process's lifetime; the driver
//     is also unloaded before the check, which would hide where its allocations came from, so
//     it is pinned;
//   - SDL 2.26 leaves some of its own display and seat records at SDL_Quit (the X11 screens'
//     names and data, again at each screen change; on Wayland the outputs' and the seat's);
//     its inner functions carry no symbols, so SDL is named whole: a record of SDL's that the
//     program forgot to free would hide here too, which is why the program holds every SDL
//     object it makes (window, GL context, cursors, surfaces) in an owner that frees it;
//   - on Wayland the protocol objects SDL and libdecor leave behind (libwayland-client), the
//     font caches of libdecor's title bar (fontconfig, under pango and cairo) and SDL's
//     keyboard states (libxkbcommon).

#ifdef HOLLESMIRN_LEAK_CHECK

#include <dlfcn.h>

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n"
         "leak:libX11.so\n"
         "leak:libEGL_mesa.so\n"
         "leak:swrast_dri.so\n"
         "leak:libgallium\n"
         "leak:libglapi.so\n"
         "leak:libSDL2-2.0.so\n"
         "leak:libwayland-client.so\n"
         "leak:libfontconfig.so\n"
         "leak:libxkbcommon.so\n";
}

namespace hollesmirn::window_input {

// Keeps the Mesa driver loaded until the process ends.
inline const bool kDriverPinned = [] {
  for (const char* library : {"libEGL_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}) {
    dlopen(library, RTLD_NOW | RTLD_NODELETE);
  }
  return true;
}();

}  // namespace hollesmirn::window_input

#endif
