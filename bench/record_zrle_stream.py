#!/usr/bin/env python3
"""Records what a real Xvnc sends a ZRLE client while a fixed desktop scene changes.

    bench/record_zrle_stream.py [OUTPUT]   (default build/zrle_stream.bin)

The file holds "HZRL", the width and height (big-endian u16 each), then the server's bytes
from the first FramebufferUpdate on, exactly as they came (32 bpp true colour, ZRLE only).
The benchmarks replay it; it is machine output and stays out of git.
"""

import os
import socket
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "fixtures"))
import desktops  # noqa: E402

WIDTH, HEIGHT = 1920, 1080
ZRLE, RAW = 16, 0
# Full requests and incremental ones after each scene change.
SCENE_STEPS = 12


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


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join("build", "zrle_stream.bin")
    folder = tempfile.mkdtemp(prefix="zrle-scene-")
    base = os.path.join(folder, "base.png")
    subprocess.run(["convert", "-size", "%dx%d" % (WIDTH, HEIGHT), "-seed", "7",
                    "plasma:fractal", "-blur", "0x2", "-fill", "#303848", "-draw",
                    "rectangle 0,%d %d,%d" % (HEIGHT - 40, WIDTH, HEIGHT), base],
                   check=True, capture_output=True, timeout=120)
    scenes = [scene_image(folder, base, step) for step in range(SCENE_STEPS)]
    updates = rects = 0
    with desktops.Xvnc(WIDTH, HEIGHT) as server:
        desktops.run_x(server.display, ["display", "-window", "root", base], check=False)
        with socket.create_connection(("127.0.0.1", server.port), timeout=30) as sock:
            rec = Recorder(sock)
            width, height = handshake(rec)
            rec.recording = True
            for full in range(2):
                request(rec, False, width, height)
                rects += read_update(rec)
                updates += 1
            for path in scenes:
                desktops.run_x(server.display, ["display", "-window", "root", path],
                               check=False)
                request(rec, True, width, height)
                rects += read_update(rec)
                updates += 1
            request(rec, False, width, height)
            rects += read_update(rec)
            updates += 1
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    with open(output, "wb") as out:
        out.write(b"HZRL" + struct.pack(">HH", width, height) + bytes(rec.recorded))
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    os.rmdir(folder)
    print("%s: %dx%d, %d updates, %d rectangles, %d bytes"
          % (output, width, height, updates, rects, len(rec.recorded)))


if __name__ == "__main__":
    main()
