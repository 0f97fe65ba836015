#!/usr/bin/env python3
"""Draws the Kestrova mark and writes icon.ico (PNG images of 32, 16, 24, 48, 64 and 256 pixels, in
that order) and icon.png. Every pixel is opaque. Run it again after changing the drawing and commit
the images it writes."""

import math
import struct
import zlib
from pathlib import Path

ICO_SIZES = [32, 16, 24, 48, 64, 256]
PNG_SIZE = 512

TOP = (30, 58, 138)  # deep indigo
BOTTOM = (14, 116, 144)  # teal
MARK = (255, 255, 255)
ACCENT = (251, 146, 60)  # kestrel orange

# The mark: a "K" of three round-capped strokes with a wing tip, in unit coordinates.
STROKES = [
    ((0.33, 0.24), (0.33, 0.76)),
    ((0.38, 0.53), (0.66, 0.26)),
    ((0.47, 0.45), (0.69, 0.76)),
]
STROKE_RADIUS = 0.062
ACCENT_CENTRE = (0.74, 0.21)
ACCENT_RADIUS = 0.062


def segment_distance(px, py, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def colour_at(x, y):
    if math.hypot(x - ACCENT_CENTRE[0], y - ACCENT_CENTRE[1]) <= ACCENT_RADIUS:
        return ACCENT
    if any(segment_distance(x, y, a, b) <= STROKE_RADIUS for a, b in STROKES):
        return MARK
    t = (x + y) / 2
    return tuple(round(TOP[i] + (BOTTOM[i] - TOP[i]) * t) for i in range(3))


def render(size, samples):
    rows = []
    for row in range(size):
        line = bytearray()
        for column in range(size):
            total = [0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at((column + (sx + 0.5) / samples) / size, (row + (sy + 0.5) / samples) / size)
                    for i in range(3):
                        total[i] += c[i]
            count = samples * samples
            line += bytes(round(v / count) for v in total) + b"\xff"
        rows.append(bytes(line))
    return rows


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def ico(images):
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for size, data in images:
        edge = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", edge, edge, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return directory + entries + b"".join(data for _, data in images)


def main():
    here = Path(__file__).resolve().parent
    images = [(size, png(size, render(size, 8 if size <= 64 else 4))) for size in ICO_SIZES]
    (here / "icon.ico").write_bytes(ico(images))
    (here / "icon.png").write_bytes(png(PNG_SIZE, render(PNG_SIZE, 3)))


if __name__ == "__main__":
    main()
