#!/usr/bin/env python3
"""Draws the Hollesmirn Client logo: a 512 x 512 8-bit RGBA PNG.

A brand-green rounded tile with a light "H" whose crossbar is an amber bar, under a thin
light frame that reads as a workspace window. Shapes are signed distance fields, so edges
are anti-aliased analytically and the output is byte-for-byte reproducible.

    python3 make_logo.py hollesmirn-logo.png
"""
import math
import struct
import sys
import zlib

SIZE = 512
BRAND = (15, 59, 42)
ACCENT = (21, 85, 61)
AMBER = (183, 131, 47)
LIGHT = (251, 253, 251)


def rounded_box(px, py, cx, cy, half_w, half_h, radius):
    """Signed distance from (px, py) to a rounded rectangle centred on (cx, cy)."""
    qx = abs(px - cx) - half_w + radius
    qy = abs(py - cy) - half_h + radius
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    inside = min(max(qx, qy), 0.0)
    return outside + inside - radius


def coverage(distance):
    return min(max(0.5 - distance, 0.0), 1.0)


def over(dst, colour, alpha):
    """Source-over compositing of an opaque colour with coverage alpha onto RGBA floats."""
    r, g, b, a = dst
    out_a = alpha + a * (1.0 - alpha)
    if out_a <= 0.0:
        return (0.0, 0.0, 0.0, 0.0)
    mix = lambda s, d: (s * alpha + d * a * (1.0 - alpha)) / out_a
    return (mix(colour[0], r), mix(colour[1], g), mix(colour[2], b), out_a)


def pixel(x, y):
    px, py = x + 0.5, y + 0.5
    c = SIZE / 2
    rgba = (0.0, 0.0, 0.0, 0.0)

    # Tile: brand at the top shading into accent at the bottom.
    t = py / SIZE
    tile = tuple(BRAND[i] + (ACCENT[i] - BRAND[i]) * t for i in range(3))
    rgba = over(rgba, tile, coverage(rounded_box(px, py, c, c, 240, 240, 96)))

    # Window frame: a light outline with a title strip.
    frame_outer = rounded_box(px, py, c, c + 8, 170, 150, 28)
    frame_inner = rounded_box(px, py, c, c + 8, 156, 136, 18)
    rgba = over(rgba, LIGHT, coverage(max(frame_outer, -frame_inner)) * 0.9)
    strip = rounded_box(px, py, c, c - 124, 160, 14, 10)
    rgba = over(rgba, LIGHT, coverage(max(strip, frame_outer)) * 0.9)
    for i, dot_x in enumerate((c - 128, c - 100, c - 72)):
        dot = math.hypot(px - dot_x, py - (c - 124)) - 6
        rgba = over(rgba, AMBER if i == 0 else BRAND, coverage(dot))

    # The "H": two light pillars and an amber crossbar.
    for pillar_x in (c - 64, c + 64):
        rgba = over(rgba, LIGHT, coverage(rounded_box(px, py, pillar_x, c + 30, 22, 92, 10)))
    rgba = over(rgba, AMBER, coverage(rounded_box(px, py, c, c + 30, 86, 16, 8)))
    return rgba


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_logo.py OUTPUT.png")
    rows = bytearray()
    for y in range(SIZE):
        rows.append(0)  # filter type None
        for x in range(SIZE):
            r, g, b, a = pixel(x, y)
            rows += bytes((round(r), round(g), round(b), round(a * 255)))
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    png = (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) +
           png_chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + png_chunk(b"IEND", b""))
    with open(sys.argv[1], "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main()
