#!/usr/bin/env python3
"""UI-thread CPU of the desktop program while the transfer drawer shows a download whose name
a hostile workspace made 4 MiB long. A measurement, not a test.

It starts what the live-session scenarios start (tests/fixtures): a real Xvnc desktop behind
the test multiplexer, the demo broker, a local Xvfb with openbox, and the client on it; signs
in, opens the drawer (Ctrl+Alt+Shift+F), has the workspace offer, send and complete a download
named with NAME_BYTES bytes, and then, with the pointer away from the drawer, reads over
--seconds the UI thread's utime + stime (/proc/PID/task/PID/stat: the main thread runs the
frames) and the "perf metrics" events' ui_cpu_us (the CPU of the frame before each report).
The same is read first with the drawer open and no such row, for the idle figure.

    HOLLESMIRN_CLIENT=build/gcc/client/native/hollesmirn-client bench/drawer_name_cpu.py
    bench/drawer_name_cpu.py --client PATH --seconds 30

Prints, for the idle drawer and for the drawer with the long name: the UI thread's share of
one core and the median ui_cpu_us of the reports in the window.
"""

import argparse
import hashlib
import json
import os
import re
import statistics
import time

from live_bench import (add_client_argument, live_session, load_average,  # noqa: E402
                        start_signed_in, ui_thread_seconds, use_client_argument)
from client_window import wait_for  # noqa: E402

NAME_BYTES = 4 * 1024 * 1024
REPORT = re.compile(r"perf metrics.*?ui_cpu_us\D*(\d+)")


def measure(client, seconds):
    """(share of one core, median ui_cpu_us or None, reports) over `seconds`."""
    reports_before = len(REPORT.findall(client.log()))
    cpu, started = ui_thread_seconds(client.proc.pid), time.monotonic()
    time.sleep(seconds)
    share = (ui_thread_seconds(client.proc.pid) - cpu) / (time.monotonic() - started)
    samples = [int(v) for v in REPORT.findall(client.log())[reports_before:]]
    return share, (statistics.median(samples) if samples else None), len(samples)


def file_frame(**fields):
    return json.dumps(fields, separators=(",", ":")).encode()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    add_client_argument(parser)
    parser.add_argument("--seconds", type=float, default=30.0)
    args = parser.parse_args()
    use_client_argument(parser, args)
    print(f"load average before: {load_average()}, {os.cpu_count()} cores", flush=True)

    with live_session((1280, 1024)) as pieces:
        pieces.mux.abilities.update({"file_download", "file_upload"})
        downloads = os.path.join(pieces.client.folder, "downloads")
        pieces.client.env["XDG_DOWNLOAD_DIR"] = downloads
        client = start_signed_in(pieces)
        client.hold_chord("ctrl+alt+shift", "f")
        client.move_pointer(20, 20)
        time.sleep(3)
        rows = [("drawer open, no rows", measure(client, args.seconds))]

        content = b"content"
        pieces.mux.send(4, file_frame(kind="offer-download", transfer_id="long-name",
                                      filename="n" * (NAME_BYTES - 4) + ".pdf",
                                      size=len(content),
                                      sha256=hashlib.sha256(content).hexdigest()))
        pieces.mux.send(4, file_frame(kind="chunk", transfer_id="long-name", seq=0,
                                      data=list(content)))
        pieces.mux.send(4, file_frame(kind="complete", transfer_id="long-name", success=True))
        # Saved, or (where the name is too long for the disk) failed: either way, in the row.
        if not wait_for(lambda: any(b'"accept"' in p for p in pieces.mux.frames_on(4)), 30):
            raise RuntimeError("the offer was not answered: " + client.log()[-2000:])
        time.sleep(3)
        rows.append(("4 MiB download name", measure(client, args.seconds)))
        for label, (share, median, count) in rows:
            frame = f"{median / 1000:7.2f} ms" if median is not None else "      -"
            print(f"{label:22s} UI thread {share * 100:5.1f} % of a core, "
                  f"ui_cpu per frame (median of {count} reports) {frame}", flush=True)
        print(f"alive: {client.proc.poll() is None}", flush=True)


if __name__ == "__main__":
    main()
