"""The generated still pictures (scripts/make-media, MEDIA/still/) and how they must look on
the screen: quad.* is 320x240 in two columns of four bands, in colours of its own for each
format, so that no two formats agree at any sample point."""

import shutil

from screen import band_mismatches, mirrored

WIDTH, HEIGHT = 320, 240
# The eight colours, band by band from the top, left then right, moved on by one place from
# each format to the next.
_COLOURS = ("red", "lime", "yellow", "blue", "magenta", "cyan", "white", "black")


def _turned(places):
    cells = _COLOURS[places:] + _COLOURS[:places]
    return tuple(cells[i:i + 2] for i in range(0, len(cells), 2))


PICTURES = {f"quad.{ext}": _turned(places)
            for places, ext in enumerate(("bmp", "jpg", "png", "gif", "tif"))}
ALL_RED = (("red", "red"),) * 4
# The turned pictures (scripts/make-still-pictures) upright: red and lime above, blue and white
# below, each quadrant two bands high.
QUADRANTS = (("red", "lime"),) * 2 + (("blue", "white"),) * 2


def wait_bands(h, what, rect, bands):
    """Waits until the screen area rect shows the bands. Only the screen is read while
    waiting: asking the player anything would wake its thread, which can hide a picture that
    would not show by itself."""
    h.wait_picture(what, lambda: rect, lambda shot, area: band_mismatches(shot, area, bands))


def wait_quadrants(h, what, rect):
    """Waits until the screen area rect shows a turned picture upright."""
    wait_bands(h, what, rect, QUADRANTS)


def wait_picture_of(h, what, rect, source, mirror=False):
    """Waits until the screen area rect shows MEDIA/still/source, mirrored by Filter1 if asked:
    the bottom-up frame's first half of rows, the picture's lower half, overwritten with the
    upper half upside down."""
    bands = PICTURES[source]
    wait_bands(h, what, rect, mirrored(bands) if mirror else bands)


def picture_copy(h, source, name):
    """MEDIA/still/source copied into the test's folder as name; its Wine path."""
    target = h.work / name
    shutil.copyfile(h.media_dir / "still" / source, target)
    return target


def screen_covering_window(h, player):
    """The player's visible top-level window over the whole screen (its full-screen video), if
    there is one."""
    screen = h.probe("screen")
    whole = [0, 0, screen["width"], screen["height"]]
    return next((w for w in player.top_level_windows() if w["visible"] and w["rect"] == whole), None)
