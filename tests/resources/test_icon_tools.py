"""Tests of tools/icons: the icon table generator's PNG decoding and output."""

import re
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tools" / "icons"))

import icon_table  # noqa: E402
import make_icons  # noqa: E402


def png_with_header(width, height, depth=8, colour=6, interlace=0, raw=b""):
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace)
    return (make_icons.PNG_SIGNATURE + make_icons._chunk(b"IHDR", ihdr)
            + make_icons._chunk(b"IDAT", zlib.compress(raw)) + make_icons._chunk(b"IEND", b""))


def ico_of(png, side=32):
    return make_icons.build_ico([(side, png)])


class DecodeTest(unittest.TestCase):
    def test_every_filter_type_round_trips(self):
        rows = make_icons.render(32)
        for kind in range(5):
            with self.subTest(filter=kind):
                png = make_icons.encode_png(rows, 32, 32, filter_kind=kind)
                width, height, rgba = icon_table.decode_rgba(png)
                self.assertEqual((width, height), (32, 32))
                self.assertEqual(rgba, b"".join(rows))

    def test_rejects_other_pixel_formats_and_damage(self):
        good = png_with_header(1, 1, raw=b"\0\1\2\3\4")
        self.assertEqual(icon_table.decode_rgba(good)[2], b"\1\2\3\4")
        bad_crc = bytearray(good)
        bad_crc[-1] ^= 1
        cases = {
            "RGB": (png_with_header(1, 1, colour=2, raw=b"\0\1\2\3"), "colour type 2"),
            "16-bit": (png_with_header(1, 1, depth=16, raw=b"\0" * 9), "bit depth 16"),
            "interlaced": (png_with_header(1, 1, interlace=1, raw=b"\0\1\2\3\4"), "interlaced"),
            "bad CRC": (bytes(bad_crc), "bad CRC"),
            "unknown filter": (png_with_header(1, 1, raw=b"\5\1\2\3\4"), "unknown filter type 5"),
            "short data": (png_with_header(1, 2, raw=b"\0\1\2\3\4"), "expected 10"),
            "not a PNG": (b"GIF89a", "not a PNG"),
        }
        for name, (png, message) in cases.items():
            with self.subTest(name):
                with self.assertRaisesRegex(icon_table.IconError, message):
                    icon_table.decode_rgba(png)

    def test_rejects_bad_icon_directories(self):
        png = png_with_header(1, 1, raw=b"\0\1\2\3\4")
        ico = ico_of(png)
        self.assertEqual(icon_table.first_ico_image(ico), png)
        with self.assertRaisesRegex(icon_table.IconError, "not an icon file"):
            icon_table.first_ico_image(b"\0\0\2\0\1\0" + ico[6:])  # a cursor
        with self.assertRaisesRegex(icon_table.IconError, "runs past the end"):
            icon_table.first_ico_image(ico[:-1])
        with self.assertRaisesRegex(icon_table.IconError, "no image"):
            icon_table.first_ico_image(b"\0\0\1\0\0\0")


class TableTest(unittest.TestCase):
    def run_tool(self, ico_bytes):
        with tempfile.TemporaryDirectory() as folder:
            ico = Path(folder) / "icon.ico"
            out = Path(folder) / "table.cpp"
            ico.write_bytes(ico_bytes)
            result = subprocess.run(
                [sys.executable, str(REPO / "tools" / "icons" / "icon_table.py"), str(ico), str(out)],
                capture_output=True, text=True, check=False)
            return result, out.read_text() if out.exists() else None

    def test_writes_the_first_images_pixels(self):
        rows = make_icons.render(32)
        # A 16 px image second, so that only the first one may be used.
        ico = make_icons.build_ico([(32, make_icons.encode_png(rows, 32, 32)),
                                    (16, make_icons.encode_png(make_icons.render(16), 16, 16))])
        result, text = self.run_tool(ico)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn('#include "icons/default_window_icon.h"', text)
        self.assertRegex(text, r"kDefaultWindowIconWidth = 32;")
        self.assertRegex(text, r"kDefaultWindowIconHeight = 32;")
        body = text[text.index("kDefaultWindowIconRgba[4096] = {"):]
        values = bytes(int(v, 16) for v in re.findall(r"0x([0-9a-f]{2})", body))
        self.assertEqual(values, b"".join(rows))

    def test_refuses_a_first_image_of_another_size(self):
        ico = make_icons.build_ico([(16, make_icons.encode_png(make_icons.render(16), 16, 16))])
        result, text = self.run_tool(ico)
        self.assertEqual(result.returncode, 1)
        self.assertIn("16x16, expected 32x32", result.stderr)
        self.assertIsNone(text)


if __name__ == "__main__":
    unittest.main()
