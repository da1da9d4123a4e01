#!/usr/bin/env python3
"""A large upload over a slow uplink: the keep-alive round trip, the delay of typed keys and the
remote desktop's update rate while the file goes out, against the same figures with the link
idle. A measurement, not a test.

It starts what the live-session scenarios start (tests/fixtures): a real Xvnc desktop behind
the test multiplexer, which accepts the upload and acknowledges every chunk (file_server.py),
the demo broker, a local Xvfb with openbox, and the client on it, with the shaping relay
(tests/fixtures/shaping_proxy.py) between the client and the multiplexer, pacing the client's
direction to --rate bytes per second. On the remote desktop one xterm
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
import os
import statistics
import time

from live_bench import (add_client_argument, link_figures, live_session, load_average,  # noqa
                        ready_upload, remote_xterm, rtts, start_signed_in, start_upload,
                        upload_state, use_client_argument)
from client_window import wait_for  # noqa: E402
from desktops import screen_size  # noqa: E402
from file_server import FILE_CHANNEL, FileServer  # noqa: E402
from live_session import read_text  # noqa: E402
from shaping_proxy import ShapingProxy  # noqa: E402

SIZE = (1280, 1024)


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


def phase(label, client, typed, keep_going):
    rtt_before = len(rtts(client))
    started, wall_start = time.monotonic(), time.time()
    delays = key_delays(client, typed, keep_going)
    ended, wall_end = time.monotonic(), time.time()
    rtt, updates = link_figures(client, rtt_before, wall_start, wall_end)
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
    with live_session(SIZE) as pieces:
        server = FileServer(pieces.mux).start(pieces)
        proxy = ShapingProxy(("127.0.0.1", pieces.mux.port), up_rate=args.rate).start()
        pieces.addCleanup(proxy.stop)
        pieces.broker.mux_port = proxy.port
        ready_upload(pieces, args.mib)
        client = start_signed_in(pieces)
        wait_for(lambda: screen_size(pieces.remote.display) == SIZE, 20)
        typed = os.path.join(pieces.client.folder, "typed.txt")
        remote_xterm(pieces, "40x6+0+0", "cat > '%s'" % typed)
        remote_xterm(pieces, "60x20+400+0", "while :; do date +%s.%N; sleep 0.03; done")
        time.sleep(3)
        client.move_pointer(60, 40)

        idle_until = time.monotonic() + args.idle_seconds
        phase("link idle", client, typed, lambda: time.monotonic() < idle_until)

        start_upload(client, server)
        client.move_pointer(60, 40)
        phase("uploading", client, typed, lambda: upload_state(server)[1] is None)
        first, done = upload_state(server)
        wire = sum(len(p) + 6 for (_, c, p) in pieces.mux.frames if c == FILE_CHANNEL)
        print(f"upload: {done - first:.1f} s from first chunk to completion, "
              f"{wire / (done - first) / 1e6:.2f} MB/s of file frames", flush=True)
    print(f"load average after: {load_average()}")


if __name__ == "__main__":
    main()
