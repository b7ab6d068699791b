#!/usr/bin/env python3
"""Writes the PNG test images of this folder chunk by chunk, with nothing but struct and
zlib, so the decoder under test is checked against files that it did not make.

Run from anywhere: python3 make-fixtures.py  (writes beside this script)

The tests spell out each image's pixels by hand as 0xAARRGGBB words; the values below
are the inputs, not the expectations.

skin-button.png (8 x 4, RGBA 8-bit), used by the bitmap tests for loading, cutting
views and colorizing. Red grows with x (0x10 + 0x20 x), green with y (0x20 + 0x40 y),
blue is 0x80; the four corners are half transparent (alpha 0x80) and (3, 1) is fully
transparent but keeps its colour. As words:

    y\\x  0          1          2          3          4          5          6          7
    0    0x80102080 0xFF302080 0xFF502080 0xFF702080 0xFF902080 0xFFB02080 0xFFD02080 0x80F02080
    1    0xFF106080 0xFF306080 0xFF506080 0x00706080 0xFF906080 0xFFB06080 0xFFD06080 0xFFF06080
    2    0xFF10A080 0xFF30A080 0xFF50A080 0xFF70A080 0xFF90A080 0xFFB0A080 0xFFD0A080 0xFFF0A080
    3    0x8010E080 0xFF30E080 0xFF50E080 0xFF70E080 0xFF90E080 0xFFB0E080 0xFFD0E080 0x80F0E080
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

GREY, RGB, PALETTE, GREY_ALPHA, RGBA = 0, 2, 3, 4, 6
CHANNELS = {GREY: 1, RGB: 3, PALETTE: 1, GREY_ALPHA: 2, RGBA: 4}


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def ihdr(width, height, depth, colour, interlace=0):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace))


def pack_row(samples, depth):
    """One scanline's bytes from its samples (no filter byte)."""
    if depth == 8:
        return bytes(samples)
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    out, bits, used = bytearray(), 0, 0
    for s in samples:
        bits = (bits << depth) | s
        used += depth
        if used == 8:
            out.append(bits)
            bits, used = 0, 0
    if used:
        out.append(bits << (8 - used))
    return bytes(out)


def scanlines(rows, depth):
    # Filter type 0 on every line but the second, which uses "sub" so that the
    # decoder's unfiltering is exercised too.
    out = bytearray()
    for index, row in enumerate(rows):
        line = pack_row(row, depth)
        if index == 1 and depth >= 8:
            out.append(1)
            out += bytes(line[i] if i < BPP[0] else (line[i] - line[i - BPP[0]]) & 0xFF for i in range(len(line)))
        else:
            out.append(0)
            out += line
    return bytes(out)


BPP = [1]


def image(width, height, depth, colour, rows, extra=b"", interlace=0):
    """rows: a list of rows, each a flat list of samples."""
    BPP[0] = max(1, CHANNELS[colour] * depth // 8)
    if interlace:
        raw = adam7(width, height, depth, colour, rows)
    else:
        raw = scanlines(rows, depth)
    return (b"\x89PNG\r\n\x1a\n" + ihdr(width, height, depth, colour, interlace) + extra
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def adam7(width, height, depth, colour, rows):
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    channels = CHANNELS[colour]
    out = bytearray()
    for x0, y0, dx, dy in passes:
        sub_rows = []
        for y in range(y0, height, dy):
            row = []
            for x in range(x0, width, dx):
                row += rows[y][x * channels:(x + 1) * channels]
            if row:
                sub_rows.append(row)
        for row in sub_rows:
            out.append(0)
            out += pack_row(row, depth)
    return bytes(out)


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def main():
    write("grey8.png", image(3, 2, 8, GREY, [[0x00, 0x80, 0xFF], [0x12, 0x34, 0xFE]]))
    write("grey-alpha8.png", image(2, 2, 8, GREY_ALPHA, [[0x40, 0xFF, 0xC0, 0x80], [0xFF, 0x00, 0x10, 0x20]]))
    # Two-bit palette indices; entries 0 and 1 made transparent and half transparent by tRNS.
    palette = chunk(b"PLTE", bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 16, 32, 48]))
    trns = chunk(b"tRNS", bytes([0x00, 0x80]))
    write("palette-trns.png", image(3, 2, 2, PALETTE, [[0, 1, 2], [3, 2, 1]], palette + trns))
    # Tagged as sRGB with the matching gamma: the pixels must come out as stored.
    srgb = chunk(b"gAMA", struct.pack(">I", 45455)) + chunk(b"sRGB", bytes([0]))
    write("rgb8.png", image(3, 2, 8, RGB, [[255, 0, 0, 0, 255, 0, 0, 0, 255], [1, 2, 3, 128, 64, 32, 250, 251, 252]],
                            srgb))
    write("rgba8.png", image(2, 2, 8, RGBA, [[255, 0, 0, 255, 0, 255, 0, 128], [0, 0, 255, 0, 17, 34, 51, 68]]))
    write("rgba16.png", image(2, 1, 16, RGBA, [[0x12FF, 0x8000, 0xFFFF, 0xFFFF, 0x0000, 0xABCD, 0x00FF, 0x7F80]]))
    # 3 x 3, every pixel different: red 0x10 + 0x30 x, green 0x20 + 0x30 y, blue 0x99,
    # alpha 0xFF - 0x10 (3 y + x).
    rows = []
    for y in range(3):
        row = []
        for x in range(3):
            row += [0x10 + 0x30 * x, 0x20 + 0x30 * y, 0x99, 0xFF - 0x10 * (3 * y + x)]
        rows.append(row)
    write("interlaced-rgba8.png", image(3, 3, 8, RGBA, rows, interlace=1))

    skin = []
    for y in range(4):
        row = []
        for x in range(8):
            alpha = 0x80 if x in (0, 7) and y in (0, 3) else 0xFF
            if (x, y) == (3, 1):
                alpha = 0x00
            row += [0x10 + 0x20 * x, 0x20 + 0x40 * y, 0x80, alpha]
        skin.append(row)
    write("skin-button.png", image(8, 4, 8, RGBA, skin))

    # Headers that claim more than a decoder should take: the image data is a token,
    # so a decoder that allocated before checking would then fail on it differently.
    token = chunk(b"IDAT", zlib.compress(b"\x00" * 16)) + chunk(b"IEND", b"")
    write("too-wide.png", b"\x89PNG\r\n\x1a\n" + ihdr(40000, 40000, 8, RGBA) + token)
    write("too-many-pixels.png", b"\x89PNG\r\n\x1a\n" + ihdr(32767, 1025, 8, RGBA) + token)


if __name__ == "__main__":
    main()
