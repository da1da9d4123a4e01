#!/usr/bin/env python3
"""Watches an X display until five points of its screen (the four corners and the centre)
all show one colour, then prints how many seconds that took and ends ("lost" after the time
limit). With --click, first clicks the primary button where the pointer is (XTest) and times
from the click. Run by first_picture.py in a process of its own, so its polling never waits
for the fixtures' threads.

    bench/full_picture_watch.py DISPLAY RRGGBB [--click]

It prints "watching" when ready, then waits for a line on its input before it starts.
"""

import sys
import time

import xlib_ctypes as x

# Between two reads: the X server that shows the program is not kept busy by them.
POLL = 0.0005
TOLERANCE = 8


def matches(pixel, colour):
    return all(abs(((pixel >> shift) & 255) - ((colour >> shift) & 255)) <= TOLERANCE
               for shift in (16, 8, 0))


LIMIT = 30.0


def main():
    display = x.open_display(sys.argv[1])
    colour = int(sys.argv[2], 16)
    click = "--click" in sys.argv[3:]
    root = x.XRootWindow(display, x.XDefaultScreen(display))
    width, height = x.window_size(display, root)
    points = [(2, 2), (width - 3, 2), (2, height - 3), (width - 3, height - 3),
              (width // 2, height // 2)]
    print("watching", flush=True)
    sys.stdin.readline()
    if click:
        x.XTestFakeButtonEvent(display, 1, 1, 0)
        x.XTestFakeButtonEvent(display, 1, 0, 0)
        x.XSync(display, 0)
    started = time.monotonic()
    while time.monotonic() - started < LIMIT:
        if all(matches(x.pixel_at(display, root, *point), colour) for point in points):
            print(f"{time.monotonic() - started:.6f}", flush=True)
            return
        time.sleep(POLL)
    print("lost", flush=True)


if __name__ == "__main__":
    main()
