#!/usr/bin/env python3
"""Draws the launcher's banner: a 1280 x 720 RGBA PNG of a night sky over
hills, in the launcher's purple tones, written to resources/launcher_banner.png
(or the path given). Deterministic: the same file every run."""
import math
import random
import struct
import sys
import zlib

WIDTH, HEIGHT = 1280, 720


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "resources/launcher_banner.png"
    top, bottom = (24, 16, 52), (135, 112, 202)
    rng = random.Random(20261120)
    stars = {(rng.randrange(WIDTH), rng.randrange(HEIGHT * 3 // 5)) for _ in range(260)}
    moon = (1010, 150, 62)
    rows = []
    for y in range(HEIGHT):
        sky = mix(top, bottom, y / (HEIGHT - 1))
        row = bytearray([0])
        for x in range(WIDTH):
            colour = sky
            dx, dy = x - moon[0], y - moon[1]
            d = math.hypot(dx, dy)
            if d < moon[2]:
                colour = (245, 232, 196)
            elif d < moon[2] + 40:
                colour = mix((245, 204, 103), sky, (d - moon[2]) / 40)
            if (x, y) in stars:
                colour = (255, 255, 255)
            far = 520 + 40 * math.sin(x / 170.0) + 18 * math.sin(x / 53.0 + 1.3)
            near = 600 + 34 * math.sin(x / 120.0 + 2.0) + 12 * math.sin(x / 37.0)
            if y > near:
                colour = mix((30, 22, 55), (18, 12, 34), (y - near) / max(HEIGHT - near, 1))
            elif y > far:
                colour = mix((60, 45, 105), (43, 31, 76), (y - far) / max(near - far, 1))
            row += bytes(colour) + b"\xff"
        rows.append(bytes(row))
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)
    data = zlib.compress(b"".join(rows), 9)
    with open(out, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data) + chunk(b"IEND", b""))


if __name__ == "__main__":
    main()
