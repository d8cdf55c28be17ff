#!/usr/bin/env python3
"""Checks that a signed PE file is its unsigned original plus a signature
and nothing else: the same bytes except the header checksum and the
certificate table's directory entry, then at most 7 bytes of zero padding,
then the certificate table (WIN_CERTIFICATE, PKCS#7 SignedData) running to
the end of the file, where the directory entry points.

    signature_only.py UNSIGNED SIGNED
"""
import struct
import sys

WIN_CERT_TYPE_PKCS_SIGNED_DATA = 0x0002
PE32_PLUS = 0x20B


def header_fields(data: bytes) -> tuple[int, int]:
    """Offsets of the checksum and of the certificate table's directory entry."""
    (pe,) = struct.unpack_from("<I", data, 0x3C)
    if data[pe:pe + 4] != b"PE\0\0":
        raise SystemExit("not a PE file")
    optional = pe + 24
    (magic,) = struct.unpack_from("<H", data, optional)
    if magic != PE32_PLUS:
        raise SystemExit(f"optional header magic {magic:#x}, expected PE32+")
    return optional + 64, optional + 112 + 4 * 8


def main() -> int:
    unsigned = open(sys.argv[1], "rb").read()
    signed = open(sys.argv[2], "rb").read()
    checksum, security = header_fields(unsigned)
    if header_fields(signed) != (checksum, security):
        return fail("the headers moved")
    if unsigned[security:security + 8] != bytes(8):
        return fail("the original already has a certificate table")
    table, size = struct.unpack_from("<II", signed, security)
    if not unsigned:
        return fail("empty original")

    masked = [(checksum, 4), (security, 8)]

    def mask(data: bytes) -> bytes:
        out = bytearray(data[:len(unsigned)])
        for offset, length in masked:
            out[offset:offset + length] = bytes(length)
        return bytes(out)

    if mask(signed) != mask(unsigned):
        first = next(i for i, (a, b) in enumerate(zip(mask(signed), mask(unsigned))) if a != b)
        return fail(f"the signed file differs from the original at byte {first:#x}")
    padding = signed[len(unsigned):table]
    if table < len(unsigned) or len(padding) > 7 or padding.strip(b"\0") or table % 8:
        return fail(f"the certificate table is at {table:#x}, the original ends at {len(unsigned):#x}")
    if table + size != len(signed):
        return fail("something follows the certificate table")
    length, revision, cert_type = struct.unpack_from("<IHH", signed, table)
    if length > size or cert_type != WIN_CERT_TYPE_PKCS_SIGNED_DATA or revision != 0x0200:
        return fail(f"not one PKCS#7 certificate entry (length {length}, type {cert_type:#x})")
    if struct.unpack_from("<I", signed, checksum) == struct.unpack_from("<I", unsigned, checksum):
        return fail("the header checksum was not brought up to date")
    return 0


def fail(message: str) -> int:
    print(f"signature_only: {sys.argv[2]}: {message}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
