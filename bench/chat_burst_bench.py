#!/usr/bin/env python3
"""Chat under a burst: the keep-alive round trip while the workspace sends 2000 chat messages of
4000 characters as fast as it can, with the chat window open and closed, and the client's CPU
use afterwards while the window shows that full history. A measurement, not a test.

It starts what the live-session scenarios start (tests/fixtures): a real Xvnc desktop behind
the test multiplexer, the demo broker, a local Xvfb with openbox, and the client on it; signs
in as the demo user (the session grants chat). The round trips are the client's own "RTT" log
lines (one keep-alive every 2 seconds), so each burst is repeated until it has spanned at
least --pings of them.

    HOLLESMIRN_CLIENT=build/gcc/client/native/hollesmirn-client bench/chat_burst_bench.py
"""

import argparse
import json
import os
import time

from live_bench import (add_client_argument, live_session, load_average, rtts,  # noqa: E402
                        start_signed_in, use_client_argument)
from client_window import wait_for  # noqa: E402

CHAT_CHANNEL = 9
WINDOW_BODY = (range(70, 560, 10), range(90, 480, 10))
LIGHT = (251, 253, 251)


def message(n):
    text = ("%d " % n + "lorem ipsum dolor sit amet " * 200)[:4000]
    return json.dumps({"from": "agent", "text": text}).encode()


def burst_rtts(pieces, client, pings, count):
    """Round trips logged while bursts of `count` messages run, until `pings` are in."""
    payloads = [message(n) for n in range(count)]
    before = len(rtts(client))
    started = time.monotonic()
    bursts = 0
    while len(rtts(client)) - before < pings:
        for payload in payloads:
            pieces.mux.send(CHAT_CHANNEL, payload)
        bursts += 1
    seconds = time.monotonic() - started
    return rtts(client)[before:], bursts, seconds


def report(label, values, bursts, seconds):
    values_ms = sorted(v / 1000 for v in values)
    print(f"{label}: {len(values_ms)} round trips over {bursts} bursts ({seconds:.1f} s): "
          f"median {values_ms[len(values_ms) // 2]:.1f} ms, max {values_ms[-1]:.1f} ms",
          flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    add_client_argument(parser)
    parser.add_argument("--messages", type=int, default=2000, help="messages in one burst")
    parser.add_argument("--pings", type=int, default=5, help="round trips to collect")
    parser.add_argument("--seconds", type=float, default=10.0,
                        help="length of the CPU window afterwards")
    args = parser.parse_args()
    use_client_argument(parser, args)
    print(f"load average before: {load_average()}, {os.cpu_count()} cores", flush=True)
    with live_session((1280, 1024)) as pieces:
        pieces.mux.abilities = {"chat"}
        client = start_signed_in(pieces)
        time.sleep(2)
        report("window closed", *burst_rtts(pieces, client, args.pings, args.messages))
        client.hold_chord("ctrl+alt+shift", "c")
        if not wait_for(lambda: client.grab().has_colour(LIGHT, *WINDOW_BODY), 10):
            raise RuntimeError("no chat window")
        report("window open", *burst_rtts(pieces, client, args.pings, args.messages))
        time.sleep(2)
        used = client.cpu_seconds()
        time.sleep(args.seconds)
        share = (client.cpu_seconds() - used) / args.seconds * 100
        print(f"window open on a full history of 4000-character messages: client "
              f"{share:.1f} % of one core", flush=True)
    print(f"load average after: {load_average()}")


if __name__ == "__main__":
    main()
