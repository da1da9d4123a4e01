#!/usr/bin/env python3
"""Counts the pictures that reach points of an X display: polls each point's pixel and counts
every change between black and white, for a number of seconds; prints one count a point, then
"done". Run by flip_cpu.py in a process of its own, so that its polling never waits for the
benchmark's other threads.

    bench/picture_count.py DISPLAY SECONDS X,Y [X,Y ...]
"""

import sys
import time

import xlib_ctypes as x
from pixel_echo import shade

# Between two rounds over the points: a picture shown for 20 ms is read several times.
POLL = 0.001


def main():
    if len(sys.argv) < 4:
        raise SystemExit("usage: picture_count.py DISPLAY SECONDS X,Y [X,Y ...]")
    display = x.open_display(sys.argv[1])
    root = x.XRootWindow(display, x.XDefaultScreen(display))
    seconds = float(sys.argv[2])
    points = [tuple(int(v) for v in point.split(",")) for point in sys.argv[3:]]
    last = [None] * len(points)
    counts = [0] * len(points)
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for i, point in enumerate(points):
            now = shade(x.pixel_at(display, root, *point))
            if now is None:
                continue
            if last[i] is not None and now != last[i]:
                counts[i] += 1
            last[i] = now
        time.sleep(POLL)
    for count in counts:
        print(count, flush=True)
    print("done", flush=True)


if __name__ == "__main__":
    main()
