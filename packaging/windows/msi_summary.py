#!/usr/bin/python3
"""Sets what wixl makes up in an MSI's summary information: the package
code (the revision number, a fresh random GUID on every run) and the
creation and last-saved times (the clock), so that a package is a function
of its inputs.

    msi_summary.py PACKAGE.msi PACKAGE_CODE EPOCH_SECONDS

The stream is patched in place: the new values have the old ones' sizes.
Layout: [MS-OLEPS] property set; PIDs from Windows Installer's summary
information stream.
"""
import struct
import sys

import olefile

PID_REVNUMBER = 9
PID_CREATE_DTM = 12
PID_LASTSAVE_DTM = 13
VT_LPSTR = 30
VT_FILETIME = 64
# 100 ns intervals from 1601-01-01 to 1970-01-01.
FILETIME_UNIX_EPOCH = 116444736000000000
STREAM = "\x05SummaryInformation"


def patch(data: bytearray, package_code: str, epoch: int) -> set[int]:
    (section_offset,) = struct.unpack_from("<I", data, 44)
    _, count = struct.unpack_from("<II", data, section_offset)
    done = set()
    for i in range(count):
        pid, offset = struct.unpack_from("<II", data, section_offset + 8 + 8 * i)
        at = section_offset + offset
        (vt,) = struct.unpack_from("<I", data, at)
        if pid in (PID_CREATE_DTM, PID_LASTSAVE_DTM) and vt == VT_FILETIME:
            struct.pack_into("<Q", data, at + 4, FILETIME_UNIX_EPOCH + epoch * 10_000_000)
            done.add(pid)
        elif pid == PID_REVNUMBER and vt == VT_LPSTR:
            (size,) = struct.unpack_from("<I", data, at + 4)
            text = ("{" + package_code.upper() + "}").encode("ascii") + b"\0"
            if len(text) > size:
                raise SystemExit(f"revision number: {len(text)} bytes do not fit in {size}")
            data[at + 8:at + 8 + size] = text.ljust(size, b"\0")
            done.add(pid)
    return done


def main() -> None:
    path, package_code, epoch = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with olefile.OleFileIO(path, write_mode=True) as ole:
        data = bytearray(ole.openstream(STREAM).read())
        done = patch(data, package_code, epoch)
        missing = {PID_REVNUMBER, PID_CREATE_DTM, PID_LASTSAVE_DTM} - done
        if missing:
            raise SystemExit(f"{path}: no summary property {sorted(missing)}")
        ole.write_stream(STREAM, bytes(data))


if __name__ == "__main__":
    main()
