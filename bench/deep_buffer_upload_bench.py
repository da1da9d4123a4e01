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
import os
import statistics
import threading
import time

from live_bench import (add_client_argument, link_figures, live_session, load_average,  # noqa
                        ready_upload, remote_xterm, rtts, start_signed_in, start_upload,
                        upload_state, use_client_argument)
from client_window import wait_for  # noqa: E402
from desktops import screen_size  # noqa: E402
from file_server import FileServer  # noqa: E402
from shaping_proxy import ShapingProxy  # noqa: E402
import xlib_ctypes as xlib  # noqa: E402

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


def phase(label, client, redraws, proxy, keep_going):
    rtt_before = len(rtts(client))
    started, wall_start = time.monotonic(), time.time()
    while keep_going():
        time.sleep(0.1)
    ended, wall_end = time.monotonic(), time.time()
    rtt, updates = link_figures(client, rtt_before, wall_start, wall_end)
    per_second, gap = redraws.between(started, ended)
    with proxy.lock:
        queued = [n for at, n in proxy.queued if started <= at <= ended]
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
    with live_session(SIZE) as pieces:
        server = FileServer(WithoutAcks(pieces.mux) if args.no_acks else pieces.mux)
        server.start(pieces)
        proxy = ShapingProxy(("127.0.0.1", pieces.mux.port), up_rate=args.rate,
                             deep_buffer=args.deep_buffer).start()
        pieces.addCleanup(proxy.stop)
        pieces.broker.mux_port = proxy.port
        ready_upload(pieces, args.mib)
        client = start_signed_in(pieces)
        wait_for(lambda: screen_size(pieces.remote.display) == SIZE, 20)
        remote_xterm(pieces, CLOCK_XTERM, "while :; do date +%s.%N; sleep 0.03; done")
        time.sleep(3)
        client.move_pointer(60, 40)
        redraws = RedrawWatch(pieces.local.display).start()
        pieces.addCleanup(redraws.stop)

        idle_until = time.monotonic() + args.idle_seconds
        phase("link idle", client, redraws, proxy, lambda: time.monotonic() < idle_until)

        start_upload(client, server)
        client.move_pointer(60, 40)
        phase("uploading", client, redraws, proxy, lambda: upload_state(server)[1] is None)
        first, done = upload_state(server)
        with pieces.mux.lock:
            wire = sum(len(p) + 6 for (t, c, p) in pieces.mux.frames if c == 4 and t >= first)
        print(f"upload: {done - first:.1f} s from first chunk to completion, "
              f"{wire / (done - first) / 1e6:.2f} MB/s of file frames "
              f"({wire / (done - first) / args.rate:.0%} of the link)", flush=True)
    print(f"load average after: {load_average()}")


if __name__ == "__main__":
    main()
