#!/usr/bin/env python3
"""A window over the whole X display that turns from black to white and back on every key
press: the remote end of the echo benchmark (echo_latency.py). Prints "ready" once it is
shown and has the keyboard focus, then runs until killed.

    bench/key_flip_window.py :5
"""

import ctypes
import sys

import xlib_ctypes as x

# Larger than any screen the remote desktop is resized to, so it covers every size.
SIDE = 8192


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: key_flip_window.py DISPLAY")
    display = x.open_display(sys.argv[1])
    screen = x.XDefaultScreen(display)
    colours = (x.XBlackPixel(display, screen), x.XWhitePixel(display, screen))
    window = x.XCreateSimpleWindow(display, x.XRootWindow(display, screen), 0, 0, SIDE, SIDE, 0,
                                   colours[0], colours[0])
    x.XSelectInput(display, window,
                   x.KEY_PRESS_MASK | x.EXPOSURE_MASK | x.STRUCTURE_NOTIFY_MASK)
    x.XMapRaised(display, window)
    event = x.XEvent()
    while True:
        x.XNextEvent(display, ctypes.byref(event))
        if event.type == x.MAP_NOTIFY:
            break
    x.XSetInputFocus(display, window, x.REVERT_TO_POINTER_ROOT, x.CURRENT_TIME)
    x.XSync(display, 0)
    print("ready", flush=True)
    white = False
    while True:
        x.XNextEvent(display, ctypes.byref(event))
        if event.type != x.KEY_PRESS:
            continue
        white = not white
        x.XSetWindowBackground(display, window, colours[white])
        x.XClearWindow(display, window)
        x.XFlush(display)


if __name__ == "__main__":
    main()
