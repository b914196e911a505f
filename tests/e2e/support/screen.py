"""Screenshots of the test display and checks against the test clips' known pictures: in the
playback clips the top half pure red, the bottom half pure blue; in the banded pictures two
columns of four colour bands. Across the middle of the clips a white bar grows from the left
edge with the time."""

import struct
import subprocess
import time

# XWDFileHeader: 25 big-endian CARD32 fields, followed by the window name.
_HEADER = struct.Struct(">25I")
_ZPIXMAP = 2
_COLOR_ENTRY_SIZE = 12


def _shift(mask):
    return (mask & -mask).bit_length() - 1


class Screenshot:
    """A ZPixmap true-colour dump of the root window, as `xwd -root` writes it."""

    def __init__(self, data):
        fields = _HEADER.unpack_from(data)
        (header_size, _version, pixmap_format, _depth, self.width, self.height, _xoffset,
         byte_order, _unit, _bit_order, _pad, bits_per_pixel, self._bytes_per_line, _visual,
         red_mask, green_mask, blue_mask, _bits_per_rgb, _entries, ncolors) = fields[:20]
        if pixmap_format != _ZPIXMAP or bits_per_pixel not in (24, 32):
            raise ValueError(f"unsupported xwd image: format {pixmap_format}, {bits_per_pixel} bpp")
        self._bytes_per_pixel = bits_per_pixel // 8
        self._order = "little" if byte_order == 0 else "big"
        self._masks = [(mask, _shift(mask)) for mask in (red_mask, green_mask, blue_mask)]
        self._pixels = memoryview(data)[header_size + ncolors * _COLOR_ENTRY_SIZE:]

    def pixel(self, x, y):
        """(red, green, blue) of the screen pixel at x, y."""
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError(f"pixel {x},{y} is off the {self.width}x{self.height} screen")
        offset = y * self._bytes_per_line + x * self._bytes_per_pixel
        value = int.from_bytes(self._pixels[offset:offset + self._bytes_per_pixel], self._order)
        return tuple((value & mask) >> shift for mask, shift in self._masks)


# xwd walks the window tree for the visuals of the windows on the screen, and a window that is
# destroyed during the walk ends it with an X error (exit code 1): the dump is taken again.
_XWD_ATTEMPTS = 5


def take(display):
    failures = []
    for attempt in range(_XWD_ATTEMPTS):
        done = subprocess.run(["xwd", "-root", "-silent", "-display", display],
                              capture_output=True, timeout=30)
        if done.returncode == 0:
            return Screenshot(done.stdout)
        failures.append(f"exit code {done.returncode}: {done.stderr.decode(errors='replace').strip()}")
        time.sleep(0.05 * (attempt + 1))  # for the destroying to run to its end
    raise AssertionError(f"xwd failed {len(failures)} times on {display}; the last: {failures[-1]}")


def is_red(rgb):
    r, g, b = rgb
    return r >= 150 and g <= 100 and b <= 100


def is_blue(rgb):
    r, g, b = rgb
    return b >= 150 and r <= 100 and g <= 100


def is_white(rgb):
    return min(rgb) >= 170


# Sample points as fractions of the area, kept away from its edges and from the middle row,
# where scaling blends the two halves.
_UPPER_ROWS = (0.12, 0.3, 0.4)
_LOWER_ROWS = (0.6, 0.7, 0.88)
_COLUMNS = (0.1, 0.5, 0.9)


def picture_mismatches(shot, rect):
    """Where the screen area rect = [left, top, right, bottom] does not show the known picture:
    one text per wrong sample, empty when the picture is there."""
    left, top, right, bottom = rect
    wrong = []
    for rows, expected, test in ((_UPPER_ROWS, "red", is_red), (_LOWER_ROWS, "blue", is_blue)):
        for fy in rows:
            for fx in _COLUMNS:
                x = left + int((right - left) * fx)
                y = top + int((bottom - top) * fy)
                rgb = shot.pixel(x, y)
                if not test(rgb):
                    wrong.append(f"({x},{y}) is {rgb}, not {expected}")
    return wrong


def bar_fraction(shot, rect):
    """How far the white bar across the middle of the screen area rect reaches from its left edge,
    as a fraction of the width: the played fraction of the clip in the frame shown."""
    left, top, right, bottom = rect
    y = (top + bottom) // 2
    reach = next((x for x in range(left, right) if not is_white(shot.pixel(x, y))), right)
    return (reach - left) / (right - left)


# The banded pictures (the screenshot clip, the still pictures): two columns of four bands in the
# eight corner colours of the RGB cube, given band by band from the top as (left, right) names.
_CORNERS = {(False, False, False): "black", (True, False, False): "red",
            (False, True, False): "lime", (False, False, True): "blue",
            (True, True, False): "yellow", (True, False, True): "magenta",
            (False, True, True): "cyan", (True, True, True): "white"}
# Sample points as fractions of a band and of a column, away from their edges, where coding
# and scaling blend colours; in the screenshot clip also clear of its bar across the middle.
_BAND_ROWS = (0.25, 0.5, 0.75)
_BAND_COLUMNS = (0.2, 0.5, 0.8)


def corner_colour(rgb):
    """The corner colour a pixel shows, each channel clearly on or off, or the pixel itself."""
    if any(100 < c < 150 for c in rgb):
        return rgb
    return _CORNERS[tuple(c >= 150 for c in rgb)]


def band_mismatches(shot, rect, bands):
    """Where the area rect = [left, top, right, bottom] of shot (anything with pixel(x, y)) does
    not show the bands: one text per wrong sample, empty when the picture is there."""
    left, top, right, bottom = rect
    band_h, column_w = (bottom - top) / len(bands), (right - left) / 2
    wrong = []
    for row, names in enumerate(bands):
        for column, expected in enumerate(names):
            for fy in _BAND_ROWS:
                for fx in _BAND_COLUMNS:
                    x, y = int(left + column_w * (column + fx)), int(top + band_h * (row + fy))
                    seen = corner_colour(shot.pixel(x, y))
                    if seen != expected:
                        wrong.append(f"({x},{y}) is {seen}, not {expected}")
    return wrong


def mirrored(bands):
    """The bands as the mirror filter shows them: the upper half above an upside-down copy of it."""
    upper = bands[:len(bands) // 2]
    return tuple(upper) + tuple(reversed(upper))
