#!/usr/bin/env python3
"""Draws the toolbar strip and the icons as 16-colour images.

usage: make_images.py OUTPUT_DIR
Writes the toolbar strips toolbar.bmp, toolbar24.bmp and toolbar32.bmp (eight button images of
16, 24 and 32 pixels, each drawn from the shapes at its own size, for the window's DPI),
marvolet.ico (32x32 and 16x16) and small.ico (16x16) for the resource script. Standard library
only: it runs in the build.
"""
import pathlib
import struct
import sys

# The classic 16-colour palette, so every image is 4 bits per pixel.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, SILVER, GREY, RED, WHITE = 0, 7, 8, 9, 15

# Shapes are predicates over points of a 16x16 design grid, sampled at pixel centres.


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def triangle(a, b, c):
    def side(p, q, x, y):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])

    def inside(x, y):
        s = [side(a, b, x, y), side(b, c, x, y), side(c, a, x, y)]
        return all(v >= 0 for v in s) or all(v <= 0 for v in s)
    return inside


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def mirrored(shape):
    return lambda x, y: shape(16 - x, y)


def pointing_left(apex_x, base_x):
    return triangle((base_x, 3), (base_x, 13), (apex_x, 8))


def draw(size, layers):
    """Paints (colour, shape) layers in order over black; size scales the design grid."""
    scale = 16 / size
    image = []
    for row in range(size):
        line = []
        for col in range(size):
            x, y = (col + 0.5) * scale, (row + 0.5) * scale
            colour = BLACK
            for layer_colour, shape in layers:
                if shape(x, y):
                    colour = layer_colour
            line.append(colour)
        image.append(line)
    return image


PREVIOUS = [rect(2, 3, 4, 13), pointing_left(4, 9), pointing_left(9, 14)]
REWIND = [pointing_left(2, 8), pointing_left(8, 14)]
PLAY = [triangle((4, 3), (4, 13), (13, 8))]
PAUSE = [rect(3, 3, 7, 13), rect(9, 3, 13, 13)]
STOP = [rect(3, 3, 13, 13)]

# Toolbar order: previous, rewind, play, pause, stop, fast forward, next, screenshot.
BUTTONS = [
    [(RED, s) for s in PREVIOUS],
    [(RED, s) for s in REWIND],
    [(RED, s) for s in PLAY],
    [(RED, s) for s in PAUSE],
    [(RED, s) for s in STOP],
    [(RED, mirrored(s)) for s in REWIND],
    [(RED, mirrored(s)) for s in PREVIOUS],
    [(RED, disc(8, 8, 6)), (WHITE, disc(8, 8, 3))],
]

# A film frame: sprocket strips either side of a play symbol.
FILM = [(GREY, rect(0, 0, 3, 16)), (GREY, rect(13, 0, 16, 16))]
FILM += [(BLACK, rect(x, y, x + 1, y + 1.5)) for x in (1, 14) for y in (1.5, 5.5, 9.5, 13.5)]
FILM += [(RED, triangle((5, 4), (5, 12), (11.5, 8)))]


def stride(width, bits):
    return (width * bits + 31) // 32 * 4


def pack_4bpp(image):
    """Bottom-up rows, two pixels a byte, left pixel in the high nibble, padded to 4 bytes."""
    row_bytes = stride(len(image[0]), 4)
    out = bytearray()
    for line in reversed(image):
        packed = bytes((line[i] << 4) | (line[i + 1] if i + 1 < len(line) else 0)
                       for i in range(0, len(line), 2))
        out += packed.ljust(row_bytes, b"\0")
    return bytes(out)


def info_header(width, height, image_bytes):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, image_bytes, 0, 0, 16, 0)


def palette_bytes():
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)


def bmp_file(image):
    pixels = pack_4bpp(image)
    dib = info_header(len(image[0]), len(image), len(pixels)) + palette_bytes()
    offset = 14 + len(dib)
    return struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset) + dib + pixels


def icon_image(image):
    """An icon's DIB: double height for the colour and mask rows; the mask is all opaque."""
    size = len(image)
    pixels = pack_4bpp(image) + bytes(stride(size, 1) * size)
    return info_header(size, 2 * size, len(pixels)) + palette_bytes() + pixels


def ico_file(images):
    blobs = [icon_image(image) for image in images]
    out = struct.pack("<HHH", 0, 1, len(blobs))
    offset = 6 + 16 * len(blobs)
    for image, blob in zip(images, blobs):
        size = len(image)
        out += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(blob), offset)
        offset += len(blob)
    return out + b"".join(blobs)


# The sides of the toolbar strips and their file names.
TOOLBAR_STRIPS = {16: "toolbar.bmp", 24: "toolbar24.bmp", 32: "toolbar32.bmp"}


def toolbar_strip(size):
    cells = [draw(size, layers) for layers in BUTTONS]
    return [sum((cell[row] for cell in cells), []) for row in range(size)]


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    out = pathlib.Path(argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for size, name in TOOLBAR_STRIPS.items():
        (out / name).write_bytes(bmp_file(toolbar_strip(size)))
    (out / "marvolet.ico").write_bytes(ico_file([draw(32, FILM), draw(16, FILM)]))
    (out / "small.ico").write_bytes(ico_file([draw(16, FILM)]))


if __name__ == "__main__":
    main(sys.argv)
