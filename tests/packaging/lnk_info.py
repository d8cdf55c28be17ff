#!/usr/bin/env python3
"""Prints what a Windows shortcut (.lnk) points at, one `key=value` a line:

  target=   the LinkInfo's local base path plus common path suffix
  name= relative_path= working_dir= arguments= icon_location=   the string data
  icon_index=   from the header
  app_user_model_ids=   how many property stores carry an AppUserModel
                        property (the taskbar identity); 0 when none

Only the parts of the Shell Link format ([MS-SHLLINK]) needed for that are
read; anything malformed is an error (exit 1).

    lnk_info.py FILE.lnk
"""

import struct
import sys

HEADER_SIZE = 0x4C
LINK_CLSID = bytes.fromhex("0114020000000000c000000000000046")

HAS_ID_LIST, HAS_LINK_INFO = 0x1, 0x2
STRINGS = ((0x4, "name"), (0x8, "relative_path"), (0x10, "working_dir"),
           (0x20, "arguments"), (0x40, "icon_location"))
IS_UNICODE = 0x80
VOLUME_ID_AND_LOCAL_BASE_PATH = 0x1
PROPERTY_STORE_BLOCK = 0xA0000009
# The AppUserModel property set (System.AppUserModel.ID and friends).
APP_USER_MODEL_FMTID = bytes.fromhex("55284c9f799f394ba8d0e1d42de1d5f3")


def _c_string(data, offset, unicode):
    if unicode:
        end = offset
        while data[end:end + 2] != b"\0\0":
            end += 2
            if end >= len(data):
                raise ValueError("unterminated string")
        return data[offset:end].decode("utf-16-le")
    end = data.index(b"\0", offset)
    return data[offset:end].decode("mbcs" if sys.platform == "win32" else "latin-1")


def parse(data):
    if len(data) < HEADER_SIZE or struct.unpack_from("<I", data, 0)[0] != HEADER_SIZE:
        raise ValueError("not a shell link: bad header size")
    if data[4:20] != LINK_CLSID:
        raise ValueError("not a shell link: bad class id")
    flags = struct.unpack_from("<I", data, 0x14)[0]
    info = {"icon_index": str(struct.unpack_from("<i", data, 0x38)[0])}
    pos = HEADER_SIZE
    if flags & HAS_ID_LIST:
        pos += 2 + struct.unpack_from("<H", data, pos)[0]
    if flags & HAS_LINK_INFO:
        size, header_size, link_flags = struct.unpack_from("<III", data, pos)
        block = data[pos:pos + size]
        if link_flags & VOLUME_ID_AND_LOCAL_BASE_PATH:
            base_offset, = struct.unpack_from("<I", block, 16)
            suffix_offset, = struct.unpack_from("<I", block, 24)
            if header_size >= 0x24:
                base_u, suffix_u = struct.unpack_from("<II", block, 28)
                target = _c_string(block, base_u, True) + _c_string(block, suffix_u, True)
            else:
                target = _c_string(block, base_offset, False) + _c_string(block, suffix_offset, False)
            info["target"] = target
        pos += size
    unicode = bool(flags & IS_UNICODE)
    for bit, key in STRINGS:
        if flags & bit:
            count, = struct.unpack_from("<H", data, pos)
            pos += 2
            width = 2 if unicode else 1
            raw = data[pos:pos + count * width]
            if len(raw) != count * width:
                raise ValueError(f"truncated {key}")
            # Wine counts a terminating NUL in; Windows does not.
            info[key] = raw.decode("utf-16-le" if unicode else "latin-1").rstrip("\0")
            pos += count * width
    # Extra data blocks, up to the terminal block (size < 4).
    app_ids = 0
    while pos + 4 <= len(data):
        size, = struct.unpack_from("<I", data, pos)
        if size < 4:
            break
        if size < 8 or pos + size > len(data):
            raise ValueError("truncated extra data")
        signature, = struct.unpack_from("<I", data, pos + 4)
        if signature == PROPERTY_STORE_BLOCK and APP_USER_MODEL_FMTID in data[pos + 8:pos + size]:
            app_ids += 1
        pos += size
    info["app_user_model_ids"] = str(app_ids)
    return info


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        with open(argv[1], "rb") as f:
            info = parse(f.read())
    except (OSError, ValueError, struct.error) as e:
        print(f"lnk_info: {argv[1]}: {e}", file=sys.stderr)
        return 1
    for key, value in info.items():
        print(f"{key}={value}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
