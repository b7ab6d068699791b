#!/usr/bin/env python3
"""Writes the images that the panel's application document names, into Images/ beside
this script, with nothing but struct and zlib. Run from anywhere: python3 make-images.py

Every image is a strip of same-sized frames, one per state, that the document's parts
cut out by position; the skins tint nothing, so the frames are neutral greys that read
on the dark and on the light skin alike.

driverComboBox.png  64 x 80, four 64 x 20 frames from the top: closed, hover, open,
                    disabled; a framed field with the drop-down arrow in the 17 columns at
                    the right, which the parts keep whole while a column of the field
                    stretches.
button.png          24 x 96, four 24 x 24 frames from the top: normal, hover, pressed,
                    disabled; the parts keep the two columns at each end and stretch two
                    from the middle.
sliderThumb.png     36 x 12, three 12 x 12 discs from the left: normal, hover, pressed.
scrollThumb.png     8 x 16, two 8 x 8 frames from the top: normal, pressed.
checkMark.png       10 x 10, a tick on a clear ground.
cursorDropMove.png  32 x 32, the drag cursors: a white arrow outlined in black with its
cursorDropCopy.png  tip at the top-left pixel (the hot spot), a small box below it for
                    what is dragged, and for copying a '+' beside the box.
icon.png            32 x 32, the windows' icon: a knob with its pointer up.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
CLEAR = (0, 0, 0, 0)


def png(rows):
    """RGBA 8-bit PNG bytes of rows of (r, g, b, a) pixels, no filtering."""
    height, width = len(rows), len(rows[0])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + bytes(c for pixel in row for c in pixel) for row in rows)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def grey(level, alpha=0xFF):
    return (level, level, level, alpha)


def blend(top, bottom, y, height):
    """The vertical gradient from top to bottom at row y."""
    t = y / max(height - 1, 1)
    return tuple(round(a + (b - a) * t) for a, b in zip(top, bottom))


def framed(width, height, border, top, bottom, rounded=True):
    """A field with a one-pixel border and a vertical gradient; clear corners when rounded."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            edge_x, edge_y = x in (0, width - 1), y in (0, height - 1)
            if rounded and edge_x and edge_y:
                row.append(CLEAR)
            elif edge_x or edge_y:
                row.append(border)
            else:
                row.append(blend(top, bottom, y, height))
        rows.append(row)
    return rows


def combo_frame(border, top, bottom, arrow):
    rows = framed(64, 20, border, top, bottom)
    for y in range(2, 18):
        rows[y][47] = border
    # A downward arrow of four rows, 7 pixels wide at the top, centred in the arrow field.
    for step in range(4):
        for x in range(52 + step, 59 - step):
            rows[8 + step][x] = arrow
    return rows


def disc(size, fill, rim):
    centre, radius = (size - 1) / 2, size / 2 - 0.5
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            d = ((x - centre) ** 2 + (y - centre) ** 2) ** 0.5
            row.append(CLEAR if d > radius else rim if d > radius - 1.2 else fill)
        rows.append(row)
    return rows


def knob():
    rows = disc(32, (0x30, 0x58, 0x90, 0xFF), grey(0x20))
    for y in range(5, 16):
        for x in (15, 16):
            rows[y][x] = grey(0xF0)
    return rows


def beside(*frames):
    return [sum((frame[y] for frame in frames), []) for y in range(len(frames[0]))]


def stacked(*frames):
    return [row for frame in frames for row in frame]


def tick():
    rows = [[CLEAR] * 10 for _ in range(10)]
    ink = grey(0xF0)
    for x, y in [(1, 5), (2, 6), (3, 7), (4, 6), (5, 5), (6, 4), (7, 3), (8, 2)]:
        rows[y][x] = ink
        rows[y + 1][x] = ink
    return rows


BLACK, WHITE = grey(0x00), grey(0xFF)
ARROW = [(0, 0), (0, 16), (4, 12), (7, 19), (10, 18), (7, 11), (12, 11)]


def inside(polygon, x, y):
    """Whether the centre of pixel (x, y) lies in the polygon (even-odd rule)."""
    px, py, hit = x + 0.5, y + 0.5, False
    for (x0, y0), (x1, y1) in zip(polygon, polygon[1:] + polygon[:1]):
        if (y0 > py) != (y1 > py) and px < x0 + (py - y0) * (x1 - x0) / (y1 - y0):
            hit = not hit
    return hit


def outlined(rows, filled):
    """Paints the filled set white with a black rim: a pixel beside one not filled."""
    for x, y in filled:
        rim = any((x + dx, y + dy) not in filled for dx, dy in ((-1, 0), (1, 0), (0, -1), (0, 1)))
        rows[y][x] = BLACK if rim else WHITE


def drop_cursor(copy):
    rows = [[CLEAR] * 32 for _ in range(32)]
    box = {(x, y) for x in range(12, 23) for y in range(21, 30)}
    outlined(rows, box)
    # The arrow goes over the box, its tip exactly on the hot spot.
    arrow = {(x, y) for x in range(32) for y in range(32) if inside(ARROW, x, y)} | {(0, 0), (0, 1)}
    outlined(rows, arrow)
    if copy:
        outlined(rows, {(x, y) for x in range(24, 31) for y in range(22, 29)})
        for step in range(-2, 3):
            rows[25][27 + step] = BLACK
            rows[25 + step][27] = BLACK
    return rows


IMAGES = {
    "driverComboBox.png": stacked(
        combo_frame(grey(0x50), grey(0x80), grey(0x64), grey(0xE8)),
        combo_frame((0x70, 0x98, 0xD0, 0xFF), grey(0x90), grey(0x72), grey(0xFF)),
        combo_frame((0x70, 0x98, 0xD0, 0xFF), grey(0x5C), grey(0x78), grey(0xFF)),
        combo_frame(grey(0x68, 0x90), grey(0x78, 0x90), grey(0x70, 0x90), grey(0xA0, 0x90))),
    "button.png": stacked(
        framed(24, 24, grey(0x48), grey(0x8C), grey(0x6C)),
        framed(24, 24, (0x70, 0x98, 0xD0, 0xFF), grey(0x9C), grey(0x7C)),
        framed(24, 24, grey(0x40), grey(0x5C), grey(0x78)),
        framed(24, 24, grey(0x60, 0x90), grey(0x78, 0x90), grey(0x70, 0x90))),
    "sliderThumb.png": beside(disc(12, grey(0xD0), grey(0x50)),
                              disc(12, grey(0xF0), (0x50, 0x80, 0xC0, 0xFF)),
                              disc(12, grey(0xA8), grey(0x40))),
    "scrollThumb.png": stacked(framed(8, 8, grey(0x58), grey(0x98), grey(0x88)),
                               framed(8, 8, grey(0x50), grey(0xB8), grey(0xA8))),
    "checkMark.png": tick(),
    "cursorDropMove.png": drop_cursor(copy=False),
    "cursorDropCopy.png": drop_cursor(copy=True),
    "icon.png": knob(),
}


def main():
    folder = os.path.join(HERE, "Images")
    os.makedirs(folder, exist_ok=True)
    for name, rows in IMAGES.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(png(rows))


if __name__ == "__main__":
    main()
