"""Shared by the bench scripts that drive the desktop program in a live session: the fixtures'
cleanup list, the program's path from the command line, the signed-in session, memory and CPU
figures read from /proc, and the figures read from the program's log. A helper module, not a
measurement."""

import contextlib
import datetime
import os
import re
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "fixtures"))

from client_window import ClientWindow, DesktopWithWindowManager, sign_in, wait_for  # noqa: E402
from demo_workspace import DEMO_PASSWORD, DEMO_USER, DemoBroker  # noqa: E402
from desktops import Xvnc, end_process, x_env  # noqa: E402
from file_server import FILES_CHOOSER_TITLE, pick_in_chooser, set_up_zenity  # noqa: E402
from live_session import Cleanups  # noqa: E402,F401 (re-exported for the bench scripts)
from live_session import SESSION_UP_LINE, start_live_session_pieces  # noqa: E402
from test_mux import TestMux  # noqa: E402

RTT = re.compile(r"RTT rtt_us=(\d+)")
PERF = re.compile(r"^(\S+Z) .*perf metrics frames=(\d+)", re.MULTILINE)


def add_client_argument(parser):
    parser.add_argument("--client", help="the program (default: $HOLLESMIRN_CLIENT)")


def use_client_argument(parser, args):
    if args.client:
        os.environ["HOLLESMIRN_CLIENT"] = os.path.abspath(args.client)
    if not os.environ.get("HOLLESMIRN_CLIENT"):
        parser.error("name the program with --client or HOLLESMIRN_CLIENT")


def add_cases_argument(parser, cases):
    parser.add_argument("--cases", default=",".join(cases), help="comma-separated case names")


def chosen_cases(parser, args, cases):
    """The case names --cases gave, in their order; an unknown one ends the script with its
    usage."""
    names = [n for n in args.cases.split(",") if n]
    unknown = [n for n in names if n not in cases]
    if unknown:
        parser.error("unknown cases: " + ", ".join(unknown))
    return names


def memory_mib(pid, field):
    """A /proc/PID/status figure (VmRSS, VmHWM) in MiB."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024
    raise KeyError(field)


def stat_cpu_seconds(path):
    """utime + stime from a /proc stat file."""
    with open(path) as f:
        fields = f.read().rpartition(")")[2].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """CPU time of the whole process, all threads."""
    return stat_cpu_seconds(f"/proc/{pid}/stat")


def ui_thread_seconds(pid):
    """CPU time of the program's main thread, which runs the window's frames."""
    return stat_cpu_seconds(f"/proc/{pid}/task/{pid}/stat")


def reports_over_a_span(client, pattern, samples):
    """Waits for `samples` more "perf metrics" lines matching `pattern` (one comes each 10 s);
    their matches, and the UI thread's share of one core (%) over the seconds that took."""
    before = len(pattern.findall(client.log()))
    used = ui_thread_seconds(client.proc.pid)
    started = time.monotonic()
    if not wait_for(lambda: len(pattern.findall(client.log())) >= before + samples,
                    12 * samples + 10):
        raise RuntimeError("too few perf metrics lines")
    seconds = time.monotonic() - started
    share = (ui_thread_seconds(client.proc.pid) - used) / seconds * 100
    return pattern.findall(client.log())[before:], share, seconds


def load_average():
    return " ".join(f"{v:.1f}" for v in os.getloadavg())


# Window-relative points of the sign-in form's screen choice and its "All screens" entry.
SCREEN_CHOICE = (260, 492)
ALL_SCREENS_ENTRY = (260, 536)


@contextlib.contextmanager
def signed_in_window(rfb_port, geometry, screen, program, local=None, all_screens=False):
    """`program` in a real window on a local desktop of `screen` size, signed in through the
    test broker and multiplexer to the RFB server at `rfb_port`; yields (local desktop, client
    window) and ends them all. `local`: a started desktop to use instead (left running);
    `all_screens`: "All screens" chosen in the sign-in form."""
    os.environ["HOLLESMIRN_CLIENT"] = program  # what ClientWindow starts
    mux = TestMux(rfb=("127.0.0.1", rfb_port), geometry=geometry).start()
    broker = DemoBroker(mux.port)
    broker.broker.start()
    try:
        with contextlib.nullcontext(local) if local else DesktopWithWindowManager(*screen) \
                as local:
            client = ClientWindow(local.display, env={"HOLLESMIRN_BROKER_URL": broker.broker.url})
            try:
                client.start()
                if all_screens:
                    client.click(*SCREEN_CHOICE)
                    client.click(*ALL_SCREENS_ENTRY)
                sign_in(client, DEMO_USER, DEMO_PASSWORD)
                yield local, client
            finally:
                client.stop()
    finally:
        broker.broker.stop()
        mux.stop()


@contextlib.contextmanager
def live_session(size, **options):
    """The live-session pieces (tests/fixtures/live_session.py) with a local screen of `size`,
    the client not yet started; yields them and ends them all, with what was added to them."""
    pieces = Cleanups()
    try:
        start_live_session_pieces(pieces, size, **options)
        yield pieces
    finally:
        pieces.run()


def start_signed_in(pieces, timeout=30.0):
    """Starts the pieces' client and signs it in as the demo user; returns it once its session
    is up."""
    client = pieces.client.start()
    sign_in(client, DEMO_USER, DEMO_PASSWORD)
    if not wait_for(lambda: SESSION_UP_LINE in client.log(), timeout):
        raise RuntimeError("no session: " + client.log()[-2000:])
    return client


def remote_xterm(pieces, geometry, command):
    """An xterm running `command` on the remote desktop, ended with the pieces."""
    proc = subprocess.Popen(["xterm", "-geometry", geometry, "-e", "sh", "-c", command],
                            env=x_env(pieces.remote.display), stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    pieces.addCleanup(end_process, proc)


class FlippingRemote:
    """An Xvnc with key_flip_window.py's window over its whole desktop, run with `flip_args`
    (--glyph, --every MS)."""

    def __init__(self, flip_args=()):
        self.xvnc = Xvnc(1024, 768).start()
        self.flipper = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "key_flip_window.py"), self.xvnc.display]
            + list(flip_args), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        if self.flipper.stdout.readline().strip() != b"ready":
            self.stop()
            raise RuntimeError("the flipping window did not start")

    def stop(self):
        end_process(self.flipper)
        self.xvnc.stop()


def tigervnc_viewer(display, port):
    """TigerVNC's viewer full screen on `display`, connected to the RFB server at `port`."""
    return subprocess.Popen(
        ["xtigervncviewer", "-FullScreen", "-AutoSelect=0", "-FullColor",
         "-PreferredEncoding=ZRLE", "-Shared", "-Log", "*:stderr:0", "127.0.0.1::%d" % port],
        env=x_env(display), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL)


def rtts(client):
    """The keep-alive round trips the client has logged so far, in microseconds."""
    return [int(v) for v in RTT.findall(client.log())]


def update_rate(client, start, end):
    """Updates per second between the first and last perf line within [start, end] (wall
    clock), or None with fewer than two."""
    lines = []
    for stamp, frames in PERF.findall(client.log()):
        at = datetime.datetime.fromisoformat(stamp.replace("Z", "+00:00")).timestamp()
        if start <= at <= end:
            lines.append((at, int(frames)))
    if len(lines) < 2:
        return None
    return (lines[-1][1] - lines[0][1]) / (lines[-1][0] - lines[0][0])


def link_figures(client, rtt_before, wall_start, wall_end):
    """The round trips logged after the first `rtt_before` and the update rate within
    [wall_start, wall_end], as the text of a phase's line."""
    values = [v / 1000 for v in rtts(client)[rtt_before:]]
    rate = update_rate(client, wall_start, wall_end)
    rtt = f"RTT median {statistics.median(values):.0f} ms, max {max(values):.0f} ms " \
          f"({len(values)})" if values else "no RTT line"
    updates = f"{rate:.1f} updates/s" if rate is not None else "updates/s: too short"
    return rtt, updates


def ready_upload(pieces, mib):
    """Grants uploads, readies the real zenity chooser and writes a file of `mib` MiB of
    random bytes into the client's working folder, where the chooser opens."""
    pieces.mux.abilities.add("file_upload")
    set_up_zenity(pieces.client)
    with open(os.path.join(pieces.client.workdir, "big.bin"), "wb") as f:
        f.write(os.urandom(mib * 1024 * 1024))


def start_upload(client, server):
    """Picks every file in the chooser, as a user would (the upload shortcut, select all,
    Return); returns once the first chunk has reached the FileServer's multiplexer."""
    pick_in_chooser(client, FILES_CHOOSER_TITLE,
                    lambda: client.hold_chord("ctrl+alt+shift", "u"), "ctrl+a", "Return")
    if not wait_for(lambda: upload_state(server)[0] is not None, 60):
        raise RuntimeError("the upload did not start")


def upload_state(server):
    """(first chunk time, completion time) as the multiplexer saw them, from a FileServer
    (tests/fixtures/file_server.py)."""
    chunks = server.messages("chunk")
    done = server.messages("complete")
    return (chunks[0][0] if chunks else None), (done[0][0] if done else None)
