#!/usr/bin/env python3
"""Presses a key on an X display through XTest and times how long the pixel at the screen's
centre takes to turn from black to white or back; prints one time a line, in milliseconds
("lost" when it did not change within 2 s), then "done". Run by echo_latency.py in a process
of its own, so that its polling never waits for the relays' threads.

    bench/pixel_echo.py DISPLAY PRESSES
"""

import random
import sys
import time

import xlib_ctypes as x

KEY = b"x"
TIMEOUT = 2.0
# A pause between a press and the next, spread so the presses fall anywhere in a frame.
PAUSE = (0.12, 0.25)
# Between two reads of the pixel: the X server that shows the viewer is not kept busy by them.
POLL = 0.0005


def shade(pixel):
    """"black", "white" or None (anything else: a picture still being drawn)."""
    channels = ((pixel >> 16) & 255, (pixel >> 8) & 255, pixel & 255)
    if max(channels) < 64:
        return "black"
    if min(channels) > 192:
        return "white"
    return None


def settled_shade(display, root, at, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        now = shade(x.pixel_at(display, root, *at))
        if now is not None:
            return now
        time.sleep(0.01)
    return None


def echo_ms(display, root, at, keycode):
    """One press: the time until the pixel shows the other shade, or None."""
    before = settled_shade(display, root, at)
    x.XTestFakeKeyEvent(display, keycode, 1, 0)
    x.XFlush(display)
    pressed = time.perf_counter()
    seen = None
    while time.perf_counter() - pressed < TIMEOUT:
        now = shade(x.pixel_at(display, root, *at))
        if now is not None and now != before:
            seen = (time.perf_counter() - pressed) * 1000.0
            break
        time.sleep(POLL)
    x.XTestFakeKeyEvent(display, keycode, 0, 0)
    x.XFlush(display)
    return seen


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: pixel_echo.py DISPLAY PRESSES")
    display = x.open_display(sys.argv[1])
    screen = x.XDefaultScreen(display)
    root = x.XRootWindow(display, screen)
    at = (x.XDisplayWidth(display, screen) // 2, x.XDisplayHeight(display, screen) // 2)
    keycode = x.XKeysymToKeycode(display, x.XStringToKeysym(KEY))
    for _ in range(int(sys.argv[2])):
        seen = echo_ms(display, root, at, keycode)
        print("lost" if seen is None else f"{seen:.2f}", flush=True)
        time.sleep(random.uniform(*PAUSE))
    print("done", flush=True)


if __name__ == "__main__":
    main()
