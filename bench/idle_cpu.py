#!/usr/bin/env python3
"""CPU use of the desktop program while nothing happens: first on the sign-in screen (while the
caret blinks, then once it rests), then on the connecting screen (its spinner turning), then
in a session whose remote desktop stands still; beside it TigerVNC's viewer full screen on an
Xvnc that stands still. A measurement, not a test.

It starts what the live-session scenarios start (tests/fixtures): a real Xvnc desktop behind
the test multiplexer, the demo broker, a local Xvfb with openbox, and the client on it; signs
in as the demo user, whose sign-in the broker holds for CONNECTING_HOLD seconds (the client
waits 10 s for an answer) so the connecting screen stays up, waits until the remote desktop
has the local screen's size, lets it settle, and reads the client's utime + stime
(/proc/PID/stat, all threads) over each window.

    HOLLESMIRN_CLIENT=build/gcc/client/native/hollesmirn-client bench/idle_cpu.py
    bench/idle_cpu.py --client PATH [--baseline OTHER-CLIENT] [--rounds 3] --seconds 20 \
        --screen 1920x1080 --threads --all-abilities

Prints the share of one core for each phase, with the X server's own share beside it (the
client's frames are drawn into it), and with --threads the client's busiest threads and how
often each was woken; last the medians over the rounds, in milliseconds of CPU a second.
"""

import argparse
import dataclasses
import os
import statistics
import time

from live_bench import (add_client_argument, cpu_seconds, load_average,  # noqa: E402
                        tigervnc_viewer, use_client_argument)
from client_window import DesktopWithWindowManager, sign_in, wait_for  # noqa: E402
from demo_workspace import DEMO_PASSWORD, DEMO_USER  # noqa: E402
from desktops import Xvnc, end_process, screen_size  # noqa: E402
from live_session import Cleanups, start_live_session_pieces  # noqa: E402
from test_mux import ABILITY_NAMES  # noqa: E402

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
# How long the broker holds the sign-in, and the part of it that is measured.
CONNECTING_HOLD = 9.0
CONNECTING_SETTLE = 1.5
CONNECTING_WINDOW = 6.0
# The caret's blinking right after the window opens (once its first frames are done), and
# when it rests (frame_pace.hpp).
BLINKING_SETTLE = 1.0
BLINKING_WINDOW = 7.0
CARET_REST_AFTER = 10.5


def stat_fields(path):
    """The fields after the parenthesised command name, and that name."""
    with open(path) as f:
        text = f.read()
    name = text[text.index("(") + 1:text.rindex(")")]
    return name, text.rpartition(")")[2].split()


def thread_seconds(pid):
    """{(tid, name): seconds on a CPU} of each live thread, from the scheduler's own count in
    nanoseconds (schedstat): utime + stime come in 10 ms ticks, too coarse for an idle thread."""
    result = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            name, _ = stat_fields(f"/proc/{pid}/task/{tid}/stat")
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                result[(tid, name)] = int(f.read().split()[0]) / 1e9
        except (FileNotFoundError, ProcessLookupError):
            continue
    return result


def helper_cpu_seconds(pid):
    """CPU time of the programs the process ran and has reaped (cutime + cstime)."""
    _, fields = stat_fields(f"/proc/{pid}/stat")
    return (int(fields[13]) + int(fields[14])) / CLOCK_TICKS


def thread_wakes(pid):
    """{(tid, name): voluntary context switches so far} of each live thread: each is one sleep
    (a preemption by another program is not counted)."""
    result = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                status = dict(line.split(":", 1) for line in f if ":" in line)
        except (FileNotFoundError, ProcessLookupError):
            continue
        result[(tid, status["Name"].strip())] = int(status["voluntary_ctxt_switches"])
    return result


def measure(label, client_pid, server_pid, seconds, show_threads):
    threads_before = thread_seconds(client_pid)
    wakes_before = thread_wakes(client_pid)
    client_before = cpu_seconds(client_pid)
    helpers_before = helper_cpu_seconds(client_pid)
    server_before = cpu_seconds(server_pid)
    started = time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - started
    client_share = (cpu_seconds(client_pid) - client_before) / elapsed * 100
    helpers_share = (helper_cpu_seconds(client_pid) - helpers_before) / elapsed * 100
    server_share = (cpu_seconds(server_pid) - server_before) / elapsed * 100
    print(f"{label}: client {client_share:.1f} % of one core, the programs it ran "
          f"{helpers_share:.1f} %, X server {server_share:.1f} % "
          f"({elapsed:.1f} s)", flush=True)
    if show_threads:
        after = thread_seconds(client_pid)
        used = sorted(((after[key] - threads_before.get(key, 0.0), key) for key in after),
                      reverse=True)
        wakes = thread_wakes(client_pid)
        for seconds_used, (tid, name) in used[:6]:
            if seconds_used > 0:
                print(f"    thread {tid} {name}: {seconds_used / elapsed * 1000:.2f} ms of CPU a "
                      "second")
        woken = sorted(((wakes[key] - wakes_before.get(key, 0), key) for key in wakes),
                       reverse=True)
        for count, (tid, name) in woken:
            if count > 0:
                print(f"    thread {tid} {name}: woken {count / elapsed:.1f} times a second")
    return client_share, helpers_share


def hold_sign_in(broker, seconds):
    """The demo broker answers the sign-in only after `seconds`."""
    answer = broker.reply_for

    def held(request):
        reply = answer(request)
        if reply is not None and request.path == "/v1/auth/login":
            reply = dataclasses.replace(reply, delay=seconds)
        return reply

    broker.reply_for = held


def run_ours(args, screen, program):
    """The phases of our program, each measured; returns {phase: share of one core}."""
    os.environ["HOLLESMIRN_CLIENT"] = program
    shares = {}
    pieces = Cleanups()
    try:
        start_live_session_pieces(pieces, screen)
        if args.all_abilities:
            pieces.mux.abilities = set(ABILITY_NAMES)
        client = pieces.client.start()
        started = time.monotonic()
        server_pid = pieces.local.server.proc.pid
        # The caret blinks in the first field for a while after the window opens, then rests.
        time.sleep(BLINKING_SETTLE)
        shares["sign-in screen, caret blinking"] = measure(
            "sign-in screen, caret blinking", client.proc.pid, server_pid, BLINKING_WINDOW,
            args.threads)
        time.sleep(max(0.0, CARET_REST_AFTER - (time.monotonic() - started)))
        shares["sign-in screen"] = measure("sign-in screen", client.proc.pid, server_pid,
                                           args.seconds, args.threads)

        hold_sign_in(pieces.broker.broker, CONNECTING_HOLD)
        sign_in(client, DEMO_USER, DEMO_PASSWORD)
        time.sleep(CONNECTING_SETTLE)
        shares["connecting screen"] = measure("connecting screen", client.proc.pid, server_pid,
                                              CONNECTING_WINDOW, args.threads)
        if not wait_for(lambda: "RFB bounded scheduler active" in client.log()):
            raise RuntimeError("no session: " + client.log()[-2000:])
        if not wait_for(lambda: screen_size(pieces.remote.display) == screen, 20):
            raise RuntimeError(f"remote desktop not resized to {screen}")
        time.sleep(args.settle)
        shares["idle session"] = measure(f"idle session ({screen[0]}x{screen[1]})",
                                         client.proc.pid, server_pid, args.seconds,
                                         args.threads)
    finally:
        pieces.run()
    return shares


def run_viewer(args, screen):
    """TigerVNC's viewer full screen on an Xvnc whose desktop stands still."""
    remote = Xvnc(*screen).start()
    try:
        with DesktopWithWindowManager(*screen) as local:
            viewer = tigervnc_viewer(local.display, remote.port)
            try:
                time.sleep(args.settle)
                return {"idle session": measure(
                    f"idle session ({screen[0]}x{screen[1]})", viewer.pid,
                    local.server.proc.pid, args.seconds, args.threads)}
            finally:
                end_process(viewer)
    finally:
        remote.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    add_client_argument(parser)
    parser.add_argument("--baseline", help="also another build of our program (before/after)")
    parser.add_argument("--rounds", type=int, default=1, help="rounds over all programs")
    parser.add_argument("--seconds", type=float, default=20.0, help="length of each window")
    parser.add_argument("--settle", type=float, default=5.0,
                        help="seconds to wait before the session's window")
    parser.add_argument("--screen", default="1920x1080", help="local screen size")
    parser.add_argument("--threads", action="store_true", help="show the busiest threads")
    parser.add_argument("--all-abilities", action="store_true",
                        help="grant every ability, as the service does (the side channels run)")
    args = parser.parse_args()
    use_client_argument(parser, args)
    screen = tuple(int(side) for side in args.screen.split("x"))
    print(f"load average before: {load_average()}, {os.cpu_count()} cores", flush=True)

    ours = os.environ["HOLLESMIRN_CLIENT"]  # each run sets it to the program it starts
    programs = {"ours": lambda: run_ours(args, screen, ours)}
    if args.baseline:
        baseline = os.path.abspath(args.baseline)
        programs["baseline"] = lambda: run_ours(args, screen, baseline)
    programs["TigerVNC viewer"] = lambda: run_viewer(args, screen)
    results = {name: {} for name in programs}
    for round_number in range(args.rounds):
        for name, run in programs.items():
            print(f"-- round {round_number + 1}: {name}", flush=True)
            for phase, share in run().items():
                results[name].setdefault(phase, []).append(share)
    for name, phases in results.items():
        for phase, shares in phases.items():
            own = statistics.median(share for share, _ in shares) * 10
            helpers = statistics.median(helper for _, helper in shares) * 10
            print(f"{name}, {phase}: median {own:.1f} ms of CPU a second, and {helpers:.1f} in "
                  f"the programs it ran ({len(shares)} rounds)")
    print(f"load average after: {load_average()}")


if __name__ == "__main__":
    main()
