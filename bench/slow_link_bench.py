#!/usr/bin/env python3
"""A large upload over a slow uplink: the keep-alive round trip, the delay of typed keys and the
remote desktop's update rate while the file goes out, against the same figures with the link
idle. A measurement, not a test.

It starts what the live-session scenarios start (tests/fixtures): a real Xvnc desktop behind
the test multiplexer, the demo broker, a local Xvfb with openbox, and the client on it, with
the shaping relay (tests/fixtures/shaping_proxy.py) between the client and the multiplexer,
pacing the client's direction to --rate bytes per second. On the remote desktop one xterm
prints the time every 30 ms (something to draw) and another runs `cat` into a file (where the
typed keys land). The client picks the --mib file in the real zenity chooser.

- RTT: the client's own "RTT" log lines (one keep-alive every 2 seconds);
- key delay: from xdotool typing one letter and Return in the local window to the line in the
  remote `cat`'s file (polled every 5 ms), one key a second;
- updates/s: framebuffer updates the client applied, from the `frames` total of its "perf
  metrics" lines (one each 10 s) between the first and the last line inside the phase.

    HOLLESMIRN_CLIENT=build/gcc/client/native/hollesmirn-client bench/slow_link_bench.py
    bench/slow_link_bench.py --client PATH --rate 1000000 --mib 5
"""

import argparse
import datetime
import os
import re
import statistics
import subprocess
import time

from live_bench import Cleanups, add_client_argument, load_average, use_client_argument  # noqa
from client_window import sign_in, wait_for  # noqa: E402
from demo_workspace import DEMO_PASSWORD, DEMO_USER  # noqa: E402
from desktops import end_process, screen_size, x_env  # noqa: E402
from live_session import (SESSION_UP_LINE, allow_uploads_from_chooser,  # noqa: E402
                          pick_every_file_to_upload, read_text, start_live_session_pieces)
from shaping_proxy import ShapingProxy  # noqa: E402

RTT = re.compile(r"RTT rtt_us=(\d+)")
# A file message's kind, read from its start (parsing the chunks would load this process).
KIND = re.compile(rb'"kind"\s*:\s*"([a-z-]+)"')
FILE_CHANNEL = 4
PERF = re.compile(r"^(\S+Z) .*perf metrics frames=(\d+)", re.MULTILINE)
SIZE = (1280, 1024)


def rtts(client):
    return [int(v) for v in RTT.findall(client.log())]


def remote_xterm(pieces, geometry, command):
    proc = subprocess.Popen(["xterm", "-geometry", geometry, "-e", "sh", "-c", command],
                            env=x_env(pieces.remote.display), stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    pieces.addCleanup(end_process, proc)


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


def upload_state(mux):
    """(first chunk time, completion time) as the multiplexer saw them."""
    with mux.lock:
        frames = [(t, p) for (t, c, p) in mux.frames if c == FILE_CHANNEL]
    first = done = None
    for t, payload in frames:
        kind = KIND.search(payload[:64]).group(1).decode()
        if kind == "chunk" and first is None:
            first = t
        if kind == "complete":
            done = t
    return first, done


def key_delays(client, typed, keep_going):
    """Types one letter a second while keep_going() holds; the delay of each in ms."""
    delays = []
    while keep_going():
        before = len(read_text(typed))
        typed_at = time.monotonic()
        client.type_text("k")
        client.tap_keys("Return")  # the remote terminal hands `cat` whole lines
        while len(read_text(typed)) == before and time.monotonic() - typed_at < 30:
            time.sleep(0.005)
        delays.append((time.monotonic() - typed_at) * 1000)
        time.sleep(max(0.0, 1.0 - (time.monotonic() - typed_at)))
    return delays


def phase(label, pieces, client, typed, keep_going):
    rtt_before = len(rtts(client))
    started, wall_start = time.monotonic(), time.time()
    delays = key_delays(client, typed, keep_going)
    ended, wall_end = time.monotonic(), time.time()
    values = [v / 1000 for v in rtts(client)[rtt_before:]]
    rate = update_rate(client, wall_start, wall_end)
    updates = f"{rate:.1f} updates/s" if rate is not None else "updates/s: too short"
    rtt = f"RTT median {statistics.median(values):.0f} ms, max {max(values):.0f} ms " \
          f"({len(values)})" if values else "no RTT line"
    print(f"{label} ({ended - started:.1f} s): {rtt}; key delay median "
          f"{statistics.median(delays):.0f} ms, max {max(delays):.0f} ms ({len(delays)}); "
          f"{updates}", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    add_client_argument(parser)
    parser.add_argument("--rate", type=int, default=4_000_000, help="uplink bytes per second")
    parser.add_argument("--mib", type=int, default=20, help="size of the uploaded file")
    parser.add_argument("--idle-seconds", type=float, default=25.0)
    args = parser.parse_args()
    use_client_argument(parser, args)
    print(f"load average before: {load_average()}, {os.cpu_count()} cores; uplink "
          f"{args.rate / 1e6:.1f} MB/s, {args.mib} MiB file", flush=True)
    pieces = Cleanups()
    try:
        start_live_session_pieces(pieces, SIZE)
        proxy = ShapingProxy(("127.0.0.1", pieces.mux.port), up_rate=args.rate).start()
        pieces.addCleanup(proxy.stop)
        pieces.broker.mux_port = proxy.port
        allow_uploads_from_chooser(pieces)
        with open(os.path.join(pieces.client.workdir, "big.bin"), "wb") as f:
            f.write(os.urandom(args.mib * 1024 * 1024))
        client = pieces.client.start()
        sign_in(client, DEMO_USER, DEMO_PASSWORD)
        if not wait_for(lambda: SESSION_UP_LINE in client.log()):
            raise RuntimeError("no session: " + client.log()[-2000:])
        wait_for(lambda: screen_size(pieces.remote.display) == SIZE, 20)
        typed = os.path.join(pieces.client.folder, "typed.txt")
        remote_xterm(pieces, "40x6+0+0", "cat > '%s'" % typed)
        remote_xterm(pieces, "60x20+400+0", "while :; do date +%s.%N; sleep 0.03; done")
        time.sleep(3)
        client.move_pointer(60, 40)

        idle_until = time.monotonic() + args.idle_seconds
        phase("link idle", pieces, client, typed, lambda: time.monotonic() < idle_until)

        pick_every_file_to_upload(pieces, client)
        if not wait_for(lambda: upload_state(pieces.mux)[0] is not None, 60):
            raise RuntimeError("the upload did not start")
        client.move_pointer(60, 40)
        phase("uploading", pieces, client, typed, lambda: upload_state(pieces.mux)[1] is None)
        first, done = upload_state(pieces.mux)
        wire = sum(len(p) + 6 for (_, c, p) in pieces.mux.frames if c == FILE_CHANNEL)
        print(f"upload: {done - first:.1f} s from first chunk to completion, "
              f"{wire / (done - first) / 1e6:.2f} MB/s of file frames", flush=True)
    finally:
        pieces.run()
    print(f"load average after: {load_average()}")


if __name__ == "__main__":
    main()
