#!/usr/bin/env python3
"""The whole program on a recorded desktop stream, side by side with TigerVNC's viewer on the
same bytes. A measurement, not a test.

A replay RFB server (written here, independent of the client) answers every
FramebufferUpdateRequest with the next update of a recording made by record_zrle_stream.py.
Our client reaches it the way it reaches a workspace: the test broker signs the demo user in
and hands out a session on the test multiplexer, which carries the replay on channel 1; the
real window runs under Xvfb with openbox. TigerVNC's viewer (xtigervncviewer, Debian's
tigervnc-viewer) connects to the replay server directly, on the same kind of display.

    bench/replay_session.py --client build/gcc/client/native/hollesmirn-client \\
        --stream build/streams/desktop-1080p.bin [--runs 3] [--threads] \\
        [--probe build/gcc/tools/probe/hollesmirn-probe] [--baseline OTHER-CLIENT] [--perf DIR]

For each run it prints the time from the first update sent to the request that follows the
last one (a client asks for the next update once it has applied the previous one; the
texture upload of the last update follows within one frame), the client's CPU time
(utime + stime, all threads) and minor page faults over that span (with --threads its
busiest threads), and the medians at the end with the ratio between the two programs.
"""

import argparse
import functools
import os
import signal
import socket
import statistics
import struct
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "fixtures"))

from client_window import DesktopWithWindowManager, wait_for  # noqa: E402
from desktops import end_process, x_env  # noqa: E402
from live_bench import signed_in_window  # noqa: E402
from test_mux import TestMux  # noqa: E402

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
# 32 bits a pixel, depth 24, little-endian true colour, red at 16, green at 8, blue at 0: the
# format the streams are recorded in, and the one both clients ask for.
PIXEL_FORMAT = struct.pack(">BBBBHHHBBB3x", 32, 24, 0, 1, 255, 255, 255, 16, 8, 0)


def load_recording(path):
    """(width, height, [one bytes object per server message])."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"HZRL":
        raise SystemExit(f"{path}: not a recording of record_zrle_stream.py")
    width, height = struct.unpack(">HH", data[4:8])
    messages, at = [], 8
    while at < len(data):
        start = at
        kind = data[at]
        if kind == 2:
            at += 1
        elif kind == 3:
            at += 8 + struct.unpack(">I", data[at + 4:at + 8])[0]
        elif kind == 0:
            count = struct.unpack(">H", data[at + 2:at + 4])[0]
            at += 4
            for _ in range(count):
                w, h, encoding = struct.unpack(">HHi", data[at + 4:at + 12])
                at += 12
                if encoding == 16:
                    at += 4 + struct.unpack(">I", data[at:at + 4])[0]
                elif encoding == 0:
                    at += w * h * 4
                else:
                    raise SystemExit(f"{path}: unexpected encoding {encoding}")
        else:
            raise SystemExit(f"{path}: unexpected server message {kind}")
        messages.append(data[start:at])
    return width, height, messages


def recv_exact(sock, n):
    out = bytearray()
    while len(out) < n:
        chunk = sock.recv(n - len(out))
        if not chunk:
            raise EOFError
        out += chunk
    return bytes(out)


class ReplayServer:
    """One connection: the RFB 3.8 handshake (security None), then the next recorded update
    for every request. Notes when the first update went out and when each request came."""

    def __init__(self, width, height, messages):
        self.width, self.height, self.messages = width, height, messages
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.first_sent = None
        self.go = threading.Event()  # the first update waits for it
        self.request_times = []
        self.sent = 0
        self.failure = None
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def all_sent(self):
        return self.sent == len(self.messages)

    def stop(self):
        self.listener.close()

    def _serve(self):
        try:
            conn, _ = self.listener.accept()
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            with conn:
                self._handshake(conn)
                self._answer(conn)
        except (OSError, EOFError):
            pass
        except RuntimeError as error:
            self.failure = str(error)

    def _handshake(self, conn):
        conn.sendall(b"RFB 003.008\n")
        recv_exact(conn, 12)
        conn.sendall(b"\x01\x01")
        if recv_exact(conn, 1) != b"\x01":
            raise RuntimeError("client did not pick security None")
        conn.sendall(struct.pack(">I", 0))
        recv_exact(conn, 1)  # ClientInit
        name = b"replay"
        conn.sendall(struct.pack(">HH", self.width, self.height) + PIXEL_FORMAT
                     + struct.pack(">I", len(name)) + name)

    def _answer(self, conn):
        while True:
            kind = recv_exact(conn, 1)[0]
            if kind == 0:  # SetPixelFormat
                fmt = recv_exact(conn, 19)[3:]
                if fmt[:13] != PIXEL_FORMAT[:13]:
                    raise RuntimeError("client asked for another pixel format: %r" % fmt)
            elif kind == 2:  # SetEncodings
                count = struct.unpack(">xH", recv_exact(conn, 3))[0]
                encodings = struct.unpack(">%di" % count, recv_exact(conn, 4 * count))
                if 16 not in encodings:
                    raise RuntimeError("client does not take ZRLE")
            elif kind == 3:  # FramebufferUpdateRequest
                recv_exact(conn, 9)
                self.request_times.append(time.monotonic())
                if self.sent < len(self.messages):
                    if self.first_sent is None:
                        self.go.wait()
                        self.first_sent = time.monotonic()
                    conn.sendall(self.messages[self.sent])
                    self.sent += 1
            elif kind == 4:  # KeyEvent
                recv_exact(conn, 7)
            elif kind == 5:  # PointerEvent
                recv_exact(conn, 5)
            elif kind == 6:  # ClientCutText
                length = struct.unpack(">3xI", recv_exact(conn, 7))[0]
                recv_exact(conn, length)
            elif kind == 251:  # SetDesktopSize: not offered, so ignored
                screens = recv_exact(conn, 7)[5]
                recv_exact(conn, 16 * screens)
            else:
                raise RuntimeError("unexpected client message %d" % kind)


def process_usage(pid):
    """(CPU seconds, minor faults) of the whole process so far (/proc/PID/stat)."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rpartition(")")[2].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS, int(fields[7])


def thread_seconds(pid):
    """{(tid, name): (seconds on a CPU, seconds waiting for one)} of each live thread
    (/proc/PID/task/TID/schedstat)."""
    result = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f.read().strip()
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                running, waiting = (int(v) / 1e9 for v in f.read().split()[:2])
        except (FileNotFoundError, ProcessLookupError):
            continue
        result[(tid, name)] = (running, waiting)
    return result


def print_busiest_threads(before, after):
    used = sorted(((tuple(a - b for a, b in zip(after[key], before.get(key, (0.0, 0.0)))), key)
                   for key in after), reverse=True)
    for (running, waiting), (tid, name) in used[:12]:
        if running > 0:
            print(f"    thread {tid} {name}: {running:.2f} s CPU, {waiting:.2f} s waiting for one")


def start_profiler(pid, output):
    """perf sampling the program's threads (CPU clock, call graphs) until stopped."""
    profiler = subprocess.Popen(
        ["perf", "record", "-q", "-e", "cpu-clock", "-F", "2000", "-g", "-p", str(pid),
         "-o", output], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    time.sleep(0.3)  # perf attaches to every thread before it samples
    return profiler


def stop_profiler(profiler):
    profiler.send_signal(signal.SIGINT)
    profiler.wait(timeout=60)


class Watch:
    """How a run is followed: its time limit, whether the busiest threads are shown, and the
    perf file it is profiled into (None: not profiled)."""

    def __init__(self, timeout, show_threads, profile):
        self.timeout, self.show_threads, self.profile = timeout, show_threads, profile


def follow_replay(server, pid, watch):
    """Waits for the replay to be played out and answered; returns (seconds, CPU seconds,
    minor faults) from the first update to the client's last request. With `profile`, perf
    records the span into that file."""
    if not wait_for(lambda: server.request_times, 60):
        raise RuntimeError("the client asked for no update: " + str(server.failure))
    time.sleep(0.5)  # the program settles (sign-in screens gone, window arranged)
    profiler = start_profiler(pid, watch.profile) if watch.profile else None
    server.go.set()
    wait_for(lambda: server.first_sent is not None, 10)
    cpu0, faults0 = process_usage(pid)
    threads0 = thread_seconds(pid) if watch.show_threads else None
    deadline = time.monotonic() + watch.timeout
    while time.monotonic() < deadline and server.failure is None:
        if server.all_sent() and time.monotonic() - server.request_times[-1] > 2.0:
            break
        time.sleep(0.05)
    if server.failure or not server.all_sent():
        raise RuntimeError(server.failure or "the replay did not finish in time")
    cpu1, faults1 = process_usage(pid)
    if profiler:
        stop_profiler(profiler)
    if watch.show_threads:
        print_busiest_threads(threads0, thread_seconds(pid))
    return server.request_times[-1] - server.first_sent, cpu1 - cpu0, faults1 - faults0


def run_ours(recording, screen, watch, program):
    width, height, messages = recording
    server = ReplayServer(width, height, messages)
    try:
        with signed_in_window(server.port, (width, height), screen, program) as (_, client):
            return follow_replay(server, client.proc.pid, watch)
    finally:
        server.stop()


def run_probe(recording, screen, watch):
    """The session engine alone (hollesmirn-probe: no window, no texture) behind the test
    multiplexer."""
    width, height, messages = recording
    server = ReplayServer(width, height, messages)
    mux = TestMux(rfb=("127.0.0.1", server.port), geometry=(width, height)).start()
    try:
        probe = subprocess.Popen(
            [os.environ["HOLLESMIRN_PROBE"], "session", "--mux", "127.0.0.1:%d" % mux.port,
             "--sid", "replay", "--cap", "replay", "--seconds", str(watch.timeout)],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            return follow_replay(server, probe.pid, watch)
        finally:
            end_process(probe)
    finally:
        mux.stop()
        server.stop()


def run_tigervnc(recording, screen, watch):
    width, height, messages = recording
    server = ReplayServer(width, height, messages)
    try:
        with DesktopWithWindowManager(*screen) as local:
            viewer = subprocess.Popen(
                ["xtigervncviewer", "-AutoSelect=0", "-FullColor", "-PreferredEncoding=ZRLE",
                 "-Shared", "-Log", "*:stderr:0", "127.0.0.1::%d" % server.port],
                env=x_env(local.display), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL)
            try:
                return follow_replay(server, viewer.pid, watch)
            finally:
                end_process(viewer)
    finally:
        server.stop()


def main():
    # The replay server and the multiplexer run as threads of this process: hand the
    # interpreter lock over quickly, so they answer without adding milliseconds to each update.
    sys.setswitchinterval(0.0001)
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--client", help="our program (default: $HOLLESMIRN_CLIENT)")
    parser.add_argument("--baseline",
                        help="also another build of our program, for a before and after")
    parser.add_argument("--probe", help="also replay into hollesmirn-probe (no window)")
    parser.add_argument("--stream", required=True, help="a recording of record_zrle_stream.py")
    parser.add_argument("--runs", type=int, default=3, help="runs of each program")
    parser.add_argument("--screen", default="1920x1080", help="local screen size")
    parser.add_argument("--timeout", type=float, default=300.0, help="seconds a run may take")
    parser.add_argument("--threads", action="store_true", help="show the busiest threads")
    parser.add_argument("--perf", metavar="FOLDER",
                        help="profile each run with perf into FOLDER/PROGRAM-RUN.data")
    args = parser.parse_args()
    client = os.path.abspath(args.client) if args.client else os.environ.get("HOLLESMIRN_CLIENT")
    if not client:
        parser.error("name the program with --client or HOLLESMIRN_CLIENT")
    if args.perf:
        os.makedirs(args.perf, exist_ok=True)
    screen = tuple(int(side) for side in args.screen.split("x"))
    recording = load_recording(args.stream)
    print(f"{args.stream}: {recording[0]}x{recording[1]}, {len(recording[2])} updates, "
          f"{sum(map(len, recording[2])) / 1e6:.1f} MB; load average "
          f"{' '.join(f'{v:.1f}' for v in os.getloadavg())}, {os.cpu_count()} cores", flush=True)

    programs = {"ours": functools.partial(run_ours, program=client)}
    if args.baseline:
        programs["baseline"] = functools.partial(run_ours, program=os.path.abspath(args.baseline))
    programs["TigerVNC viewer"] = run_tigervnc
    if args.probe:
        os.environ["HOLLESMIRN_PROBE"] = os.path.abspath(args.probe)
        programs["our probe"] = run_probe
    results = {name: [] for name in programs}
    for run in range(args.runs):
        for name, play in programs.items():  # alternating, so both see the same machine
            profile = (os.path.join(args.perf, f"{name.split()[0]}-{run + 1}.data")
                       if args.perf else None)
            watch = Watch(args.timeout, args.threads, profile)
            seconds, cpu, faults = play(recording, screen, watch)
            results[name].append((seconds, cpu, faults))
            print(f"run {run + 1} {name}: {seconds:.2f} s, CPU {cpu:.2f} s, "
                  f"{faults} minor faults", flush=True)
    medians = {name: tuple(statistics.median(r[i] for r in runs) for i in range(3))
               for name, runs in results.items()}
    for name, (seconds, cpu, faults) in medians.items():
        print(f"median {name}: {seconds:.2f} s, CPU {cpu:.2f} s, {faults:.0f} minor faults")
    theirs = medians["TigerVNC viewer"]
    for name in ("ours", "baseline"):
        if name in medians:
            print(f"TigerVNC viewer / {name}: {theirs[0] / medians[name][0]:.1f}x time, "
                  f"{theirs[1] / max(medians[name][1], 0.01):.1f}x CPU")
    print(f"load average after: {' '.join(f'{v:.1f}' for v in os.getloadavg())}")


if __name__ == "__main__":
    main()
