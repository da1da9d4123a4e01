#!/usr/bin/env python3
"""Records what a real Xvnc sends a ZRLE client while a fixed scene changes.

    bench/record_zrle_stream.py [--scene desktop|photo] [--size WxH] [--steps N] [OUTPUT]

Scenes:
  desktop  (default; build/zrle_stream.bin) a flat-colour desktop under openbox with xterm
           windows: a terminal that scrolls a build log, a notes window that moves and a
           dark terminal that is raised in turn; what a work session mostly sends.
  photo    (build/zrle_stream_photo.bin) a plasma-fractal background with text windows
           painted into it; about 1.5 wire bytes a pixel, so inflate dominates.

--size sets the desktop (default 1920x1080); the desktop scene scales its fonts and window
positions with the height, so 3840x2160 shows the same scene at four times the pixels.
--steps sets the number of scene changes (desktop 40, photo 12 by default).

The file holds "HZRL", the width and height (big-endian u16 each), then the server's bytes
from the first FramebufferUpdate on, exactly as they came (32 bpp true colour, ZRLE only).
The benchmarks replay it (HOLLESMIRN_ZRLE_STREAM names another file than the build
directory's zrle_stream.bin); it is machine output and stays out of git.
"""

import argparse
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "fixtures"))
import desktops  # noqa: E402

ZRLE, RAW = 16, 0
# Scene changes, each followed by an incremental request.
SCENE_STEPS = 12  # photo
DESKTOP_STEPS = 40
BASE_HEIGHT = 1080  # the desktop scene's layout is drawn for this height and scaled


def terminal_font(scale):
    return ["-fa", "DejaVu Sans Mono", "-fs", str(round(10 * scale))]


class Recorder:
    def __init__(self, sock):
        self.sock = sock
        self.recorded = bytearray()
        self.recording = False

    def read(self, n):
        out = bytearray()
        while len(out) < n:
            chunk = self.sock.recv(n - len(out))
            if not chunk:
                raise RuntimeError("server closed the connection")
            out += chunk
        if self.recording:
            self.recorded += out
        return bytes(out)


def handshake(rec):
    version = rec.read(12)
    if not version.startswith(b"RFB 003."):
        raise RuntimeError("not an RFB server: %r" % version)
    rec.sock.sendall(b"RFB 003.008\n")
    count = rec.read(1)[0]
    if count == 0:
        raise RuntimeError("server refused: " + rec.read(struct.unpack(">I", rec.read(4))[0])
                           .decode(errors="replace"))
    if 1 not in rec.read(count):
        raise RuntimeError("server offers no None security")
    rec.sock.sendall(b"\x01")
    if struct.unpack(">I", rec.read(4))[0] != 0:
        raise RuntimeError("security failed")
    rec.sock.sendall(b"\x01")  # shared
    width, height = struct.unpack(">HH", rec.read(4))
    rec.read(16)
    rec.read(struct.unpack(">I", rec.read(4))[0])
    # 32 bpp, depth 24, little-endian, true colour, red 16 green 8 blue 0.
    rec.sock.sendall(struct.pack(">B3xBBBBHHHBBB3x", 0, 32, 24, 0, 1, 255, 255, 255, 16, 8, 0))
    rec.sock.sendall(struct.pack(">BxHi", 2, 1, ZRLE))
    return width, height


def request(rec, incremental, width, height):
    rec.sock.sendall(struct.pack(">BBHHHH", 3, 1 if incremental else 0, 0, 0, width, height))


def read_update(rec):
    """Reads server messages up to and including one FramebufferUpdate; returns its rects."""
    while True:
        kind = rec.read(1)[0]
        if kind == 0:
            break
        if kind == 2:  # Bell
            continue
        if kind == 3:  # ServerCutText
            rec.read(3)
            rec.read(struct.unpack(">I", rec.read(4))[0])
            continue
        raise RuntimeError("unexpected server message %d" % kind)
    rec.read(1)
    rects = struct.unpack(">H", rec.read(2))[0]
    for _ in range(rects):
        _x, _y, w, h, encoding = struct.unpack(">HHHHi", rec.read(12))
        if encoding == ZRLE:
            rec.read(struct.unpack(">I", rec.read(4))[0])
        elif encoding == RAW:
            rec.read(w * h * 4)
        else:
            raise RuntimeError("unexpected encoding %d" % encoding)
    return rects


def scene_image(folder, base, step):
    """The base desktop with windows of text and shapes that move and change each step."""
    path = os.path.join(folder, "step%02d.png" % step)
    x, y = 100 + step * 60, 120 + step * 25
    lines = " ".join("-draw \"text %d,%d 'line %d: build step %d of the scene, ok'\""
                     % (x + 12, y + 40 + 18 * i, i, step) for i in range(14))
    command = ("convert %s -fill '#f0f0f0' -stroke '#404040' -draw 'rectangle %d,%d %d,%d' "
               "-stroke none -fill '#2050a0' -draw 'rectangle %d,%d %d,%d' "
               "-fill black -pointsize 14 %s "
               "-fill '#c03030' -draw 'circle %d,%d %d,%d' %s"
               % (base, x, y, x + 640, y + 300, x, y, x + 640, y + 24, lines,
                  1500 - step * 30, 700, 1560 - step * 30, 700, path))
    subprocess.run(command, shell=True, check=True, capture_output=True, timeout=60)
    return path


def record_updates(rec, width, height, changes):
    """Two full updates, one incremental update after each change, then a full one."""
    updates = rects = 0
    rec.recording = True
    for _ in range(2):
        request(rec, False, width, height)
        rects += read_update(rec)
        updates += 1
    for change in changes:
        change()
        request(rec, True, width, height)
        rects += read_update(rec)
        updates += 1
    request(rec, False, width, height)
    rects += read_update(rec)
    updates += 1
    return updates, rects


def photo_scene(server, folder, size, steps):
    width, height = size
    base = os.path.join(folder, "base.png")
    subprocess.run(["convert", "-size", "%dx%d" % (width, height), "-seed", "7",
                    "plasma:fractal", "-blur", "0x2", "-fill", "#303848", "-draw",
                    "rectangle 0,%d %d,%d" % (height - 40, width, height), base],
                   check=True, capture_output=True, timeout=120)
    scenes = [scene_image(folder, base, step) for step in range(steps)]
    desktops.run_x(server.display, ["display", "-window", "root", base], check=False)

    def show(path):
        return lambda: desktops.run_x(server.display, ["display", "-window", "root", path],
                                      check=False)
    return [show(path) for path in scenes], []


def log_lines(step):
    """Lines a build prints: deterministic, of mixed lengths."""
    units = ["session_core", "zrle_decoder", "framebuffer", "rfb_pump", "mux_frame",
             "printer_frame", "broker_client", "pixel_convert"]
    lines = []
    for i in range(6):
        unit = units[(step * 6 + i) % len(units)]
        n = step * 6 + i
        if n % 5 == 4:
            lines.append("client/core/src/%s.cpp:%d:%d: warning: unused variable 'n%d'"
                         % (unit, 40 + n, 7 + n % 30, n))
        else:
            lines.append("[%3d/412] Building CXX object client/core/CMakeFiles/"
                         "hollesmirn_core.dir/src/%s.cpp.o" % (n + 1, unit))
    return "\n".join(lines) + "\n"


def notes_text():
    words = ("the session engine joins one multiplexer connection to the RFB pipe and the "
             "side channels while the viewer reads the framebuffer and uploads what changed "
             "since the last frame").split()
    lines = []
    for row in range(34):
        line = " ".join(words[(row * 7 + k) % len(words)] for k in range(11))
        lines.append("%2d  %s" % (row + 1, line))
    return "\n".join(lines) + "\n"


def window_id(display, title):
    out = desktops.run_x(display, ["xdotool", "search", "--sync", "--onlyvisible", "--name",
                                   "^%s$" % title]).stdout.decode().split()
    return out[0]


def desktop_scene(server, folder, size, steps):
    """Starts the windows; returns the per-step changes and the processes to end."""
    display = server.display
    scale = size[1] / BASE_HEIGHT

    def at(x, y):
        return "+%d+%d" % (round(x * scale), round(y * scale))
    desktops.run_x(display, ["xsetroot", "-solid", "#3a6ea5"])
    env = desktops.x_env(display)
    processes = [subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)]
    time.sleep(1.0)
    build_log = os.path.join(folder, "build.log")
    with open(build_log, "w") as out:
        for step in range(-6, 0):
            out.write(log_lines(step + 6))
    notes = os.path.join(folder, "notes.txt")
    with open(notes, "w") as out:
        out.write(notes_text())
    windows = [
        ["-T", "build", "-geometry", "120x45" + at(30, 30), "-bg", "white", "-fg", "black",
         "-e", "tail", "-n", "+1", "-f", build_log],
        ["-T", "notes", "-geometry", "100x36" + at(960, 160), "-bg", "#fffbe0", "-fg", "#202020",
         "-e", "sh", "-c", 'cat "$0"; exec sleep 3600', notes],
        ["-T", "monitor", "-geometry", "80x20" + at(620, 600), "-bg", "#1e1e1e", "-fg", "#7fdc7f",
         "-e", "sh", "-c", 'cat "$0"; exec sleep 3600', notes],
    ]
    for argv in windows:
        processes.append(subprocess.Popen(["xterm"] + terminal_font(scale) + argv, env=env,
                                          stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL))
    ids = {title: window_id(display, title) for title in ("build", "notes", "monitor")}
    time.sleep(1.0)

    def change(step):
        def run():
            with open(build_log, "a") as out:
                out.write(log_lines(step + 6))
            # Back and forth, so a long recording keeps the window on the screen.
            swing = step % 80 if step % 80 < 40 else 80 - step % 80
            desktops.run_x(display, ["xdotool", "windowmove", ids["notes"],
                                     str(round((960 - swing * 18) * scale)),
                                     str(round((160 + swing * 9) * scale))])
            if step % 4 == 3:
                title = ("monitor", "build", "notes")[(step // 4) % 3]
                desktops.run_x(display, ["xdotool", "windowactivate", "--sync", ids[title]],
                               check=False)
            time.sleep(0.3)
        return run
    return [change(step) for step in range(steps)], processes


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scene", choices=["desktop", "photo"], default="desktop")
    parser.add_argument("--size", default="1920x1080", help="desktop size, WxH")
    parser.add_argument("--steps", type=int, help="scene changes")
    parser.add_argument("output", nargs="?")
    args = parser.parse_args()
    size = tuple(int(v) for v in args.size.lower().split("x"))
    steps = args.steps or (DESKTOP_STEPS if args.scene == "desktop" else SCENE_STEPS)
    default = "zrle_stream.bin" if args.scene == "desktop" else "zrle_stream_photo.bin"
    output = args.output or os.path.join("build", default)
    folder = tempfile.mkdtemp(prefix="zrle-scene-")
    processes = []
    try:
        with desktops.Xvnc(*size) as server:
            try:
                scene = desktop_scene if args.scene == "desktop" else photo_scene
                changes, processes = scene(server, folder, size, steps)
                with socket.create_connection(("127.0.0.1", server.port), timeout=30) as sock:
                    rec = Recorder(sock)
                    width, height = handshake(rec)
                    updates, rects = record_updates(rec, width, height, changes)
            finally:
                for proc in reversed(processes):
                    desktops.end_process(proc)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    with open(output, "wb") as out:
        out.write(b"HZRL" + struct.pack(">HH", width, height) + bytes(rec.recorded))
    pixels = width * height
    print("%s: %s scene, %dx%d, %d updates, %d rectangles, %d bytes (%.2f per screen pixel)"
          % (output, args.scene, width, height, updates, rects, len(rec.recorded),
             len(rec.recorded) / pixels))


if __name__ == "__main__":
    main()
