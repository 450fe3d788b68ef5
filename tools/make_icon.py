#!/usr/bin/env python3
"""Draws the program icon, UI_QT/Program_Icon.png.

A stylised TEM sounding: a square transmitter loop lying on the ground with
its decaying current rings, above a resistivity section of layered soundings
coloured from low (blue) to high (red) resistivity. The picture is a square
779 x 779 PNG with an indexed-colour palette. Only the Python standard
library is used, so the icon can be remade anywhere:

    python3 tools/make_icon.py [output.png]
"""

import math
import os
import struct
import sys
import zlib

SIZE = 779

# ---------------------------------------------------------------- palette

TRANSPARENT = 0
BACKGROUND = 1
BACKGROUND_EDGE = 2
SKY = 3
LOOP = 4
RING = 5
GROUND_LINE = 6
GAP = 7
FIRST_SECTION_COLOUR = 8
SECTION_COLOURS = 16


def turbo(t):
    """Polynomial fit of the turbo colour map, t in 0..1, to 0..255 RGB."""
    t = min(max(t, 0.0), 1.0)
    r = 0.13572138 + t * (4.61539260 + t * (-42.66032258 + t * (132.13108234 + t * (-152.94239396 + t * 59.28637943))))
    g = 0.09140261 + t * (2.19418839 + t * (4.84296658 + t * (-14.18503333 + t * (4.27729857 + t * 2.82956604))))
    b = 0.10667330 + t * (12.64194608 + t * (-60.58204836 + t * (110.36276771 + t * (-89.90310912 + t * 27.34824973))))
    return tuple(int(round(255 * min(max(c, 0.0), 1.0))) for c in (r, g, b))


def palette():
    colours = [
        (0, 0, 0),        # transparent corners
        (22, 32, 52),     # background
        (60, 84, 122),    # background rim
        (34, 50, 78),     # air above the ground
        (245, 245, 240),  # transmitter loop
        (150, 200, 235),  # current rings
        (235, 225, 200),  # ground surface
        (16, 22, 36),     # gaps between soundings
    ]
    for i in range(SECTION_COLOURS):
        colours.append(turbo(0.05 + 0.9 * i / (SECTION_COLOURS - 1)))
    return colours


# ---------------------------------------------------------------- geometry

def inside_rounded_square(x, y, margin, radius):
    lo, hi = margin, SIZE - 1 - margin
    if x < lo or x > hi or y < lo or y > hi:
        return False
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def ground(x):
    """Height of the ground surface (pixel row) at column x."""
    return 300 + 18 * math.sin(x / 95.0) + 10 * math.sin(x / 37.0 + 1.3)


def log_resistivity(x, depth):
    """A made-up earth: resistive cover, a conductive layer dipping to the
    right, a resistive body below, all in 0..1."""
    cover = 0.55 + 0.25 * math.exp(-((depth - 25) / 35.0) ** 2)
    dip = 150 + 0.18 * (x - 100)
    conductor = -0.55 * math.exp(-((depth - dip) / 45.0) ** 2)
    body = 0.45 * math.exp(-(((x - 520) / 110.0) ** 2 + ((depth - 300) / 90.0) ** 2))
    return min(max(cover + conductor + body - 0.1 * depth / 400.0, 0.0), 1.0)


def section_colour(x, y):
    """Index of the section colour at pixel (x, y), or None outside it."""
    column_width, gap = 38, 6
    left, right, bottom = 80, SIZE - 80, SIZE - 100
    if x < left or x >= right or y >= bottom:
        return None
    offset = (x - left) % column_width
    if offset >= column_width - gap:
        return GAP if y >= ground(x) else None
    centre = x - offset + (column_width - gap) / 2.0
    top = ground(centre)
    if y < top:
        return None
    depth = y - top
    # Layers thicken with depth, as in an inversion model.
    edges = [0]
    thickness = 16.0
    while edges[-1] < bottom:
        edges.append(edges[-1] + thickness)
        thickness *= 1.22
    layer = 0
    while edges[layer + 1] <= depth:
        layer += 1
    mid = (edges[layer] + edges[layer + 1]) / 2.0
    value = log_resistivity(centre, mid)
    return FIRST_SECTION_COLOUR + int(round(value * (SECTION_COLOURS - 1)))


def on_loop(x, y):
    """The transmitter loop: a square seen from above at an angle, drawn as a
    parallelogram outline lying on the ground."""
    cx, cy = SIZE / 2.0, 232.0
    half_w, half_h, shear = 190.0, 48.0, 70.0
    # Undo the shear, then test the outline of a rectangle.
    v = (y - cy) / half_h
    u = (x - cx - shear * v) / half_w
    thick_u, thick_v = 11.0 / half_w, 11.0 / half_h
    if abs(u) > 1 + thick_u or abs(v) > 1 + thick_v:
        return False
    return abs(u) > 1 - thick_u or abs(v) > 1 - thick_v


def on_ring(x, y):
    """Three current rings spreading down and out from under the loop."""
    cx = SIZE / 2.0
    for k, (depth, rx, ry) in enumerate(((70, 150, 30), (150, 220, 48), (240, 290, 66))):
        cy = 232.0 + depth
        d = math.sqrt(((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2)
        width = (7.0 - 1.5 * k) / ry
        if abs(d - 1.0) < width and y > cy:
            return True
    return False


def pixel(x, y):
    if not inside_rounded_square(x, y, 8, 120):
        return TRANSPARENT
    if not inside_rounded_square(x, y, 26, 104):
        return BACKGROUND_EDGE
    if on_loop(x, y):
        return LOOP
    s = section_colour(x, y)
    if s is not None:
        if abs(y - ground(x)) < 4:
            return GROUND_LINE
        if on_ring(x, y):
            return RING
        return s
    if y < ground(x) and y > 120:
        return SKY
    return BACKGROUND


# ---------------------------------------------------------------- PNG

def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, rows, colours):
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 3, 0, 0, 0)  # 8-bit indexed
    plte = b"".join(struct.pack("BBB", *c) for c in colours)
    trns = bytes([0] + [255] * (len(colours) - 1))
    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", header))
        f.write(chunk(b"PLTE", plte))
        f.write(chunk(b"tRNS", trns))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "UI_QT", "Program_Icon.png")
    rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    write_png(out, rows, palette())


if __name__ == "__main__":
    main()
