#!/usr/bin/env python3
"""Writes the benchmark page's images (bench/site/velmor.test/img/*.png).

Deterministic: the same bytes on every machine and Python version (a fixed
integer hash for texture, zlib level 9, no timestamps), so the page weighs
the same in every run and the committed files can be checked:

  make_images.py            rewrite the images
  make_images.py --check    exit 1 if a committed image differs
"""

import argparse
import struct
import sys
import zlib
from pathlib import Path

OUT = Path(__file__).resolve().parent / "velmor.test" / "img"


def png(width: int, height: int, rows, alpha: bool = False) -> bytes:
    """A PNG from rows of bytes (RGB or RGBA), each with filter type 0 or 1
    chosen per row by size, as encoders commonly do."""
    channels = 4 if alpha else 3
    raw = bytearray()
    for row in rows:
        assert len(row) == width * channels
        sub = bytearray(row)
        for i in range(len(row) - 1, channels - 1, -1):
            sub[i] = (row[i] - row[i - channels]) & 0xFF
        if sum(min(b, 256 - b) for b in sub) < sum(min(b, 256 - b) for b in row):
            raw += b"\x01" + sub
        else:
            raw += b"\x00" + bytes(row)

    def chunk(kind: bytes, data: bytes) -> bytes:
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def noise(x: int, y: int, seed: int) -> int:
    """A 32-bit integer hash of (x, y, seed): film grain without a PRNG state."""
    h = (x * 374761393 + y * 668265263 + seed * 2246822519) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return h ^ (h >> 16)


def clamp(v: float) -> int:
    return 0 if v < 0 else 255 if v > 255 else int(v)


def mix(a, b, t: float):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def hero(width: int = 1200, height: int = 480) -> bytes:
    """A dusk landscape: sky gradient, sun, three ridges, grain."""
    import math
    sky_top, sky_bottom = (28, 36, 82), (236, 142, 96)
    ridges = [((72, 54, 96), 0.52, 0.011, 0.0, 40), ((46, 38, 74), 0.66, 0.017, 1.7, 30),
              ((24, 22, 48), 0.80, 0.023, 3.1, 22)]
    sun = (width * 0.68, height * 0.50, height * 0.13)
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            color = mix(sky_top, sky_bottom, y / height)
            d = math.hypot(x - sun[0], y - sun[1])
            if d < sun[2]:
                color = (255, 214, 150)
            elif d < sun[2] * 2.2:
                color = mix((255, 200, 140), color, (d - sun[2]) / (sun[2] * 1.2))
            for ridge_color, base, freq, phase, amp in ridges:
                top = height * base + amp * math.sin(x * freq + phase) + amp * 0.5 * math.sin(x * freq * 2.7 + phase)
                if y >= top:
                    color = ridge_color
            grain = 2 * (noise(x, y, 1) & 1) if noise(x, y, 2) & 3 == 0 else 0
            row += bytes(clamp(c + grain) for c in color)
        rows.append(row)
    return png(width, height, rows)


def card(seed: int, width: int = 360, height: int = 240) -> bytes:
    """A product shot stand-in: a tinted backdrop, a shaded disc, stripes."""
    import math
    palettes = [((232, 240, 254), (66, 103, 210)), ((254, 240, 228), (214, 96, 52)),
                ((230, 248, 238), (38, 150, 98)), ((246, 236, 252), (140, 72, 196)),
                ((252, 248, 226), (196, 150, 24)), ((236, 244, 246), (40, 128, 150))]
    back, fore = palettes[seed % len(palettes)]
    cx, cy, r = width * (0.35 + 0.05 * seed % 3), height * 0.55, height * 0.3
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            color = mix(back, (255, 255, 255), 0.3 * y / height)
            if ((x + y * 2 + seed * 7) // 18) % 5 == 0 and x > width * 0.6:
                color = mix(color, fore, 0.18)
            d = math.hypot(x - cx, y - cy)
            if d < r:
                light = 0.55 + 0.45 * max(0.0, 1 - math.hypot(x - cx + r * 0.4, y - cy + r * 0.4) / (r * 1.6))
                color = tuple(c * light + 255 * (1 - light) * 0.15 for c in fore)
            grain = 3 if noise(x, y, 10 + seed) & 31 == 0 else 0
            row += bytes(clamp(c + grain) for c in color)
        rows.append(row)
    return png(width, height, rows)


def avatar(seed: int, size: int = 96) -> bytes:
    """A round portrait placeholder with transparent corners."""
    tints = [(240, 180, 150), (180, 150, 120), (120, 90, 70)]
    backs = [(120, 160, 220), (220, 160, 120), (140, 200, 160)]
    skin, back = tints[seed % 3], backs[seed % 3]
    rows = []
    c = size / 2
    for y in range(size):
        row = bytearray()
        for x in range(size):
            dx, dy = x - c + 0.5, y - c + 0.5
            inside = dx * dx + dy * dy <= c * c
            color = back
            if dx * dx + (dy + size * 0.1) ** 2 < (size * 0.2) ** 2:
                color = skin  # head
            elif dy > size * 0.18 and dx * dx + (dy - size * 0.5) ** 2 < (size * 0.38) ** 2:
                color = mix(back, (40, 40, 60), 0.6)  # shoulders
            row += bytes(clamp(v) for v in color) + (b"\xff" if inside else b"\x00")
        rows.append(row)
    return png(size, size, rows, alpha=True)


def logo(width: int = 176, height: int = 48) -> bytes:
    """A mark (a ring with a notch) and three bars for the word mark."""
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            dx, dy = x - 24, y - 24
            d2 = dx * dx + dy * dy
            on = 14 * 14 <= d2 <= 20 * 20 and not (dx > 0 and abs(dy) < 5)
            for bx, bw in ((52, 38), (96, 30), (132, 40)):
                if bx <= x < bx + bw and 18 <= y < 31:
                    on = True
            row += b"\x1c\x24\x52\xff" if on else b"\x00\x00\x00\x00"
        rows.append(row)
    return png(width, height, rows, alpha=True)


def images() -> dict:
    out = {"hero.png": hero(), "logo.png": logo(), "favicon.png": avatar(0, 32)}
    for i in range(6):
        out[f"product-{i + 1}.png"] = card(i)
    for i in range(3):
        out[f"avatar-{i + 1}.png"] = avatar(i)
    return out


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="compare with the files on disk instead of writing")
    args = parser.parse_args()
    stale = []
    OUT.mkdir(parents=True, exist_ok=True)
    for name, data in images().items():
        path = OUT / name
        if args.check:
            if not path.is_file() or path.read_bytes() != data:
                stale.append(name)
        else:
            path.write_bytes(data)
            print(f"{path}: {len(data)} bytes")
    if stale:
        print("make_images: out of date: " + " ".join(stale) + " (run bench/site/make_images.py)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
