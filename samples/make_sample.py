#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes sample.bmp: a 64 by 32 pixel, 8 bits per pixel, uncompressed BMP with a
256-colour palette, drawn here so the project ships no image from elsewhere.

Usage: make_sample.py [OUTPUT]   (default: sample.bmp beside this script)
"""
import os
import struct
import sys

WIDTH, HEIGHT, BITS = 64, 32, 8
PELS_PER_METER = 2835  # 72 dots per inch


def sample_bytes() -> bytes:
    palette = b"".join(struct.pack("<BBBB", i, 255 - i, (i * 4) & 0xFF, 0) for i in range(256))
    row_size = (WIDTH * BITS // 8 + 3) & ~3
    pixels = bytearray()
    for y in range(HEIGHT):
        row = bytes(((x * 4) ^ (y * 8)) & 0xFF for x in range(WIDTH))
        pixels += row + bytes(row_size - len(row))
    offset = 14 + 40 + len(palette)
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info_header = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, BITS, 0, len(pixels),
                              PELS_PER_METER, PELS_PER_METER, 256, 0)
    return file_header + info_header + palette + bytes(pixels)


def main() -> None:
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "sample.bmp")
    with open(out, "wb") as f:
        f.write(sample_bytes())


if __name__ == "__main__":
    main()
