"""Shared by the bench scripts that drive the desktop program in a live session: the fixtures' cleanup
list, the program's path from the command line, and memory figures
read from /proc. A helper module, not a measurement."""

import contextlib
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "fixtures"))

from client_window import ClientWindow, DesktopWithWindowManager, sign_in  # noqa: E402
from demo_workspace import DEMO_PASSWORD, DEMO_USER, DemoBroker  # noqa: E402
from live_session import Cleanups  # noqa: E402,F401 (re-exported for the bench scripts)
from test_mux import TestMux  # noqa: E402


def add_client_argument(parser):
    parser.add_argument("--client", help="the program (default: $HOLLESMIRN_CLIENT)")


def use_client_argument(parser, args):
    if args.client:
        os.environ["HOLLESMIRN_CLIENT"] = os.path.abspath(args.client)
    if not os.environ.get("HOLLESMIRN_CLIENT"):
        parser.error("name the program with --client or HOLLESMIRN_CLIENT")


def memory_mib(pid, field):
    """A /proc/PID/status figure (VmRSS, VmHWM) in MiB."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024
    raise KeyError(field)


def load_average():
    return " ".join(f"{v:.1f}" for v in os.getloadavg())


@contextlib.contextmanager
def signed_in_window(rfb_port, geometry, screen, program):
    """`program` in a real window on a local desktop of `screen` size, signed in through the
    test broker and multiplexer to the RFB server at `rfb_port`; yields (local desktop, client
    window) and ends them all."""
    os.environ["HOLLESMIRN_CLIENT"] = program  # what ClientWindow starts
    mux = TestMux(rfb=("127.0.0.1", rfb_port), geometry=geometry).start()
    broker = DemoBroker(mux.port)
    broker.broker.start()
    try:
        with DesktopWithWindowManager(*screen) as local:
            client = ClientWindow(local.display, env={"HOLLESMIRN_BROKER_URL": broker.broker.url})
            try:
                client.start()
                sign_in(client, DEMO_USER, DEMO_PASSWORD)
                yield local, client
            finally:
                client.stop()
    finally:
        broker.broker.stop()
        mux.stop()
