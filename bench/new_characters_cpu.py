#!/usr/bin/env python3
"""Frames a second and the UI thread's CPU while a workspace keeps showing characters never seen
before, for this build and (with --baseline) another one, taking turns. A measurement, not a
test.

Each case starts what the live-session scenarios start (tests/fixtures): a real Xvnc desktop
behind the test multiplexer, the demo broker, a local Xvfb with openbox, and the client on it;
signs in, keeps a remote terminal printing the time every 20 ms (so pictures keep coming), and
opens the window the case needs:

  drawer  the transfer drawer open; the workspace offers five downloads a second, each named
          with 24 ideographs not shown before
  chat    the chat window open; the workspace sends a message with one new character every
          0.2 s
  reset   the sign-in window's password reset; the broker answers the questions request with
          300,000 questions (a 14 MB answer; no session, no remote terminal)

Figures over the viewer's reports of about --seconds of the flood (and of 20 s before it, for
the window idle): the pictures it showed a second (the "perf metrics" events' fps, one each 10 s;
the reset case has no viewer), the median of their ui_cpu_us (the CPU of the frame before each report), and the UI
thread's share of one core (/proc/PID/task/PID/stat: the main thread runs the frames). The
reset case reads the share over the seconds after the answer arrived, while the user types.

    bench/new_characters_cpu.py --client build/gcc/client/native/hollesmirn-client \\
        --baseline /tmp/main/build/gcc/client/native/hollesmirn-client --seconds 60
"""

import argparse
import hashlib
import json
import os
import re
import statistics
import time

from live_bench import (add_client_argument, live_session, load_average,  # noqa: E402
                        remote_xterm, reports_over_a_span, start_signed_in, ui_thread_seconds,
                        use_client_argument)
from client_window import ClientWindow, DesktopWithWindowManager, wait_for  # noqa: E402
from paced_steps import PacedSteps  # noqa: E402
from test_broker import Reply, TestBroker  # noqa: E402
from test_support import (FORGOT_PASSWORD, RESET_FIRST_FIELD, RESET_STEP_BUTTON,  # noqa: E402
                          RESET_USERNAME_FIELD)

FPS = re.compile(r"perf metrics .*?\bfps=([\d.]+).*?\bui_cpu_us=(\d+)")
FIRST_IDEOGRAPH = 0x4E00
PER_NAME = 24
LIGHT = (251, 253, 251)


def message(**fields):
    return json.dumps(fields, separators=(",", ":"), ensure_ascii=False).encode()


def measure(client, seconds):
    """(pictures a second, ui_cpu ms per frame, UI share of a core) over the perf metrics
    reports of about `seconds` (one comes each 10 s)."""
    reports, share, _ = reports_over_a_span(client, FPS, max(1, round(seconds / 10)))
    fps = statistics.median(float(f) for f, _ in reports)
    frame = statistics.median(int(c) / 1000 for _, c in reports)
    return fps, frame, share / 100


def ui_share(client, seconds):
    """The UI thread's share of a core over `seconds`, for a window with no viewer reports."""
    used, started = ui_thread_seconds(client.proc.pid), time.monotonic()
    time.sleep(seconds)
    return (ui_thread_seconds(client.proc.pid) - used) / (time.monotonic() - started)


def flood_drawer(pieces, client, seconds):
    content = b"new characters"
    digest = hashlib.sha256(content).hexdigest()
    client.hold_chord("ctrl+alt+shift", "f")
    client.move_pointer(20, 20)

    def offer(i):
        first = FIRST_IDEOGRAPH + i * PER_NAME
        name = "".join(chr(c) for c in range(first, first + PER_NAME)) + ".txt"
        transfer = "dl-%d" % i
        pieces.mux.send(4, message(kind="offer-download", transfer_id=transfer, filename=name,
                                   size=len(content), sha256=digest))
        pieces.mux.send(4, message(kind="chunk", transfer_id=transfer, seq=0,
                                   data=list(content)))
        pieces.mux.send(4, message(kind="complete", transfer_id=transfer, success=True,
                                   reason=None))
    return PacedSteps(0.2, int(seconds * 5) + 50, offer)


def flood_chat(pieces, client, seconds):
    client.hold_chord("ctrl+alt+shift", "c")
    if not wait_for(lambda: client.grab().has_colour(LIGHT, range(70, 560, 10),
                                                     range(90, 480, 10)), 30):
        raise RuntimeError("no chat window")
    client.move_pointer(20, 20)
    return PacedSteps(0.2, int(seconds * 5) + 50, lambda i: pieces.mux.send(9, message(**{
        "from": "agent", "text": "note " + chr(FIRST_IDEOGRAPH + i)})))


def session_case(program, flood, seconds):
    os.environ["HOLLESMIRN_CLIENT"] = program
    with live_session((1280, 1024)) as pieces:
        pieces.mux.abilities.update({"file_download", "chat"})
        downloads = os.path.join(pieces.client.folder, "downloads")
        os.makedirs(downloads, exist_ok=True)
        pieces.client.env["XDG_DOWNLOAD_DIR"] = downloads
        client = start_signed_in(pieces, 60)
        remote_xterm(pieces, "30x4+0+0", "while :; do date +%s.%N; sleep 0.02; done")
        pacer = flood(pieces, client, seconds)
        # The first report after this covers the printing terminal.
        time.sleep(12)
        idle = measure(client, 20)
        pacer.start()
        try:
            busy = measure(client, seconds)
        finally:
            pacer.stop()
        return idle, busy, pacer.done, client.proc.poll() is None


def reset_case(program, seconds):
    os.environ["HOLLESMIRN_CLIENT"] = program
    broker = TestBroker().start()
    try:
        questions = [{"id": "q%d" % i, "prompt": "Question %d?" % i} for i in range(300_000)]
        broker.script("/v1/auth/password-reset/questions",
                      Reply(200, body=json.dumps({"challenge": "pc",
                                                  "questions": questions}).encode()))
        with DesktopWithWindowManager() as desktop:
            client = ClientWindow(desktop.display, env={"HOLLESMIRN_BROKER_URL": broker.url})
            try:
                client.start()
                client.click(*FORGOT_PASSWORD)
                client.click(*RESET_USERNAME_FIELD)
                client.type_text("ada")
                idle = ui_share(client, 10)
                client.click(*RESET_STEP_BUTTON)
                if not wait_for(lambda: broker.requests, 30):
                    raise RuntimeError("no questions request")
                time.sleep(5)
                client.click(*RESET_FIRST_FIELD)  # the first answer field, or the server field
                used, started = ui_thread_seconds(client.proc.pid), time.monotonic()
                deadline = started + seconds
                while time.monotonic() < deadline:
                    client.type_text("a")
                share = (ui_thread_seconds(client.proc.pid) - used) / (time.monotonic() - started)
                return idle, share, client.proc.poll() is None
            finally:
                client.stop()
    finally:
        broker.stop()


def report(build, case, idle, busy, sent, alive):
    def figures(fps, frame, share):
        fps_text = f"{fps:5.1f} pictures/s" if fps is not None else "      - pictures/s"
        frame_text = f"{frame:7.2f} ms/frame" if frame is not None else "      - ms/frame"
        return f"{fps_text}, ui_cpu {frame_text}, UI thread {share * 100:5.1f} %"
    print(f"{build:8s} {case:6s} idle:  {figures(*idle)}", flush=True)
    print(f"{build:8s} {case:6s} flood: {figures(*busy)}  ({sent} sent, alive: {alive})",
          flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    add_client_argument(parser)
    parser.add_argument("--baseline", help="another build of the program, measured first")
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--cases", default="drawer,chat,reset")
    args = parser.parse_args()
    use_client_argument(parser, args)
    builds = [("now", os.environ["HOLLESMIRN_CLIENT"])]
    if args.baseline:
        builds.insert(0, ("baseline", os.path.abspath(args.baseline)))
    print(f"load average before: {load_average()}, {os.cpu_count()} cores", flush=True)
    for case in args.cases.split(","):
        for build, program in builds:
            if case == "reset":
                idle, share, alive = reset_case(program, args.seconds)
                print(f"{build:8s} reset  idle UI thread {idle * 100:5.1f} %, typing after the "
                      f"answer {share * 100:5.1f} % (alive: {alive})", flush=True)
                continue
            flood = flood_drawer if case == "drawer" else flood_chat
            idle, busy, sent, alive = session_case(program, flood, args.seconds)
            report(build, case, idle, busy, sent, alive)
        print(f"load average: {load_average()}", flush=True)


if __name__ == "__main__":
    main()
