#!/usr/bin/env python3
"""A large upload through a bottleneck with a deep queue: the keep-alive round trip, the local
screen's redraw rate and the remote desktop's update rate while the file goes out, against
the same figures with the link idle. A measurement, not a test.

It starts what the live-session scenarios start (tests/fixtures): a real Xvnc desktop behind
the test multiplexer, which acknowledges every upload chunk (file_server.py), the demo
broker, a local Xvfb with openbox, and the client on it, with the shaping relay
(tests/fixtures/shaping_proxy.py) between the client and the multiplexer in its deep-buffer
mode: it reads the client's bytes at --rate bytes per second and lets --deep-buffer bytes
(the kernel doubles the figure) wait in its receive buffer, as a home router does. On the
remote desktop an xterm prints the time every 30 ms (something to draw). The client picks
the --mib file in the real zenity chooser.

- RTT: the client's own "RTT" log lines (one keep-alive every 2 seconds);
- redraws/s: changes of a strip of the local screen where that xterm shows, polled every
  10 ms, with the longest time without one;
- updates/s: framebuffer updates the client applied, from the `frames` total of its "perf
  metrics" lines (one each 10 s) inside the phase;
- queued: the bytes waiting at the relay, sampled as it reads.

With --no-acks the workspace acknowledges no chunk (the client then sends as it did before it
paced uploads).

    HOLLESMIRN_CLIENT=build/gcc/client/native/hollesmirn-client bench/deep_buffer_upload_bench.py
    bench/deep_buffer_upload_bench.py --client PATH --rate 4000000 --deep-buffer 1048576 --mib 20
"""

import argparse
import datetime
import os
import re
import statistics
import subprocess
import threading
import time

from live_bench import Cleanups, add_client_argument, load_average, use_client_argument  # noqa
from client_window import sign_in, wait_for  # noqa: E402
from demo_workspace import DEMO_PASSWORD, DEMO_USER  # noqa: E402
from desktops import end_process, screen_size, x_env  # noqa: E402
from file_server import (FILES_CHOOSER_TITLE, FileServer, pick_in_chooser,  # noqa: E402
                         set_up_zenity)
from live_session import SESSION_UP_LINE, start_live_session_pieces  # noqa: E402
from shaping_proxy import ShapingProxy  # noqa: E402
import xlib_ctypes as xlib  # noqa: E402

RTT = re.compile(r"RTT rtt_us=(\d+)")
PERF = re.compile(r"^(\S+Z) .*perf metrics frames=(\d+)", re.MULTILINE)
SIZE = (1280, 1024)
CLOCK_XTERM = "60x20+400+0"
STRIP = (400, 100, 240, 40)  # x, y, width, height on the local screen, inside that xterm


class WithoutAcks:
    """The multiplexer as the file server sees it, its chunk acks never sent: a workspace that
    does not acknowledge chunks."""

    def __init__(self, mux):
        self.mux = mux

    def __getattr__(self, name):
        return getattr(self.mux, name)

    def send(self, channel, payload):
        if not payload.startswith(b'{"kind":"ack"'):
            self.mux.send(channel, payload)


def rtts(client):
    return [int(v) for v in RTT.findall(client.log())]


class RedrawWatch:
    """Polls the strip of the local screen; `changes` holds when it changed (monotonic)."""

    def __init__(self, display):
        self.display = display
        self.changes = []
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._watch, daemon=True)

    def start(self):
        self.thread.start()
        return self

    def stop(self):
        self.stopping.set()
        self.thread.join(5)

    def _watch(self):
        display = xlib.open_display(self.display)
        root = xlib.XRootWindow(display, xlib.XDefaultScreen(display))
        last = None
        while not self.stopping.is_set():
            pixels = xlib.region_bytes(display, root, *STRIP)
            if pixels != last:
                if last is not None:
                    self.changes.append(time.monotonic())
                last = pixels
            time.sleep(0.01)
        xlib.XCloseDisplay(display)

    def between(self, start, end):
        """(redraws per second, longest gap in seconds) within [start, end]."""
        inside = [t for t in self.changes if start <= t <= end]
        edges = [start] + inside + [end]
        gap = max(b - a for a, b in zip(edges, edges[1:]))
        return len(inside) / (end - start), gap


def update_rate(client, start, end):
    """Updates per second between the first and last perf line within [start, end] (wall
    clock), or None with fewer than two."""
    lines = []
    for stamp, frames in PERF.findall(client.log()):
        at = datetime.datetime.fromisoformat(stamp.replace("Z", "+00:00")).timestamp()
        if start <= at <= end:
            lines.append((at, int(frames)))
    if len(lines) < 2:
        return None
    return (lines[-1][1] - lines[0][1]) / (lines[-1][0] - lines[0][0])


def upload_state(server):
    """(first chunk time, completion time) as the multiplexer saw them."""
    chunks = server.messages("chunk")
    done = server.messages("complete")
    return (chunks[0][0] if chunks else None), (done[0][0] if done else None)


def phase(label, client, redraws, proxy, keep_going):
    rtt_before = len(rtts(client))
    started, wall_start = time.monotonic(), time.time()
    while keep_going():
        time.sleep(0.1)
    ended, wall_end = time.monotonic(), time.time()
    values = [v / 1000 for v in rtts(client)[rtt_before:]]
    rate = update_rate(client, wall_start, wall_end)
    per_second, gap = redraws.between(started, ended)
    with proxy.lock:
        queued = [n for at, n in proxy.queued if started <= at <= ended]
    rtt = f"RTT median {statistics.median(values):.0f} ms, max {max(values):.0f} ms " \
          f"({len(values)})" if values else "no RTT line"
    updates = f"{rate:.1f} updates/s" if rate is not None else "updates/s: too short"
    queue = f"queued median {statistics.median(queued) / 1e3:.0f} kB, max " \
            f"{max(queued) / 1e3:.0f} kB" if queued else "nothing queued"
    print(f"{label} ({ended - started:.1f} s): {rtt}; {per_second:.1f} redraws/s, longest "
          f"gap {gap:.2f} s; {updates}; {queue}", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    add_client_argument(parser)
    parser.add_argument("--rate", type=int, default=4_000_000, help="uplink bytes per second")
    parser.add_argument("--deep-buffer", type=int, default=1024 * 1024,
                        help="the relay's receive buffer (bytes, as given to SO_RCVBUF)")
    parser.add_argument("--mib", type=int, default=20, help="size of the uploaded file")
    parser.add_argument("--idle-seconds", type=float, default=20.0)
    parser.add_argument("--no-acks", action="store_true",
                        help="the workspace accepts the upload but acknowledges no chunk")
    args = parser.parse_args()
    use_client_argument(parser, args)
    print(f"load average before: {load_average()}, {os.cpu_count()} cores; uplink "
          f"{args.rate / 1e6:.1f} MB/s, relay buffer {args.deep_buffer} bytes, {args.mib} MiB "
          f"file{', no chunk acks' if args.no_acks else ''}", flush=True)
    pieces = Cleanups()
    try:
        start_live_session_pieces(pieces, SIZE)
        server = FileServer(WithoutAcks(pieces.mux) if args.no_acks else pieces.mux)
        server.start(pieces)
        proxy = ShapingProxy(("127.0.0.1", pieces.mux.port), up_rate=args.rate,
                             deep_buffer=args.deep_buffer).start()
        pieces.addCleanup(proxy.stop)
        pieces.broker.mux_port = proxy.port
        pieces.mux.abilities.add("file_upload")
        set_up_zenity(pieces.client)
        with open(os.path.join(pieces.client.workdir, "big.bin"), "wb") as f:
            f.write(os.urandom(args.mib * 1024 * 1024))
        client = pieces.client.start()
        sign_in(client, DEMO_USER, DEMO_PASSWORD)
        if not wait_for(lambda: SESSION_UP_LINE in client.log()):
            raise RuntimeError("no session: " + client.log()[-2000:])
        wait_for(lambda: screen_size(pieces.remote.display) == SIZE, 20)
        clock = subprocess.Popen(["xterm", "-geometry", CLOCK_XTERM, "-e", "sh", "-c",
                                  "while :; do date +%s.%N; sleep 0.03; done"],
                                 env=x_env(pieces.remote.display), stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        pieces.addCleanup(end_process, clock)
        time.sleep(3)
        client.move_pointer(60, 40)
        redraws = RedrawWatch(pieces.local.display).start()
        pieces.addCleanup(redraws.stop)

        idle_until = time.monotonic() + args.idle_seconds
        phase("link idle", client, redraws, proxy, lambda: time.monotonic() < idle_until)

        pick_in_chooser(client, FILES_CHOOSER_TITLE,
                        lambda: client.hold_chord("ctrl+alt+shift", "u"), "ctrl+a", "Return")
        if not wait_for(lambda: upload_state(server)[0] is not None, 60):
            raise RuntimeError("the upload did not start")
        client.move_pointer(60, 40)
        phase("uploading", client, redraws, proxy, lambda: upload_state(server)[1] is None)
        first, done = upload_state(server)
        with pieces.mux.lock:
            wire = sum(len(p) + 6 for (t, c, p) in pieces.mux.frames if c == 4 and t >= first)
        print(f"upload: {done - first:.1f} s from first chunk to completion, "
              f"{wire / (done - first) / 1e6:.2f} MB/s of file frames "
              f"({wire / (done - first) / args.rate:.0%} of the link)", flush=True)
    finally:
        pieces.run()
    print(f"load average after: {load_average()}")


if __name__ == "__main__":
    main()
