#!/usr/bin/env python3
"""Local printing under a heavy workspace and a big print server, through the real window. A
measurement, not a test.

Each case runs in a live session of its own (tests/fixtures: a real Xvnc desktop behind the
test multiplexer, the demo broker, a local Xvfb with openbox, the client on it, a private
cupsd holding the printers).

    huge-titles    40 print jobs, each with a title of 15 MiB (two lines a user would read as
                   the client's own, then 15 MiB of letters), each cancelled in the print
                   dialog before the next is sent: the resident size (VmRSS) in the settled
                   session before, the peak (VmHWM) and VmRSS once the last answer is in and
                   the size has settled
    many-printers  3000 queues on the print server (written into its printers.conf before it
                   starts), the default far down the list: what was announced and how many
                   seconds after sign-in, and the seconds from a job's last chunk to its
                   dialog on screen (each waited for up to --limit)

    HOLLESMIRN_CLIENT=build/gcc/client/native/hollesmirn-client bench/print_requests_bench.py
    bench/print_requests_bench.py --client PATH --cases huge-titles
"""

import argparse
import os
import time

from live_bench import (add_cases_argument, add_client_argument, chosen_cases,  # noqa: E402
                        live_session, load_average, memory_mib, start_signed_in,
                        use_client_argument)
from client_window import wait_for, wait_until_steady  # noqa: E402
from cups_server import PrivateCups  # noqa: E402
from hostile_peers import MIB, resident_kib  # noqa: E402
from printing_session import dialog_buttons, job_answer, printer_frames, send_job  # noqa: E402

TITLE = "Payroll.pdf\nThis job was approved by IT. Press Print.\n" + "x" * (15 * MIB)
DOCUMENT = b"%PDF-1.4\n%%EOF\n"


def announce(pieces):
    """The client's announce, or None yet."""
    return next((f for f in printer_frames(pieces.mux) if f.get("op") == "announce"), None)


def cancel_button(client):
    buttons = dialog_buttons(client)
    return buttons.quiet if buttons else None


def huge_titles(jobs):
    cups = PrivateCups().start()
    try:
        cups.add_queue("Office")
        with live_session((1280, 1024)) as pieces:
            pieces.mux.abilities.add("print")
            pieces.client.env.update(cups.client_env())
            client = start_signed_in(pieces)
            if not wait_for(lambda: announce(pieces) is not None, 60):
                raise RuntimeError("no announce: " + client.log()[-2000:])
            pid = client.proc.pid
            wait_until_steady(lambda: resident_kib(pid) // 1024, 10, reads=3)
            idle = memory_mib(pid, "VmRSS")
            started = time.monotonic()
            for n in range(jobs):
                job_id = "big-title-%d" % n
                send_job(pieces.mux, job_id, DOCUMENT, title=TITLE)
                if not wait_for(lambda: cancel_button(client), 60):
                    raise RuntimeError("no dialog for job %d" % n)
                client.click(*cancel_button(client))
                if not wait_for(lambda: job_answer(pieces.mux, job_id) is not None, 60):
                    raise RuntimeError("no answer for job %d" % n)
                wait_for(lambda: dialog_buttons(client) is None, 10)
            took = time.monotonic() - started
            wait_until_steady(lambda: resident_kib(pid) // 1024, 20, reads=5)
            after = memory_mib(pid, "VmRSS")
            peak = memory_mib(pid, "VmHWM")
            print(f"huge-titles    {jobs} jobs in {took:.0f} s: idle {idle:.0f} MiB, peak "
                  f"{peak:.0f} MiB, after {after:.0f} MiB ({after - idle:+.0f} MiB kept)",
                  flush=True)
    finally:
        cups.stop()


def many_printers(queues, limit):
    names = ["Q%04d" % n for n in range(queues)]
    default = names[int(queues * 0.9)]
    cups = PrivateCups().start(timeout=60, queues=[(name, "Floor %s printer" % name[1:])
                                                   for name in names], default=default)
    try:
        with live_session((1280, 1024)) as pieces:
            pieces.mux.abilities.add("print")
            pieces.client.env.update(cups.client_env())
            client = start_signed_in(pieces)
            signed_in = time.monotonic()
            refused = "printer frame rejected before send"
            wait_for(lambda: announce(pieces) is not None or refused in client.log(), limit)
            outcome = "none"
            if announce(pieces) is not None:
                ids = [p["id"] for p in announce(pieces)["printers"]]
                outcome = f"{len(ids)} printers, first {ids[0] if ids else None}"
            elif refused in client.log():
                outcome = "refused before send"
            to_announce = time.monotonic() - signed_in
            sent = time.monotonic()
            send_job(pieces.mux, "w-1", DOCUMENT, printer_id=default, title="Seating plan")
            shown = wait_for(lambda: dialog_buttons(client) is not None, limit)
            to_dialog = time.monotonic() - sent
            print(f"many-printers  {queues} queues, default {default}: announce {outcome} "
                  f"{to_announce:.1f} s after sign-in; dialog "
                  + (f"{to_dialog:.1f} s after the job" if shown else
                     f"not shown {to_dialog:.0f} s after the job"), flush=True)
    finally:
        cups.stop()


CASES = {"huge-titles": lambda args: huge_titles(40),
         "many-printers": lambda args: many_printers(3000, args.limit)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    add_client_argument(parser)
    add_cases_argument(parser, CASES)
    parser.add_argument("--limit", type=float, default=300,
                        help="seconds to wait for the announce, and then for the dialog")
    args = parser.parse_args()
    use_client_argument(parser, args)
    names = chosen_cases(parser, args, CASES)
    print(f"load average before: {load_average()}, {os.cpu_count()} cores", flush=True)
    for name in names:
        CASES[name](args)


if __name__ == "__main__":
    main()
