#!/usr/bin/env python3
"""The desktop program's memory and CPU while the workspace's clipboard is large: images at the
pixel cap arriving twice a second, and one 16 MiB RFB cut text. A measurement, not a test.

Each case runs in a live session of its own on an X11 desktop (behind the test multiplexer and
the demo broker; a local Xvfb with openbox, whose clipboard the program reaches through xclip).

    png-flood   PNGs of 8192 x 4096 (128 MiB of RGBA each, a few kilobytes as files), each a
                little different, two a second for --seconds on the clipboard channel; the
                remote desktop is a real Xvnc
    cut-text    one ServerCutText of 16 MiB from a scripted RFB server (Xvnc sends no cut text
                above about a megabyte: it reads selections without INCR); done once the local
                clipboard holds it

    HOLLESMIRN_CLIENT=build/gcc/client/native/hollesmirn-client bench/clipboard_rss.py
    bench/clipboard_rss.py --client PATH --baseline OTHER --cases png-flood

Prints one row per case and program: the idle size once the session has settled, the peak, the
size --settle seconds after the case (what the session keeps), in MiB, and the program's CPU
while the case played, in per cent of one core and in seconds.
"""

import argparse
import os
import struct
import time

from live_bench import (Cleanups, cpu_seconds, load_average, memory_mib,  # noqa: E402
                        use_client_argument)
from client_window import ClientWindow, DesktopWithWindowManager, sign_in, wait_for  # noqa: E402
from demo_workspace import DEMO_PASSWORD, DEMO_USER, DemoBroker  # noqa: E402
from desktops import Xvnc, run_x  # noqa: E402
from hostile_peers import png_bomb, send_clipboard_png  # noqa: E402
from live_session import SESSION_UP_LINE  # noqa: E402
from rfb_script import greeting  # noqa: E402
from test_mux import TestMux  # noqa: E402

CUT_TEXT_BYTES = 16 * 1024 * 1024
DESKTOP = (1024, 768)


def png_flood(pieces, seconds):
    images = [png_bomb(8192, 4096, mark=n) for n in range(int(seconds * 2))]
    pieces.note = "%d PNGs of %d bytes" % (len(images), len(images[0]))
    start = time.monotonic()
    for number, png in enumerate(images):
        delay = start + number * 0.5 - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        send_clipboard_png(pieces.mux, png)
    time.sleep(1.0)  # the last ones dealt with
    targets = run_x(pieces.local.display, ["timeout", "10", "xclip", "-o", "-selection",
                                           "clipboard", "-t", "TARGETS"], check=False).stdout
    held = run_x(pieces.local.display, ["timeout", "10", "xclip", "-o", "-selection",
                                        "clipboard", "-t", "image/png"], check=False).stdout
    pieces.note += ", the local clipboard holds image %s" % (
        images.index(held) if b"image/png" in targets.split() and held in images else "none")


def local_clipboard_size(display):
    got = run_x(display, ["timeout", "10", "xclip", "-o", "-selection", "clipboard"],
                check=False)
    return len(got.stdout) if got.returncode == 0 else -1


def cut_text(pieces, _seconds):
    text = (b"Hollesmirn " * (CUT_TEXT_BYTES // 11 + 1))[:CUT_TEXT_BYTES]
    message = struct.pack(">BxxxI", 3, len(text)) + text
    pieces.mux.connections[-1]._send_rfb(message, chunk=1 << 20)
    pieces.note = "%d bytes" % len(text)
    if not wait_for(lambda: local_clipboard_size(pieces.local.display) == len(text), 120):
        raise RuntimeError("the cut text never reached the local clipboard")


CASES = {"png-flood": png_flood, "cut-text": cut_text}


def run_case(name, label, program, seconds, settle):
    pieces = Cleanups()
    try:
        abilities = {"clipboard_copy_out", "clipboard_paste_in"}
        if name == "cut-text":
            pieces.mux = TestMux(rfb_script=greeting(*DESKTOP), geometry=DESKTOP,
                                 abilities=abilities).start()
        else:
            remote = Xvnc(*DESKTOP).start()
            pieces.addCleanup(remote.stop)
            pieces.mux = TestMux(rfb=("127.0.0.1", remote.port), geometry=DESKTOP,
                                 abilities=abilities).start()
        pieces.addCleanup(pieces.mux.stop)
        broker = DemoBroker(pieces.mux.port)
        broker.broker.start()
        pieces.addCleanup(broker.broker.stop)
        pieces.local = DesktopWithWindowManager(1280, 1024).__enter__()
        pieces.addCleanup(pieces.local.__exit__)
        os.environ["HOLLESMIRN_CLIENT"] = program
        client = ClientWindow(pieces.local, env={"HOLLESMIRN_BROKER_URL": broker.broker.url})
        pieces.addCleanup(client.stop)
        client.start()
        sign_in(client, DEMO_USER, DEMO_PASSWORD)
        if not wait_for(lambda: SESSION_UP_LINE in client.log(), 30):
            raise RuntimeError("no session: " + client.log()[-2000:])
        time.sleep(settle)
        pid = client.proc.pid
        idle = memory_mib(pid, "VmRSS")
        cpu_before, started = cpu_seconds(pid), time.monotonic()
        CASES[name](pieces, seconds)
        cpu_used, took = cpu_seconds(pid) - cpu_before, time.monotonic() - started
        cpu = cpu_used / took * 100
        peak = memory_mib(pid, "VmHWM")
        time.sleep(settle)
        kept = memory_mib(pid, "VmRSS")
        print(f"{name:9s} {label:8s}"
              f"  idle {idle:6.1f}  peak {peak:6.1f}  after {kept:6.1f} MiB "
              f"(+{kept - idle:5.1f} kept)  CPU {cpu:5.1f} % ({cpu_used:.2f} s in {took:.1f} s)"
              f"  [{pieces.note}]", flush=True)
    finally:
        pieces.run()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--client", help="the program (default: $HOLLESMIRN_CLIENT)")
    parser.add_argument("--baseline", help="another build of the program, run in turn")
    parser.add_argument("--cases", default=",".join(CASES), help="comma-separated case names")
    parser.add_argument("--seconds", type=float, default=20.0, help="length of the PNG flood")
    parser.add_argument("--settle", type=float, default=5.0,
                        help="seconds before the idle size and before the kept size are read")
    parser.add_argument("--rounds", type=int, default=1, help="runs of each case and program")
    args = parser.parse_args()
    use_client_argument(parser, args)
    programs = [("client", os.environ["HOLLESMIRN_CLIENT"])]
    if args.baseline:
        programs.append(("baseline", os.path.abspath(args.baseline)))
    names = [n for n in args.cases.split(",") if n]
    unknown = [n for n in names if n not in CASES]
    if unknown:
        parser.error("unknown cases: " + ", ".join(unknown))
    print(f"load average before: {load_average()}, {os.cpu_count()} cores", flush=True)
    for _ in range(args.rounds):
        for name in names:
            for label, program in programs:
                run_case(name, label, program, args.seconds, args.settle)
    print(f"load average after: {load_average()}", flush=True)


if __name__ == "__main__":
    main()
