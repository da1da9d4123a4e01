#!/usr/bin/env python3
"""The program's footprint as a user meets it, beside TigerVNC's viewer in one run: private
memory and resident size at the sign-in window, after a CJK character is pasted into it, and in
1080p and 4K sessions (a CJK character in use); and the time from exec to the first drawn
window, with the CPU used in the first 5 seconds. A measurement, not a test.

Memory is /proc/PID/smaps_rollup: Private_Clean + Private_Dirty ("private"), Private_Dirty
alone, and Rss, read after the window has settled. The sign-in rows run on an Xvfb with openbox; our sign-in
window gets "中" pasted into its user name field, the viewer's connection dialog into its
server field. The session rows start what the live-session scenarios start (tests/fixtures):
a real Xvnc behind the test multiplexer and the demo broker, the local Xvfb of that size; our
program pastes "中" into the user name field, clears it and signs in (the glyph and its font
stay in use), and the remote desktop grows to the local screen. TigerVNC's viewer
(xtigervncviewer, Debian's tigervnc-viewer) connects straight to such an Xvnc of the local
screen's size (the same picture on it), full screen.

Start-up: on an Xvfb without a window manager, exec to the moment the first mapped window
shows the picture it settles on (all but 3 % of its rows alike, for a blinking caret), polled
with XGetImage, and the process's CPU time (all threads) 5 s after exec; medians of --runs,
programs interleaved. --floor adds build/gcc/bench/gl_window_floor to them: an SDL2 window
with the client's OpenGL ES context that only clears, what the window system and the GL driver
take before any program of this kind draws.

    bench/footprint_bench.py --client build/gcc/client/native/hollesmirn-client \\
        [--baseline OTHER-CLIENT] [--parts memory,sessions,startup] [--runs 5] \\
        [--floor build/gcc/bench/gl_window_floor]

Needs Xvfb, Xvnc, openbox, xclip, xdotool, xtigervncviewer and libX11 (ctypes).
"""

import argparse
import ctypes
import os
import statistics
import subprocess
import time

from live_bench import (add_client_argument, cpu_seconds, load_average,  # noqa: E402
                        tigervnc_viewer, use_client_argument)
from client_window import ClientWindow, DesktopWithWindowManager, sign_in, wait_for  # noqa: E402
from demo_workspace import DEMO_PASSWORD, DEMO_USER, DemoBroker, start_desktop  # noqa: E402
from desktops import Xvfb, Xvnc, end_process, paint_root, screen_size, x_env  # noqa: E402
from live_session import SESSION_UP_LINE  # noqa: E402
from test_mux import TestMux  # noqa: E402
import xlib_ctypes as xlib  # noqa: E402

CJK = "中"
SETTLE = 3.0
VIEWER_DIALOG = "VNC Viewer: Connection Details"
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
USER_FIELD = (260, 355)

XPending = xlib._declare(xlib._x11, "XPending", ctypes.c_int, ctypes.c_void_p)


# ---- figures ------------------------------------------------------------------------------------

def footprint(pid):
    """(private MiB, private dirty MiB, RSS MiB) from smaps_rollup. Clean private pages are
    mostly library code that no other process maps at that moment (llvmpipe's LLVM above all),
    so they move with what else runs; the dirty ones are the program's own."""
    fields = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2 and parts[0].endswith(":") and parts[1].isdigit():
                fields[parts[0][:-1]] = int(parts[1])
    private = fields.get("Private_Clean", 0) + fields.get("Private_Dirty", 0)
    return private / 1024, fields.get("Private_Dirty", 0) / 1024, fields.get("Rss", 0) / 1024


def row(label, figures):
    private, dirty, rss = figures
    print(f"  {label:<44} private {private:6.1f} MiB (dirty {dirty:6.1f})   RSS {rss:6.1f} MiB",
          flush=True)
    return figures


def paste(display, keys="ctrl+v"):
    subprocess.run(["xdotool", "key", "--clearmodifiers", keys], env=x_env(display), check=True)


# ---- the sign-in window -------------------------------------------------------------------------

def sign_in_window_ours(program, label):
    os.environ["HOLLESMIRN_CLIENT"] = program
    with DesktopWithWindowManager(1280, 1024) as local:
        client = ClientWindow(local, env={"HOLLESMIRN_BROKER_URL": "http://127.0.0.1:9"})
        try:
            client.start()
            time.sleep(SETTLE)
            row(f"{label}: sign-in window", footprint(client.proc.pid))
            local.copy_text(CJK)
            client.click(*USER_FIELD)
            paste(local.display)
            time.sleep(SETTLE)
            row(f"{label}: sign-in window, {CJK} pasted", footprint(client.proc.pid))
        finally:
            client.stop()


def sign_in_window_viewer():
    with DesktopWithWindowManager(1280, 1024) as local:
        viewer = subprocess.Popen(["xtigervncviewer"], env=x_env(local.display),
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        try:
            if not wait_for(lambda: local.find_window(VIEWER_DIALOG, viewer.pid), 20):
                raise RuntimeError("the viewer's dialog did not show")
            time.sleep(SETTLE)
            row("TigerVNC viewer: connection dialog", footprint(viewer.pid))
            local.copy_text(CJK)
            paste(local.display)
            time.sleep(SETTLE)
            row(f"TigerVNC viewer: connection dialog, {CJK} pasted", footprint(viewer.pid))
        finally:
            end_process(viewer)


# ---- sessions -----------------------------------------------------------------------------------

class Workspace:
    """Xvnc behind the test multiplexer and the demo broker."""

    def __init__(self):
        self.remote = start_desktop()
        self.mux = TestMux(rfb=("127.0.0.1", self.remote.port),
                           geometry=screen_size(self.remote.display)).start()
        self.broker = DemoBroker(self.mux.port)
        self.broker.broker.start()

    def stop(self):
        self.broker.broker.stop()
        self.mux.stop()
        self.remote.stop()


def session_ours(program, label, screen):
    os.environ["HOLLESMIRN_CLIENT"] = program
    workspace = Workspace()
    try:
        with DesktopWithWindowManager(*screen) as local:
            client = ClientWindow(local, env={"HOLLESMIRN_BROKER_URL": workspace.broker.broker.url})
            try:
                client.start()
                local.copy_text(CJK)
                client.click(*USER_FIELD)
                paste(local.display)
                time.sleep(1.0)
                paste(local.display, "ctrl+a")
                paste(local.display, "BackSpace")
                sign_in(client, DEMO_USER, DEMO_PASSWORD)
                if not wait_for(lambda: SESSION_UP_LINE in client.log(), 30):
                    raise RuntimeError("no session: " + client.log()[-2000:])
                if not wait_for(lambda: screen_size(workspace.remote.display) == screen, 20):
                    raise RuntimeError(f"remote desktop not resized to {screen}")
                time.sleep(SETTLE)
                row(f"{label}: session {screen[0]}x{screen[1]}, {CJK} in use",
                    footprint(client.proc.pid))
            finally:
                client.stop()
    finally:
        workspace.stop()


def session_viewer(screen):
    remote = Xvnc(*screen).start()
    try:
        paint_root(remote.display, *screen)
        with DesktopWithWindowManager(*screen) as local:
            viewer = tigervnc_viewer(local.display, remote.port)
            try:
                time.sleep(SETTLE)
                if viewer.poll() is not None:
                    raise RuntimeError("the viewer ended")
                time.sleep(SETTLE)
                row(f"TigerVNC viewer: session {screen[0]}x{screen[1]}", footprint(viewer.pid))
            finally:
                end_process(viewer)
    finally:
        remote.stop()


# ---- start-up -----------------------------------------------------------------------------------

class MapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong),
                ("window", ctypes.c_ulong), ("override_redirect", ctypes.c_int)]


class XImage(ctypes.Structure):
    """The leading fields of Xlib's XImage."""
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


def window_rows(display, window):
    """The window's pixels now, one bytes object a row (a round trip to the server)."""
    width, height = xlib.window_size(display, window)
    image = xlib.XGetImage(display, window, 0, 0, width, height, xlib.ALL_PLANES, xlib.Z_PIXMAP)
    if not image:
        return None
    try:
        fields = ctypes.cast(image, ctypes.POINTER(XImage)).contents
        data = ctypes.string_at(fields.data, fields.bytes_per_line * fields.height)
        line = fields.bytes_per_line
        return [data[at:at + line] for at in range(0, len(data), line)]
    finally:
        xlib.XDestroyImage(image)


def shows(rows, settled):
    """Whether `rows` show the settled picture: the same size, and all but a few rows alike
    (a caret that blinks)."""
    if rows is None or len(rows) != len(settled):
        return False
    differing = sum(1 for a, b in zip(rows, settled) if a != b)
    return differing <= len(settled) * 0.03


def first_visible(argv, env, display_name, timeout=30.0):
    """(seconds from exec to the first frame that shows the settled picture, CPU seconds in the
    first 5 s)."""
    display = xlib.open_display(display_name)
    try:
        root = xlib.XRootWindow(display, xlib.XDefaultScreen(display))
        xlib.XSelectInput(display, root, SUBSTRUCTURE_NOTIFY_MASK)
        xlib.XSync(display, 0)
        started = time.monotonic()
        proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            window = None
            samples = []
            event = xlib.XEvent()
            while time.monotonic() - started < timeout:
                while window is None and XPending(display) > 0:
                    xlib.XNextEvent(display, ctypes.byref(event))
                    if event.type == xlib.MAP_NOTIFY:
                        window = ctypes.cast(ctypes.byref(event),
                                             ctypes.POINTER(MapEvent)).contents.window
                if window is None:
                    time.sleep(0.0005)
                    continue
                now = time.monotonic() - started
                samples.append((now, window_rows(display, window)))
                if now > 1.5 and now - samples[0][0] > 1.0:
                    break
            if not samples or samples[-1][1] is None:
                raise RuntimeError(f"{argv[0]}: no window mapped")
            settled = samples[-1][1]
            shown = next(t for t, rows in samples if shows(rows, settled))
            time.sleep(max(0.0, 5.0 - (time.monotonic() - started)))
            return shown, cpu_seconds(proc.pid)
        finally:
            end_process(proc)
    finally:
        xlib.XCloseDisplay(display)


def startup(programs, runs):
    results = {label: [] for label, _argv in programs}
    with Xvfb(1280, 1024) as server:
        for _ in range(runs):
            for label, argv in programs:
                client = ClientWindow(server.display)
                try:
                    results[label].append(first_visible(argv, client.env, server.display))
                finally:
                    client.stop()
    for label, figures in results.items():
        times = sorted(t for t, _cpu in figures)
        cpus = sorted(cpu for _t, cpu in figures)
        print(f"  {label:<32} first visible window: median {statistics.median(times) * 1000:5.0f} ms "
              f"(runs {', '.join(f'{t * 1000:.0f}' for t in times)}); CPU in the first 5 s: "
              f"median {statistics.median(cpus):.2f} s (max {max(cpus):.2f})", flush=True)


# ---- main ---------------------------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    add_client_argument(parser)
    parser.add_argument("--baseline", help="another build of the program, measured first")
    parser.add_argument("--parts", default="memory,sessions,startup")
    parser.add_argument("--runs", type=int, default=5, help="start-up runs of each program")
    parser.add_argument("--floor", help="the SDL2 + GL window alone (bench/gl_window_floor), "
                                        "timed with the start-up")
    args = parser.parse_args()
    use_client_argument(parser, args)
    ours = [("ours", os.environ["HOLLESMIRN_CLIENT"])]
    if args.baseline:
        ours.insert(0, ("before", os.path.abspath(args.baseline)))
    parts = args.parts.split(",")
    print(f"load average before: {load_average()}, {os.cpu_count()} cores", flush=True)
    if "memory" in parts:
        print("sign-in window:")
        for label, program in ours:
            sign_in_window_ours(program, label)
        sign_in_window_viewer()
    if "sessions" in parts:
        for screen in ((1920, 1080), (3840, 2160)):
            print(f"session {screen[0]}x{screen[1]}:")
            for label, program in ours:
                session_ours(program, label, screen)
            session_viewer(screen)
    if "startup" in parts:
        print(f"start-up (medians of {args.runs}, interleaved):")
        floor = [("SDL2 + GL window alone", [os.path.abspath(args.floor)])] if args.floor else []
        startup([(label, [program]) for label, program in ours] + floor
                + [("TigerVNC viewer", ["xtigervncviewer"])], args.runs)
    print(f"load average after: {load_average()}")


if __name__ == "__main__":
    main()
