#!/usr/bin/env python3
"""Draws the program's PNG icons: a rounded accent square with a white V.

Run from this folder; writes 32x32.png, 128x128.png and 128x128@2x.png
(256 pixels). Each pixel is the coverage of a 4x4 grid of samples, so the
edges are smooth at every size.
"""
import struct
import zlib

ACCENT = (0x25, 0x63, 0xEB)
WHITE = (0xFF, 0xFF, 0xFF)


def inside_rounded_square(x, y, radius=0.22, margin=0.04):
    lo, hi = margin, 1.0 - margin
    if x < lo or x > hi or y < lo or y > hi:
        return False
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def distance_to_segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return ((px - ax - t * dx) ** 2 + (py - ay - t * dy) ** 2) ** 0.5


def inside_v(x, y, width=0.085):
    left = distance_to_segment(x, y, 0.27, 0.28, 0.5, 0.74)
    right = distance_to_segment(x, y, 0.73, 0.28, 0.5, 0.74)
    return min(left, right) <= width


def pixel(size, i, j, grid=4):
    square = mark = 0
    for a in range(grid):
        for b in range(grid):
            x = (i + (a + 0.5) / grid) / size
            y = (j + (b + 0.5) / grid) / size
            if inside_rounded_square(x, y):
                square += 1
                if inside_v(x, y):
                    mark += 1
    n = grid * grid
    if square == 0:
        return (0, 0, 0, 0)
    w = mark / square
    rgb = tuple(round(ACCENT[k] * (1 - w) + WHITE[k] * w) for k in range(3))
    return rgb + (round(255 * square / n),)


def png(size):
    rows = b""
    for j in range(size):
        rows += b"\x00" + b"".join(bytes(pixel(size, i, j)) for i in range(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
            + chunk(b"IEND", b""))


for name, size in (("32x32.png", 32), ("128x128.png", 128), ("128x128@2x.png", 256)):
    with open(name, "wb") as f:
        f.write(png(size))
