#!/usr/bin/env python3
"""A window over the whole X display that turns from black to white and back on every key
press: the remote end of the echo benchmark (echo_latency.py). With --glyph only a
character-sized square at the screen's centre flips, as a typed letter would appear; with
--every MS the whole window flips on its own every MS milliseconds, keys or not (the remote end
of flip_cpu.py). Prints "ready" once it is shown and has the keyboard focus, then runs until
killed.

    bench/key_flip_window.py :5 [--glyph | --every 20]
"""

import ctypes
import sys
import time

import xlib_ctypes as x

# Larger than any screen the remote desktop is resized to, so it covers every size.
SIDE = 8192
# A letter of a terminal's font.
GLYPH = (10, 20)


def main():
    every = None
    if len(sys.argv) == 4 and sys.argv[2] == "--every":
        every = float(sys.argv[3]) / 1000.0
    elif len(sys.argv) not in (2, 3) or sys.argv[2:] not in ([], ["--glyph"]):
        raise SystemExit("usage: key_flip_window.py DISPLAY [--glyph | --every MS]")
    glyph_only = sys.argv[2:] == ["--glyph"]
    display = x.open_display(sys.argv[1])
    screen = x.XDefaultScreen(display)
    colours = (x.XBlackPixel(display, screen), x.XWhitePixel(display, screen))
    window = x.XCreateSimpleWindow(display, x.XRootWindow(display, screen), 0, 0, SIDE, SIDE, 0,
                                   colours[0], colours[0])
    x.XSelectInput(display, window,
                   x.KEY_PRESS_MASK | x.EXPOSURE_MASK | x.STRUCTURE_NOTIFY_MASK)
    x.XMapRaised(display, window)
    root = x.XRootWindow(display, screen)
    flipping = window
    if glyph_only:
        flipping = x.XCreateSimpleWindow(display, window, 0, 0, *GLYPH, 0, colours[0], colours[0])
        x.XMapRaised(display, flipping)
    event = x.XEvent()
    while True:
        x.XNextEvent(display, ctypes.byref(event))
        if event.type == x.MAP_NOTIFY:
            break
    x.XSetInputFocus(display, window, x.REVERT_TO_POINTER_ROOT, x.CURRENT_TIME)
    x.XSync(display, 0)
    print("ready", flush=True)
    white = False
    if every is not None:
        flip_on_a_timer(display, window, colours, every)
    while True:
        x.XNextEvent(display, ctypes.byref(event))
        if event.type != x.KEY_PRESS:
            continue
        white = not white
        if glyph_only:
            # The viewer resizes the remote desktop after start: kept at the centre.
            width, height = x.window_size(display, root)
            x.XMoveWindow(display, flipping, (width - GLYPH[0]) // 2, (height - GLYPH[1]) // 2)
        x.XSetWindowBackground(display, flipping, colours[white])
        x.XClearWindow(display, flipping)
        x.XFlush(display)


def flip_on_a_timer(display, window, colours, every):
    """Flips the window every `every` seconds, on a schedule that does not drift."""
    white = False
    due = time.monotonic()
    while True:
        due += every
        time.sleep(max(0.0, due - time.monotonic()))
        white = not white
        x.XSetWindowBackground(display, window, colours[white])
        x.XClearWindow(display, window)
        x.XFlush(display)


if __name__ == "__main__":
    main()
