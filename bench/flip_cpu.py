#!/usr/bin/env python3
"""CPU per picture of a whole-screen change: a window over the whole remote Xvnc turns from
black to white and back every 20 ms on its own (key_flip_window.py --every), and each program
shows it full screen; over a span of seconds, the program's CPU (utime + stime of all its
threads) and how many pictures reach the centre of each local monitor (picture_count.py, in a
process of its own). Our program (and with --baseline another build of it) and TigerVNC's
viewer on the same Xvnc, in turn, in one run. A measurement, not a test.

    bench/flip_cpu.py --client build/gcc/client/native/hollesmirn-client \\
        [--baseline OTHER-CLIENT] [--screen 1920x1080] [--monitors 2] [--seconds 10] \\
        [--rounds 3] [--every 20] [--perf PREFIX]

One monitor: the local desktop is an Xvfb of --screen with openbox, the program full screen.
--monitors 2: an Xvnc of two --screen monitors side by side (RandR monitors, as the all-screens
scenario lays them out), our program in its "All screens" arrangement and TigerVNC's viewer
full screen over all monitors (-FullScreenMode=All). Ours signs in through the test broker and
multiplexer of tests/fixtures; the viewer reaches the Xvnc through a plain TCP relay. Both
resize the remote desktop to the local screen. TigerVNC's viewer does not span two monitors
under openbox (which lacks _NET_WM_FULLSCREEN_MONITORS: it takes the first one), so with
--monitors 2 it runs full screen on one monitor of the same pixel count (an Xvfb of 3840x1080
for two 1920x1080).

Figures per run: CPU as a share of one core, pictures a second at each monitor's centre, and
CPU per picture in milliseconds per megapixel of the remote desktop; then the medians of each
program's runs.
"""

import argparse
import os
import signal
import statistics
import subprocess
import sys
import time

from live_bench import (FlippingRemote, add_client_argument, cpu_seconds,  # noqa: E402
                        load_average, signed_in_window, tigervnc_viewer,
                        use_client_argument)
from client_window import DesktopWithWindowManager, wait_for  # noqa: E402
from desktops import Xvnc, end_process, listed_monitors, screen_size, set_monitors  # noqa: E402
from live_session import SESSION_UP_LINE  # noqa: E402
from shaping_proxy import ShapingProxy  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SETTLE = 2.0


class LocalScreen:
    """The local desktop: one monitor (Xvfb) or several side by side (Xvnc with RandR
    monitors), each of `size`."""

    def __init__(self, size, monitors):
        self.size = (size[0] * monitors, size[1])
        self.monitors = [(size[0], size[1], size[0] * i, 0) for i in range(monitors)]
        server = Xvnc(*self.size) if monitors > 1 else None
        self.desktop = DesktopWithWindowManager(*self.size, server=server)

    def __enter__(self):
        self.desktop.__enter__()
        if len(self.monitors) > 1:
            set_monitors(self.desktop.display, self.monitors)
            if listed_monitors(self.desktop.display) != self.monitors:
                raise RuntimeError("monitors not set: %s" % listed_monitors(self.desktop.display))
        return self

    def __exit__(self, *exc):
        self.desktop.__exit__(*exc)

    def centres(self, count=None):
        """The centres of the monitors, or of `count` equal parts side by side."""
        if count is None:
            return [(x + w // 2, y + h // 2) for w, h, x, y in self.monitors]
        part = self.size[0] // count
        return [(part * i + part // 2, self.size[1] // 2) for i in range(count)]


def count_pictures(display, seconds, points):
    probe = subprocess.run([sys.executable, os.path.join(HERE, "picture_count.py"), display,
                            str(seconds)] + ["%d,%d" % p for p in points],
                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, check=True)
    lines = probe.stdout.decode().split()
    if not lines or lines[-1] != "done":
        raise RuntimeError("picture_count.py ended early")
    return [int(v) for v in lines[:-1]]


def shows_flipper(display, points):
    counts = count_pictures(display, 0.5, points)
    return all(c > 0 for c in counts)


def measure(pid, local, seconds, points, perf_out=None):
    """(CPU share of one core, [pictures a second at each point]); with `perf_out`, perf's
    samples of the span (call graphs) go there."""
    perf = None
    if perf_out:
        perf = subprocess.Popen(["perf", "record", "-q", "-F", "997", "-g", "-p", str(pid),
                                 "-o", perf_out], stdin=subprocess.DEVNULL)
        time.sleep(0.5)
    before = cpu_seconds(pid)
    started = time.monotonic()
    counts = count_pictures(local.desktop.display, seconds, points)
    elapsed = time.monotonic() - started
    cpu = (cpu_seconds(pid) - before) / elapsed
    if perf is not None:
        perf.send_signal(signal.SIGINT)
        perf.wait(30)
    return cpu, [c / elapsed for c in counts]


def run_ours(remote, screen, monitors, seconds, program, perf_out=None):
    with LocalScreen(screen, monitors) as local:
        with signed_in_window(remote.xvnc.port, screen_size(remote.xvnc.display), local.size,
                              program, local=local.desktop, all_screens=monitors > 1) \
                as (_desktop, client):
            if not wait_for(lambda: SESSION_UP_LINE in client.log(), 30):
                raise RuntimeError("no session: " + client.log()[-2000:])
            if not wait_for(lambda: screen_size(remote.xvnc.display) == local.size, 20):
                raise RuntimeError(f"remote desktop not resized to {local.size}")
            client.move_pointer(local.size[0] // 2, local.size[1] - 1)
            if not wait_for(lambda: shows_flipper(local.desktop.display, local.centres()), 30):
                raise RuntimeError("the flips never showed on every monitor")
            time.sleep(SETTLE)
            return measure(client.proc.pid, local, seconds, local.centres(), perf_out)


def run_tigervnc(remote, screen, monitors, seconds, perf_out=None):
    relay = ShapingProxy(("127.0.0.1", remote.xvnc.port)).start()
    try:
        with LocalScreen((screen[0] * monitors, screen[1]), 1) as local:
            viewer = tigervnc_viewer(local.desktop.display, relay.port)
            try:
                if not wait_for(lambda: screen_size(remote.xvnc.display) == local.size, 20):
                    raise RuntimeError(f"remote desktop not resized to {local.size}")
                # The same points as ours: the centres of the halves of a two-monitor screen.
                points = local.centres(monitors)
                if not wait_for(lambda: shows_flipper(local.desktop.display, points), 30):
                    raise RuntimeError("the viewer never showed the flips")
                time.sleep(SETTLE)
                return measure(viewer.pid, local, seconds, points, perf_out)
            finally:
                end_process(viewer)
    finally:
        relay.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    add_client_argument(parser)
    parser.add_argument("--baseline", help="also another build of our program (before/after)")
    parser.add_argument("--screen", default="1920x1080", help="the size of each local monitor")
    parser.add_argument("--monitors", type=int, default=1, choices=(1, 2))
    parser.add_argument("--seconds", type=float, default=10.0, help="the span of each run")
    parser.add_argument("--rounds", type=int, default=3, help="rounds over all programs")
    parser.add_argument("--every", type=float, default=20.0, help="ms between the remote's flips")
    parser.add_argument("--no-viewer", action="store_true", help="leave TigerVNC's viewer out")
    parser.add_argument("--perf", metavar="PREFIX",
                        help="perf record of each program's first run, into PREFIX.NAME.data")
    args = parser.parse_args()
    use_client_argument(parser, args)
    screen = tuple(int(side) for side in args.screen.split("x"))
    megapixels = screen[0] * args.monitors * screen[1] / 1e6
    print(f"load average before: {load_average()}, {os.cpu_count()} cores; remote "
          f"{screen[0] * args.monitors}x{screen[1]}, flips every {args.every:g} ms", flush=True)

    recorded = set()

    def perf_out(name):
        """Where perf records this program's run: its first one only."""
        if not args.perf or name in recorded:
            return None
        recorded.add(name)
        return "%s.%s.data" % (args.perf, name.split()[0].lower())

    ours = os.environ["HOLLESMIRN_CLIENT"]  # each run sets it to the program it starts
    programs = {"ours": lambda r: run_ours(r, screen, args.monitors, args.seconds, ours,
                                           perf_out("ours"))}
    if args.baseline:
        baseline = os.path.abspath(args.baseline)
        programs["baseline"] = lambda r: run_ours(r, screen, args.monitors, args.seconds,
                                                  baseline, perf_out("baseline"))
    if not args.no_viewer:
        programs["TigerVNC viewer"] = lambda r: run_tigervnc(r, screen, args.monitors,
                                                             args.seconds, perf_out("TigerVNC"))
    runs = {name: [] for name in programs}
    for round_number in range(args.rounds):
        for name, run in programs.items():
            # A fresh remote for each run: after our two-screen layout, Xvnc ends the viewer's
            # connection at its first desktop-size request ("End of stream").
            remote = FlippingRemote(["--every", str(args.every)])
            try:
                cpu, rates = run(remote)
            finally:
                remote.stop()
            shown = statistics.mean(rates)
            per_picture = cpu * 1000.0 / shown / megapixels if shown > 0 else float("inf")
            runs[name].append((cpu, rates, per_picture))
            print(f"round {round_number + 1} {name}: {cpu * 100:.1f} % of a core, "
                  f"pictures/s {' '.join(f'{r:.1f}' for r in rates)}, "
                  f"{per_picture:.2f} ms/MP a picture (load {load_average()})", flush=True)
    for name, got in runs.items():
        cpu = statistics.median(r[0] for r in got)
        rates = [statistics.median(r[1][i] for r in got) for i in range(args.monitors)]
        per_picture = statistics.median(r[2] for r in got)
        print(f"{name}: {cpu * 100:.1f} % of a core, pictures/s "
              f"{' '.join(f'{r:.1f}' for r in rates)}, {per_picture:.2f} ms/MP a picture "
              f"(medians of {len(got)})")
    print(f"load average after: {load_average()}")


if __name__ == "__main__":
    main()
