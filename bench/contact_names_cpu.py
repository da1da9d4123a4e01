#!/usr/bin/env python3
"""Frames a second and UI-thread CPU of the desktop program while the chat window lists an
address book whose names are 200,000 characters long, against one without them. A
measurement, not a test.

It starts what the live-session scenarios start (tests/fixtures): a real Xvnc desktop behind
the test multiplexer, the demo broker granting chat, a local Xvfb with openbox, and the client
on it, with HOLLESMIRN_CHAT_CONTACTS_CSV naming the address book of the case; signs in, keeps a
remote terminal printing the time every 10 ms (so every frame the window can draw shows new
pixels), opens the chat window (Ctrl+Alt+Shift+C) with the pointer away from it, and reads
over --samples "perf metrics" reports (one each 10 s): their fps (window frames that showed new
remote pixels, a second), their ui_cpu_us (the CPU of the UI thread's last frame), and the UI
thread's share of one core over the same span (/proc/PID/task/PID/stat).

    HOLLESMIRN_CLIENT=build/gcc/client/native/hollesmirn-client bench/contact_names_cpu.py
    bench/contact_names_cpu.py --client PATH --samples 3 --cases support-only,long-names
"""

import argparse
import os
import re
import statistics
import time

from live_bench import (add_client_argument, live_session, load_average,  # noqa: E402
                        remote_xterm, reports_over_a_span, start_signed_in, use_client_argument)
from client_window import wait_for  # noqa: E402
from hostile_peers import hostile_contacts_csv  # noqa: E402

REPORT = re.compile(r"perf metrics .*?\bfps=([\d.]+).*?\bui_cpu_us=(\d+)")
LIGHT = (251, 253, 251)
CASES = {
    "support-only": "",
    "long-names": hostile_contacts_csv(long_names=20, chars=200_000),
}


def measure(label, rows, samples):
    with live_session((1280, 1024)) as pieces:
        pieces.mux.abilities = {"chat"}
        contacts = os.path.join(pieces.client.folder, "contacts.csv")
        with open(contacts, "w") as f:
            f.write(rows)
        pieces.client.env["HOLLESMIRN_CHAT_CONTACTS_CSV"] = contacts
        client = start_signed_in(pieces, 60)
        remote_xterm(pieces, "30x4+400+300", "while :; do date +%s.%N; sleep 0.01; done")
        client.hold_chord("ctrl+alt+shift", "c")
        if not wait_for(lambda: client.grab().has_colour(LIGHT, range(90, 480, 10),
                                                          range(70, 560, 10)), 30):
            raise RuntimeError("no chat window: " + client.log()[-2000:])
        client.move_pointer(1200, 1000)
        time.sleep(3)
        reports, share, seconds = reports_over_a_span(client, REPORT, samples)
        fps = statistics.median(float(f) for f, _ in reports)
        cpu = statistics.median(int(c) / 1000 for _, c in reports)
        print(f"{label:13s} frames a second (median of {len(reports)}) {fps:5.1f}, "
              f"UI CPU per frame {cpu:7.2f} ms, UI thread {share:5.1f} % of one core over "
              f"{seconds:.0f} s; alive: {client.proc.poll() is None}", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    add_client_argument(parser)
    parser.add_argument("--samples", type=int, default=3, help="perf metrics lines to read")
    parser.add_argument("--cases", default=",".join(CASES),
                        help="comma-separated cases: " + ", ".join(CASES))
    args = parser.parse_args()
    use_client_argument(parser, args)
    print(f"load average before: {load_average()}, {os.cpu_count()} cores", flush=True)
    for label in args.cases.split(","):
        measure(label, CASES[label], args.samples)
    print(f"load average after: {load_average()}", flush=True)


if __name__ == "__main__":
    main()
