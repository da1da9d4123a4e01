#!/usr/bin/env python3
"""Key-to-photon latency, the echo a typist feels: a key pressed on the local display reaches
a remote Xvnc, where a window over the whole desktop turns from black to white or back
(key_flip_window.py); the time until the local screen's centre pixel changes is the echo.
Our program and TigerVNC's viewer on the same Xvnc, side by side in one run. A measurement,
not a test.

Our program runs in a real window (Xvfb + openbox, full screen) and signs in through the test
broker and multiplexer of tests/fixtures; TigerVNC's viewer (xtigervncviewer, Debian's
tigervnc-viewer), full screen on the same kind of display, reaches the same Xvnc through a
plain TCP relay (the fixtures' shaping proxy, unpaced), so each has one relay on its way.
Both resize the remote desktop to the local screen. Key presses are XTest events on the local
display; pixel_echo.py, in a process of its own, polls the pixel with XGetImage.

    bench/echo_latency.py --client build/gcc/client/native/hollesmirn-client \\
        [--baseline OTHER-CLIENT] [--presses 60] [--rounds 2] [--screen 1920x1080] [--glyph]

Needs Xvnc and xtigervncviewer (tigervnc-standalone-server, tigervnc-viewer), Xvfb, openbox,
and libX11 and libXtst for the ctypes calls. Each round runs every program once, in turn;
the figures are p50 and p90 over all presses of each, with how many echoes were lost.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

from live_bench import (FlippingRemote, add_client_argument, load_average,  # noqa: E402
                        signed_in_window, tigervnc_viewer, use_client_argument)
from client_window import DesktopWithWindowManager, wait_for  # noqa: E402
from desktops import end_process, screen_size  # noqa: E402
from live_session import SESSION_UP_LINE  # noqa: E402
from shaping_proxy import ShapingProxy  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SETTLE = 2.0


def echo_times(display, presses):
    """[milliseconds or None] for `presses` key presses on `display`."""
    probe = subprocess.run([sys.executable, os.path.join(HERE, "pixel_echo.py"), display,
                            str(presses)], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           check=True)
    lines = probe.stdout.decode().split()
    if not lines or lines[-1] != "done":
        raise RuntimeError("pixel_echo.py ended early")
    return [None if line == "lost" else float(line) for line in lines[:-1]]


def wait_for_flipper_on_screen(display, size):
    """Until the local screen's centre shows the remote window (black or white)."""
    from pixel_echo import settled_shade  # noqa: E402 (needs no display until called)
    import xlib_ctypes as x

    handle = x.open_display(display)
    try:
        root = x.XRootWindow(handle, x.XDefaultScreen(handle))
        centre = (size[0] // 2, size[1] // 2)
        return wait_for(lambda: settled_shade(handle, root, centre, 0.5) is not None, 30)
    finally:
        x.XCloseDisplay(handle)


def run_ours(remote, screen, presses, program):
    with signed_in_window(remote.xvnc.port, screen_size(remote.xvnc.display), screen,
                          program) as (local, client):
        if not wait_for(lambda: SESSION_UP_LINE in client.log(), 30):
            raise RuntimeError("no session: " + client.log()[-2000:])
        if not wait_for(lambda: screen_size(remote.xvnc.display) == screen, 20):
            raise RuntimeError(f"remote desktop not resized to {screen}")
        if not wait_for_flipper_on_screen(local.display, screen):
            raise RuntimeError("the remote window never showed")
        client.move_pointer(screen[0] // 2, screen[1] // 2)
        time.sleep(SETTLE)
        return echo_times(local.display, presses)


def run_tigervnc(remote, screen, presses):
    relay = ShapingProxy(("127.0.0.1", remote.xvnc.port)).start()
    try:
        with DesktopWithWindowManager(*screen) as local:
            viewer = tigervnc_viewer(local.display, relay.port)
            try:
                if not wait_for_flipper_on_screen(local.display, screen):
                    raise RuntimeError("the viewer never showed the remote window")
                time.sleep(SETTLE)
                return echo_times(local.display, presses)
            finally:
                end_process(viewer)
    finally:
        relay.stop()


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(share * (len(ordered) - 1))))]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    add_client_argument(parser)
    parser.add_argument("--baseline", help="also another build of our program (before/after)")
    parser.add_argument("--presses", type=int, default=60, help="key presses a program a round")
    parser.add_argument("--rounds", type=int, default=2, help="rounds over all programs")
    parser.add_argument("--screen", default="1920x1080", help="local screen size")
    parser.add_argument("--glyph", action="store_true",
                        help="flip a letter-sized square at the centre, not the whole screen")
    args = parser.parse_args()
    use_client_argument(parser, args)
    screen = tuple(int(side) for side in args.screen.split("x"))
    print(f"load average before: {load_average()}, {os.cpu_count()} cores", flush=True)

    ours = os.environ["HOLLESMIRN_CLIENT"]  # each run sets it to the program it starts
    programs = {"ours": lambda r: run_ours(r, screen, args.presses, ours)}
    if args.baseline:
        baseline = os.path.abspath(args.baseline)
        programs["baseline"] = lambda r: run_ours(r, screen, args.presses, baseline)
    programs["TigerVNC viewer"] = lambda r: run_tigervnc(r, screen, args.presses)
    times = {name: [] for name in programs}
    remote = FlippingRemote(["--glyph"] if args.glyph else [])
    try:
        for round_number in range(args.rounds):
            for name, run in programs.items():
                got = run(remote)
                seen = [t for t in got if t is not None]
                times[name] += got
                print(f"round {round_number + 1} {name}: p50 {statistics.median(seen):.1f} ms, "
                      f"{len(got) - len(seen)} lost", flush=True)
    finally:
        remote.stop()
    for name, got in times.items():
        seen = [t for t in got if t is not None]
        print(f"{name}: p50 {percentile(seen, 0.5):.1f} ms, p90 {percentile(seen, 0.9):.1f} ms, "
              f"min {min(seen):.1f}, max {max(seen):.1f} ({len(seen)} echoes, "
              f"{len(got) - len(seen)} lost)")
    print(f"load average after: {load_average()}")


if __name__ == "__main__":
    main()
