#!/usr/bin/env python3
"""Draws the program's icon, app/MAINICON.ico: one 32 x 32 picture in the 16
standard colours, a mouse pointer whose tip rests on the centre of a target.

    python3 tools/draw_icon.py [output.ico]
"""
import struct
import sys
from pathlib import Path

SIZE = 32
# The 16 colours every display shows, in their usual order (r, g, b).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, DARK_RED, GREY, RED, WHITE = 0, 1, 8, 9, 15
TRANSPARENT = None

CENTRE = 13
# Ring colours from the middle outwards, each with its outer radius.
RINGS = [(2.3, RED), (5.0, WHITE), (7.8, RED), (10.6, WHITE), (13.4, RED)]

# The pointer, tip first: "#" outline, "." fill, " " nothing.
POINTER = [
    "#",
    "##",
    "#.#",
    "#..#",
    "#...#",
    "#....#",
    "#.....#",
    "#......#",
    "#.......#",
    "#........#",
    "#.....#####",
    "#..#..#",
    "#.# #..#",
    "##  #..#",
    "#    #..#",
    "     #..#",
    "      ##",
]


def target_pixel(x, y):
    distance = ((x - CENTRE) ** 2 + (y - CENTRE) ** 2) ** 0.5
    for radius, colour in RINGS:
        if distance <= radius:
            return colour
    if distance <= RINGS[-1][0] + 0.9:
        return DARK_RED  # a darker edge keeps the disc apart from any background
    if x == CENTRE or y == CENTRE:
        return GREY  # the cross-hair runs on beyond the disc
    return TRANSPARENT


def draw():
    picture = [[target_pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    for row, line in enumerate(POINTER):
        for column, mark in enumerate(line):
            if mark != " ":
                picture[CENTRE + row][CENTRE + column] = BLACK if mark == "#" else WHITE
    return picture


def ico_bytes(picture):
    """A one-image .ico: a 4-bit colour bitmap and its 1-bit transparency
    mask, both stored bottom row first, as the format wants."""
    colour_rows = []
    mask_rows = []
    for row in reversed(picture):
        nibbles = [0 if p is TRANSPARENT else p for p in row]
        colour_rows.append(bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, SIZE, 2)))
        bits = 0
        for p in row:
            bits = (bits << 1) | (1 if p is TRANSPARENT else 0)
        mask_rows.append(bits.to_bytes(SIZE // 8, "big"))
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    pixels = b"".join(colour_rows) + b"".join(mask_rows)
    # The header's height counts both the colour bitmap and the mask.
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 4, 0, len(pixels), 0, 0, 16, 0)
    image = header + palette + pixels
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def main():
    output = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "app" / "MAINICON.ico"
    output.write_bytes(ico_bytes(draw()))
    print(f"wrote {output}")


if __name__ == "__main__":
    main()
