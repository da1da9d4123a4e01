#!/usr/bin/env python3
"""From the Connect click to the first full picture: the time a user waits between pressing
Connect and seeing the whole remote desktop on the local screen. Beside it, TigerVNC's viewer
on the same Xvnc from its start to its first full picture (it has no sign-in: its figure is
what the RFB part alone can take). A measurement, not a test.

The remote desktop (Xvnc behind the test multiplexer, tests/fixtures) shows one plain colour;
full_picture_watch.py, in a process of its own, polls five points of the local screen (the
corners and the centre) until all show it. Our program runs in a real window (Xvfb + openbox),
signs in through the test broker, goes full screen and resizes the remote desktop to the local
screen; the viewer runs full screen on the same kind of display, the remote already at that
size. The steps in between are read off our program's log (its own clock): the session up,
the first picture asked for.

    bench/first_picture.py --client build/gcc/client/native/hollesmirn-client \\
        [--baseline OTHER-CLIENT] [--runs 5] [--screen 1920x1080]
"""

import argparse
import datetime
import os
import statistics
import subprocess
import sys
import time

from live_bench import add_client_argument, load_average, tigervnc_viewer, use_client_argument
from client_window import DesktopWithWindowManager, wait_for  # noqa: E402
from demo_workspace import DEMO_PASSWORD, DESKTOP_SIZE, DEMO_USER  # noqa: E402
from desktops import end_process, run_x, screen_size, set_screen_size  # noqa: E402
from live_session import (SESSION_UP_LINE, Cleanups, new_client_window,  # noqa: E402
                          start_live_session_pieces)

HERE = os.path.dirname(os.path.abspath(__file__))
COLOUR = "3070c0"
# Fields of the sign-in form and its Connect button at the compact window's fixed points.
USER_FIELD, PASSWORD_FIELD, CONNECT = (260, 355), (260, 409), (260, 537)


class Watch:
    """full_picture_watch.py on `display`, ready to time the step it is started for."""

    def __init__(self, display, click=False):
        self.proc = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "full_picture_watch.py"), display, COLOUR]
            + (["--click"] if click else []),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        if self.proc.stdout.readline().strip() != b"watching":
            raise RuntimeError("the picture watch did not start")

    def start(self):
        """Starts the clock (and clicks, when asked to); returns the wall-clock time."""
        self.proc.stdin.write(b"go\n")
        self.proc.stdin.flush()
        return time.time()

    def milliseconds(self):
        """From the start to the first full picture, or None."""
        line = self.proc.stdout.readline().strip()
        self.proc.wait()
        return None if line in (b"", b"lost") else float(line) * 1000


def log_time(client, text):
    """The wall-clock time (seconds since the epoch) of the client's first log line holding
    `text`, or None."""
    for line in client.log().splitlines():
        if text in line:
            stamp = line.split()[0].rstrip("Z")
            return datetime.datetime.fromisoformat(stamp).replace(
                tzinfo=datetime.timezone.utc).timestamp()
    return None


def run_ours(pieces, program):
    """(click to picture, click to session up) in milliseconds."""
    os.environ["HOLLESMIRN_CLIENT"] = program
    client = new_client_window(pieces)
    try:
        client.start()
        client.click(*USER_FIELD)
        client.type_text(DEMO_USER)
        client.click(*PASSWORD_FIELD)
        client.type_text(DEMO_PASSWORD)
        client.move_pointer(*CONNECT)
        watch = Watch(pieces.local.display, click=True)
        clicked = watch.start()
        picture = watch.milliseconds()
        if picture is None:
            raise RuntimeError("no full picture: " + client.log()[-2000:])
        up = log_time(client, SESSION_UP_LINE)
        return picture, (up - clicked) * 1000 if up else None
    finally:
        client.stop()


def run_viewer(pieces, screen):
    set_screen_size(pieces.remote.display, *screen)
    with DesktopWithWindowManager(*screen) as local:
        watch = Watch(local.display)
        watch.start()
        viewer = tigervnc_viewer(local.display, pieces.remote.port)
        try:
            picture = watch.milliseconds()
            if picture is None:
                raise RuntimeError("the viewer never showed the remote desktop")
            return picture
        finally:
            end_process(viewer)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    add_client_argument(parser)
    parser.add_argument("--baseline", help="also another build of our program (before/after)")
    parser.add_argument("--runs", type=int, default=5, help="runs of each program, in turn")
    parser.add_argument("--screen", default="1920x1080", help="local screen size")
    args = parser.parse_args()
    use_client_argument(parser, args)
    screen = tuple(int(side) for side in args.screen.split("x"))
    print(f"load average before: {load_average()}, {os.cpu_count()} cores", flush=True)

    programs = {"ours": os.environ["HOLLESMIRN_CLIENT"]}
    if args.baseline:
        programs["baseline"] = os.path.abspath(args.baseline)
    figures = {name: [] for name in [*programs, "TigerVNC viewer"]}
    up_figures = {name: [] for name in programs}
    pieces = Cleanups()
    try:
        start_live_session_pieces(pieces, screen)
        run_x(pieces.remote.display, ["xsetroot", "-solid", "#" + COLOUR])
        for run in range(args.runs):
            for name, program in programs.items():
                # Each sign-in starts from the broker's size, as a new session does.
                set_screen_size(pieces.remote.display, *DESKTOP_SIZE)
                wait_for(lambda: screen_size(pieces.remote.display) == DESKTOP_SIZE, 10)
                picture, up = run_ours(pieces, program)
                figures[name].append(picture)
                if up is not None:
                    up_figures[name].append(up)
                print(f"run {run + 1} {name}: {picture:.0f} ms to the full picture"
                      + (f", session up at {up:.0f} ms" if up is not None else ""), flush=True)
            viewer = run_viewer(pieces, screen)
            figures["TigerVNC viewer"].append(viewer)
            print(f"run {run + 1} TigerVNC viewer: {viewer:.0f} ms from its start", flush=True)
    finally:
        pieces.run()
    for name, got in figures.items():
        line = (f"{name}: median {statistics.median(got):.0f} ms "
                f"(min {min(got):.0f}, max {max(got):.0f})")
        if up_figures.get(name):
            line += f", session up at {statistics.median(up_figures[name]):.0f} ms"
        print(line)
    print(f"load average after: {load_average()}")


if __name__ == "__main__":
    main()
