#!/usr/bin/env python3
"""Draws Velmor's icon and writes icons/icon.ico and icons/icon.png.

The artwork is a bold white "V" on a deep indigo rounded square, drawn from
geometry at each size (no scaling of one bitmap), anti-aliased by 16x16
supersampling of the pixels that an edge passes through.

Everything is deterministic so that regenerating gives identical bytes: only
IEEE-exact arithmetic (+, -, *, /, sqrt) shapes the pixels, each row's PNG
filter is chosen by a fixed rule, and zlib compresses at level 9.

    python3 tools/icons/make_icons.py            # write the files
    python3 tools/icons/make_icons.py --check    # exit 1 if they are stale
    python3 tools/icons/make_icons.py --hicolor DIR --name NAME [--ico FILE]

--hicolor writes the freedesktop theme's PNGs, DIR/<n>x<n>/apps/NAME.png for
each of HICOLOR_SIZES: sizes the .ico holds are copied out of it byte for
byte (so Linux shows exactly the Windows images), the others are drawn.
"""

import argparse
import math
import struct
import sys
import zlib
from pathlib import Path

from png_filters import predictor

# Order of the images in the .ico. The first one is also the window's default
# icon (the build derives a pixel table from it), so it stays at 32 px.
SIZES = (32, 16, 24, 48, 64, 256)

# Vertical gradient of the square, top to bottom (sRGB).
TOP_COLOUR = (84, 76, 232)
BOTTOM_COLOUR = (49, 40, 150)
V_COLOUR = (255, 255, 255)

CORNER_RADIUS = 0.22  # of the square's side

# The "V" in unit coordinates (y down): two arms of equal thickness with
# parallel edges, a flat foot and flat tops.
V_LEFT, V_ARM, V_FOOT_HALF = 0.25, 0.135, 0.065  # outer x, arm width, half foot
V_TOP, V_BOTTOM = 0.27, 0.75


def v_polygon(size):
    """The V's outline in pixels at `size`.

    Its top and foot sit on whole pixel rows so that the horizontal edges stay
    sharp at small sizes; the notch follows from keeping the arms' edges
    parallel.
    """
    top = math.floor(V_TOP * size + 0.5)
    bottom = math.floor(V_BOTTOM * size + 0.5)
    centre = size / 2
    outer = V_LEFT * size
    inner = outer + V_ARM * size
    foot = centre - V_FOOT_HALF * size
    slope = (foot - outer) / (bottom - top)  # dx per dy along each arm
    notch = top + (centre - inner) / slope
    return ((outer, top), (inner, top), (centre, notch), (size - inner, top),
            (size - outer, top), (size - foot, bottom), (foot, bottom))


SUBSAMPLES = 16  # per axis, for pixels an edge passes through

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def _rounded_square_distance(x, y, lo, hi, radius):
    """Signed distance (negative inside) from (x, y) to a rounded square."""
    centre = (lo + hi) / 2
    half = (hi - lo) / 2 - radius
    qx = abs(x - centre) - half
    qy = abs(y - centre) - half
    ox, oy = max(qx, 0.0), max(qy, 0.0)
    outside = math.sqrt(ox * ox + oy * oy)
    return outside + min(max(qx, qy), 0.0) - radius


def _segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = min(max(t, 0.0), 1.0)
    ex, ey = px - (ax + t * dx), py - (ay + t * dy)
    return math.sqrt(ex * ex + ey * ey)


def _inside_polygon(px, py, polygon):
    inside = False
    n = len(polygon)
    for i in range(n):
        ax, ay = polygon[i]
        bx, by = polygon[(i + 1) % n]
        if (ay > py) != (by > py):
            cross_x = ax + (py - ay) * (bx - ax) / (by - ay)
            if px < cross_x:
                inside = not inside
    return inside


def _polygon_distance(px, py, polygon):
    n = len(polygon)
    return min(_segment_distance(px, py, *polygon[i], *polygon[(i + 1) % n])
               for i in range(n))


def _coverage(inside, distance, px, py):
    """Fraction of pixel (px, py) covered by a shape.

    `distance(x, y)` is a lower bound on the distance to the shape's edge in
    pixels; pixels farther than half a diagonal from every edge are wholly in
    or out, the rest are supersampled.
    """
    cx, cy = px + 0.5, py + 0.5
    if distance(cx, cy) > 0.7072:
        return 1.0 if inside(cx, cy) else 0.0
    hits = 0
    step = 1.0 / SUBSAMPLES
    for sy in range(SUBSAMPLES):
        y = py + (sy + 0.5) * step
        for sx in range(SUBSAMPLES):
            if inside(px + (sx + 0.5) * step, y):
                hits += 1
    return hits / (SUBSAMPLES * SUBSAMPLES)


def render(size):
    """RGBA rows (top first, not premultiplied) of the icon at `size` px."""
    # A whole-pixel margin keeps the square's straight edges crisp.
    margin = float(size // 32)
    lo, hi = margin, size - margin
    radius = CORNER_RADIUS * (hi - lo)
    polygon = v_polygon(size)

    def in_square(x, y):
        return _rounded_square_distance(x, y, lo, hi, radius) < 0.0

    def square_edge(x, y):
        return abs(_rounded_square_distance(x, y, lo, hi, radius))

    def in_v(x, y):
        return _inside_polygon(x, y, polygon)

    def v_edge(x, y):
        return _polygon_distance(x, y, polygon)

    rows = []
    for py in range(size):
        t = (py + 0.5) / size
        background = [a + (b - a) * t for a, b in zip(TOP_COLOUR, BOTTOM_COLOUR)]
        row = bytearray()
        for px in range(size):
            square = _coverage(in_square, square_edge, px, py)
            if square == 0.0:
                row += b"\0\0\0\0"
                continue
            v = _coverage(in_v, v_edge, px, py)
            colour = [bg + (fg - bg) * v for bg, fg in zip(background, V_COLOUR)]
            row += bytes(int(c + 0.5) for c in colour)
            row.append(int(square * 255 + 0.5))
        rows.append(bytes(row))
    return rows


def filter_row(kind, row, previous, bpp=4):
    """The row filtered with PNG filter `kind` (0..4), without the type byte."""
    out = bytearray(len(row))
    for i, x in enumerate(row):
        a = row[i - bpp] if i >= bpp else 0
        b = previous[i]
        c = previous[i - bpp] if i >= bpp else 0
        out[i] = (x - predictor(kind, a, b, c)) & 0xFF
    return bytes(out)


def _cost(filtered):
    # The usual heuristic: smallest sum of the bytes read as signed values.
    return sum(v if v < 128 else 256 - v for v in filtered)


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def encode_png(rows, width, height, filter_kind=None):
    """An 8-bit RGBA PNG: signature, IHDR, one IDAT, IEND.

    Each row gets the filter with the lowest cost (ties go to the lower
    type), or `filter_kind` for every row when given.
    """
    previous = bytes(width * 4)
    raw = bytearray()
    for row in rows:
        if filter_kind is None:
            candidates = [filter_row(k, row, previous) for k in range(5)]
            costs = [_cost(c) for c in candidates]
            kind = costs.index(min(costs))
            filtered = candidates[kind]
        else:
            kind = filter_kind
            filtered = filter_row(kind, row, previous)
        raw.append(kind)
        raw += filtered
        previous = row
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (PNG_SIGNATURE + _chunk(b"IHDR", ihdr)
            + _chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + _chunk(b"IEND", b""))


def build_ico(images):
    """An .ico holding PNG images, given as (size, png bytes) pairs, in order."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries = bytearray()
    for size, png in images:
        side = 0 if size == 256 else size
        # Colour count 0, reserved 0, planes 1, 32 bits per pixel.
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(png), offset)
        offset += len(png)
    return header + bytes(entries) + b"".join(png for _, png in images)


def build_all():
    """The bytes of icon.ico and icon.png, and the PNG size of each image."""
    images = [(size, encode_png(render(size), size, size)) for size in SIZES]
    return build_ico(images), dict(images)[256], images


# The hicolor icon theme's usual application sizes.
HICOLOR_SIZES = (16, 24, 32, 48, 64, 128, 256)


def read_ico(data):
    """{size: png bytes} of an .ico whose images are all PNG."""
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if reserved != 0 or kind != 1:
        raise ValueError("not an icon file")
    images = {}
    for i in range(count):
        width, _, _, _, _, _, length, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        png = data[offset:offset + length]
        if len(png) != length or not png.startswith(PNG_SIGNATURE):
            raise ValueError(f"image {i} is not a whole PNG")
        images[width or 256] = png
    return images


def write_hicolor(out_dir, name, ico_path):
    images = read_ico(ico_path.read_bytes())
    for size in HICOLOR_SIZES:
        png = images.get(size) or encode_png(render(size), size, size)
        folder = out_dir / f"{size}x{size}" / "apps"
        folder.mkdir(parents=True, exist_ok=True)
        (folder / f"{name}.png").write_bytes(png)


def main():
    repo = Path(__file__).resolve().parents[2]
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true",
                        help="compare with the committed files instead of writing them")
    parser.add_argument("--out-dir", type=Path, default=repo / "icons",
                        help="folder of icon.ico and icon.png (default: icons/)")
    parser.add_argument("--hicolor", type=Path, metavar="DIR",
                        help="write the hicolor theme's PNGs under DIR instead")
    parser.add_argument("--name", default="io.velmor.desktop", help="icon name for --hicolor")
    parser.add_argument("--ico", type=Path, default=repo / "icons" / "icon.ico",
                        help="the .ico that --hicolor copies images from (default: icons/icon.ico)")
    args = parser.parse_args()

    if args.hicolor:
        write_hicolor(args.hicolor, args.name, args.ico)
        return 0

    ico, png, images = build_all()
    targets = {args.out_dir / "icon.ico": ico, args.out_dir / "icon.png": png}

    if args.check:
        stale = [path for path, data in targets.items()
                 if not path.is_file() or path.read_bytes() != data]
        for path in stale:
            print(f"{path} differs from what {Path(__file__).name} generates "
                  f"(zlib {zlib.ZLIB_RUNTIME_VERSION}); run "
                  f"'python3 tools/icons/make_icons.py' and commit the result",
                  file=sys.stderr)
        return 1 if stale else 0

    args.out_dir.mkdir(parents=True, exist_ok=True)
    for path, data in targets.items():
        path.write_bytes(data)
    for size, data in images:
        print(f"{size:>3} px: {len(data)} bytes")
    print(f"icon.ico: {len(ico)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
