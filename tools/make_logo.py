#!/usr/bin/env python3
"""Draws the Tarnwick maker's logo into resources/TarnwickLogo.png.

Five dark grey bars rising like a level meter, crowned by an amber dot, over a
cyan baseline. The window recolours the dark grey bars to suit the plate they
sit on (near-black and grey, low saturation), so the bars stay neutral grey and
everything meant to keep its colour is bright and saturated.
Standard library only: the PNG is written with zlib and struct.
"""

import os
import struct
import zlib

SIZE = 160
SUPER = 4  # samples per pixel along each axis, for smooth edges

BAR_GREY = (0x3a, 0x3c, 0x40)
AMBER = (0xf5, 0xa6, 0x23)
CYAN = (0x3f, 0xd0, 0xc9)

# (left, top, right, bottom) in pixels; rounded ends of radius 5
BARS = [(22 + i * 24, top, 22 + i * 24 + 14, 126) for i, top in
        enumerate((78, 56, 40, 56, 78))]
DOT = (80.0, 20.0, 11.0)  # centre x, centre y, radius
BASELINE = (18, 134, 142, 142)


def in_round_rect(x, y, rect, radius):
    left, top, right, bottom = rect
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def shade(x, y):
    """Colour at one sample point, or None where the logo is transparent."""
    if (x - DOT[0]) ** 2 + (y - DOT[1]) ** 2 <= DOT[2] ** 2:
        return AMBER
    if in_round_rect(x, y, BASELINE, 4):
        return CYAN
    for bar in BARS:
        if in_round_rect(x, y, bar, 5):
            return BAR_GREY
    return None


def render():
    rows = []
    for py in range(SIZE):
        row = bytearray([0])  # filter type None
        for px in range(SIZE):
            hits = {}
            for sy in range(SUPER):
                for sx in range(SUPER):
                    c = shade(px + (sx + 0.5) / SUPER, py + (sy + 0.5) / SUPER)
                    if c is not None:
                        hits[c] = hits.get(c, 0) + 1
            if not hits:
                row += bytes(4)
                continue
            # Edge pixels keep the colour of the shape they belong to and only
            # lose alpha, so a bar's edge stays grey and is recoloured with it.
            colour = max(hits, key=hits.get)
            alpha = round(255 * sum(hits.values()) / SUPER ** 2)
            row += bytes(colour) + bytes([alpha])
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)


def write_png(path, pixels):
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
           + chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "TarnwickLogo.png")
    write_png(os.path.normpath(out), render())
