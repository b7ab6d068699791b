#!/usr/bin/env python3
"""Writes the two 2 x 2 RGBA images that the test skin's parts name, with the PNG
writer of ../Images/make-fixtures.py. Run from anywhere: python3 make-images.py

test_skin_knob.png: opaque grey 0x40, 0x80 on the first row, 0xC0, 0xFF on the second.
test_skin_panel.png: blue 0x203040 with alpha 0xFF, 0x80 / 0x40, 0x00 (row by row).
"""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("fixtures", os.path.join(HERE, "..", "Images", "make-fixtures.py"))
fixtures = importlib.util.module_from_spec(spec)
spec.loader.exec_module(fixtures)


def write(name, rows):
    with open(os.path.join(HERE, "Images", name), "wb") as f:
        f.write(fixtures.image(2, 2, 8, fixtures.RGBA, rows))


write("test_skin_knob.png", [[0x40, 0x40, 0x40, 0xFF, 0x80, 0x80, 0x80, 0xFF],
                             [0xC0, 0xC0, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF]])
write("test_skin_panel.png", [[0x20, 0x30, 0x40, 0xFF, 0x20, 0x30, 0x40, 0x80],
                              [0x20, 0x30, 0x40, 0x40, 0x20, 0x30, 0x40, 0x00]])
