#!/usr/bin/env python3
"""The UI thread's CPU per frame while the update notice shows a recommended version of 12 MiB,
against the notice with an ordinary version. A measurement, not a test.

It starts what the live-session scenarios start (tests/fixtures): a real Xvnc desktop behind
the test multiplexer, the demo broker (answering the recommended-version request with the
version given), a local Xvfb with openbox, and the client on it; signs in as the demo user and
keeps a remote terminal printing, so frames keep coming. Figures: the program's own
"perf metrics" field ui_cpu_us (the CPU time of the UI thread's last frame, one sample each
10 seconds) and the UI thread's share of one core over the same window (/proc).

    HOLLESMIRN_CLIENT=build/gcc/client/native/hollesmirn-client bench/update_notice_cpu.py
    bench/update_notice_cpu.py --client PATH --samples 4
"""

import argparse
import os
import re

from live_bench import (add_client_argument, live_session, load_average,  # noqa: E402
                        remote_xterm, reports_over_a_span, start_signed_in, use_client_argument)
from client_window import wait_for  # noqa: E402

UI_CPU = re.compile(r"perf metrics .*\bui_cpu_us=(\d+)")
PALE = (238, 245, 241)
VERSIONS = {
    "ordinary": "1.1.0",
    "12 MiB": "9" + ".1" * (6 * 1024 * 1024),
}


def measure(label, version, samples):
    with live_session((1280, 1024), release={
            "version": version, "release_url": "https://releases.example.test/client/"}) as pieces:
        client = start_signed_in(pieces, 60)
        remote_xterm(pieces, "30x4+0+0", "while :; do date +%s.%N; sleep 0.1; done")
        if not wait_for(lambda: client.grab().has_colour(PALE, range(2, 34, 4),
                                                          range(0, 1280, 10)), 60):
            raise RuntimeError("no update notice")
        found, share, seconds = reports_over_a_span(client, UI_CPU, samples)
        values = sorted(int(v) / 1000 for v in found)
        print(f"{label}: ui_cpu per frame median {values[len(values) // 2]:.2f} ms "
              f"(samples {', '.join(f'{v:.2f}' for v in values)}); UI thread {share:.1f} % "
              f"of one core over {seconds:.0f} s", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    add_client_argument(parser)
    parser.add_argument("--samples", type=int, default=3, help="perf metrics lines to read")
    parser.add_argument("--versions", default=",".join(VERSIONS),
                        help="comma-separated cases: " + ", ".join(VERSIONS))
    args = parser.parse_args()
    use_client_argument(parser, args)
    print(f"load average before: {load_average()}, {os.cpu_count()} cores", flush=True)
    for label in args.versions.split(","):
        measure(label, VERSIONS[label], args.samples)
    print(f"load average after: {load_average()}")


if __name__ == "__main__":
    main()
