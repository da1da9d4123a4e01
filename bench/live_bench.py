"""Shared by the bench scripts that drive the desktop program in a live session: the fixtures' cleanup
list, the program's path from the command line, and memory figures
read from /proc. A helper module, not a measurement."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "fixtures"))

from live_session import Cleanups  # noqa: E402,F401 (re-exported for the bench scripts)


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
