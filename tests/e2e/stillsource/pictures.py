"""The generated still pictures (scripts/make-media, MEDIA/still/) and how they must look on
the screen: quad.* is 320x240 in four quadrants, red and lime above, blue and white below."""

import shutil

WIDTH, HEIGHT = 320, 240
PLAIN = (("red", "lime"), ("blue", "white"))
# Filter1 overwrites the bottom-up frame's first half of rows, the picture's lower half, with
# the upper half upside down.
MIRRORED = (("red", "lime"), ("red", "lime"))
ALL_RED = (("red", "red"), ("red", "red"))
# Sample points as fractions of a quadrant, away from its edges, where scaling blends colours.
_POINTS = (0.2, 0.5, 0.8)


def colour(rgb):
    """The name of a quadrant colour for a screen pixel, or the pixel itself. The GIF's palette
    and JPEG's rounding move the values a little."""
    r, g, b = rgb
    if min(rgb) >= 200:
        return "white"
    for name, (main, others) in {"red": (r, (g, b)), "lime": (g, (r, b)), "blue": (b, (r, g))}.items():
        if main >= 180 and max(others) <= 70:
            return name
    return rgb


def mismatches(shot, rect, quadrants):
    """Where the screen area rect = [left, top, right, bottom] does not show the quadrants."""
    left, top, right, bottom = rect
    half_w, half_h = (right - left) / 2, (bottom - top) / 2
    wrong = []
    for row, names in enumerate(quadrants):
        for column, expected in enumerate(names):
            for fy in _POINTS:
                for fx in _POINTS:
                    x = int(left + half_w * (column + fx))
                    y = int(top + half_h * (row + fy))
                    seen = colour(shot.pixel(x, y))
                    if seen != expected:
                        wrong.append(f"({x},{y}) is {seen}, not {expected}")
    return wrong


def wait_quadrants(h, what, rect, quadrants=PLAIN):
    """Waits until the screen area rect shows the quadrants. Only the screen is read while
    waiting: asking the player anything would wake its thread, which can hide a picture that
    would not show by itself."""
    h.wait_picture(what, lambda: rect, lambda shot, area: mismatches(shot, area, quadrants))


def picture_copy(h, source, name):
    """MEDIA/still/source copied into the test's folder as name; its Wine path."""
    target = h.work / name
    shutil.copyfile(h.media_dir / "still" / source, target)
    return target
