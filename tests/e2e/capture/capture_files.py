"""Bitmap files for the still capture tests, read and written here with nothing but struct, so
the player's files are checked by a reader of their own: the 14-byte file header, the 40-byte
info header and bottom-up or top-down rows of 24 or 32 bits."""

import struct

from marvolet_e2e import wait_until

FILE_HEADER = struct.Struct("<2sIHHI")
INFO_HEADER = struct.Struct("<IiiHHIIiiII")

NOTICE_CAPTION = "알림"
NOTICE_TEXT = "My Document에 My picture 폴더에 캡쳐되었습니다."
IDM_SCREENSHOT = 40022
IDM_TOOLBAR_SCREENSHOT = 40025
IDM_CAPTURE_OPEN2 = 40026
IDM_CAPTURE_OPEN = 1005
ERROR_SHARING_VIOLATION = 32


def notices(player):
    """The screenshot notices the player shows."""
    return [w for w in player.top_level_windows("#32770") if w["text"] == NOTICE_CAPTION and w["visible"]]


def wait_notice(player):
    return wait_until("the screenshot notice", lambda: next(iter(notices(player)), None))


class Bitmap:
    def __init__(self, data):
        if len(data) < 54:
            raise ValueError(f"{len(data)} bytes: shorter than the two headers")
        (self.type, self.file_size, _r1, _r2, self.offset) = FILE_HEADER.unpack_from(data)
        (self.info_size, self.width, self.height, self.planes, self.bit_count, self.compression,
         self.size_image, _xppm, _yppm, self.clr_used, _important) = INFO_HEADER.unpack_from(data, 14)
        self.data = data
        self.stride = (self.width * self.bit_count + 31) // 32 * 4

    def pixel(self, x, y):
        """(red, green, blue) at x, y counted from the picture's top-left corner."""
        row = self.height - 1 - y if self.height > 0 else y
        at = self.offset + row * self.stride + x * (self.bit_count // 8)
        blue, green, red = self.data[at:at + 3]
        return red, green, blue


def write_bitmap(path, width, height, colour_of):
    """A bottom-up 24-bit file whose pixel x, y (from the top) has colour_of(x, y)."""
    stride = (width * 3 + 3) // 4 * 4
    rows = bytearray()
    for y in reversed(range(height)):
        row = bytearray()
        for x in range(width):
            red, green, blue = colour_of(x, y)
            row += bytes((blue, green, red))
        rows += row + bytes(stride - len(row))
    header = FILE_HEADER.pack(b"BM", 54 + len(rows), 0, 0, 54)
    info = INFO_HEADER.pack(40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    path.write_bytes(header + info + rows)


def colour_name(rgb):
    """The clear colour a pixel of lossily coded video shows, or the pixel itself."""
    r, g, b = rgb
    high, low = 150, 100
    names = {"red": r >= high and g <= low and b <= low, "lime": g >= high and r <= low and b <= low,
             "blue": b >= high and r <= low and g <= low, "yellow": r >= high and g >= high and b <= low,
             "white": min(rgb) >= 200}
    return next((name for name, match in names.items() if match), rgb)


# The screenshot clip (scripts/make-media, MEDIA/shot.avi): 30 s of two columns of four bands,
# given band by band from the top, with the white bar across the middle growing with the time.
SHOT_CLIP = "shot.avi"
SHOT_BANDS = (("yellow", "cyan"), ("red", "lime"), ("blue", "magenta"), ("white", "black"))
CLIP_WIDTH, CLIP_HEIGHT = 320, 240
