"""The window fitted to the video and the picture kept at its shape, seen on the screen: after
Open the picture below the toolbar has the clip's own size (its disc measures its own diameter
each way); a 16:9 clip in a window made square, and on the whole (4:3) screen, shows at its
shape with black bars above and below; clips of 321x241, 1280x720 and a 1x1 picture leave the
window inside the work area with the toolbar's buttons, labels and slider inside and working,
also after Close; the window cannot be sized below its controls or beyond the work area; a clip
that states a sample aspect shows at the aspect the renderer is given."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from marvolet_e2e import IDM_FILE_CLOSE, IDM_PLAY, IDM_STOP, Harness, wait_until  # noqa: E402
import screen  # noqa: E402

MENUS_AFTER_FILE = ("Control", "Volume", "Balance", "Capture", "URL", "Filter")
# Every clip of size/ has a lime disc centred at these fractions of its picture.
DISC_AT = (0.3, 0.25)
# The disc's edge is blurred by the encoding and the scaling over about a pixel on each side.
EDGE = 3


def is_lime(rgb):
    r, g, b = rgb
    return g >= 150 and r <= 110 and b <= 110


def is_black(rgb):
    return max(rgb) <= 40


def disc_size(shot, place):
    """Width and height of the lime disc on the screen, measured through its centre; None when
    the centre of the place does not show it."""
    x = place[0] + int((place[2] - place[0]) * DISC_AT[0])
    y = place[1] + int((place[3] - place[1]) * DISC_AT[1])
    if not is_lime(shot.pixel(x, y)):
        return None

    def run(dx, dy):
        n = 0
        while is_lime(shot.pixel(x + (n + 1) * dx, y + (n + 1) * dy)):
            n += 1
        return n
    return run(1, 0) + run(-1, 0) + 1, run(0, 1) + run(0, -1) + 1


def bars_not_black(shot, area, place):
    """Samples of the area outside the picture (a band on each side that has one) that are not
    black."""
    left, top, right, bottom = area
    samples = []
    if place[0] - left >= 4:
        samples += [(left + (place[0] - left) // 2, top + (bottom - top) * f // 8) for f in (1, 4, 7)]
        samples += [(place[2] + (right - place[2]) // 2, top + (bottom - top) * f // 8) for f in (1, 4, 7)]
    if place[1] - top >= 4:
        samples += [(left + (right - left) * f // 8, top + (place[1] - top) // 2) for f in (1, 4, 7)]
        samples += [(left + (right - left) * f // 8, place[3] + (bottom - place[3]) // 2) for f in (1, 4, 7)]
    return [(x, y, shot.pixel(x, y)) for x, y in samples if not is_black(shot.pixel(x, y))]


def shows_disc(h, player, what, diameter, place_of=None, ratio=1.0):
    """Waits until the picture's place shows the disc with the given width (within the edge's
    blur) and height width / ratio, and the bars around the place are black."""
    seen = {}

    def shown():
        place = (place_of or player.video_place)()
        area = player.video_area() if place_of is None else None
        shot = h.screenshot()
        seen.update(place=place, disc=disc_size(shot, place),
                    bars=bars_not_black(shot, area, place)[:3] if area else [])
        size = seen["disc"]
        return (size and abs(size[0] - diameter) <= EDGE and abs(size[1] - diameter / ratio) <= EDGE
                and not seen["bars"])
    try:
        wait_until(f"the disc {diameter:.0f} px wide and {diameter / ratio:.0f} px high in {what}", shown)
    except AssertionError as error:
        raise AssertionError(f"{error}; seen {seen}") from None
    return seen["place"]


def plays(player, what):
    """Plays until the picture moves; the disc stays where it is in every frame."""
    player.click_button(IDM_PLAY)
    player.wait_playing(what)


def size_of(rect):
    return [rect[2] - rect[0], rect[3] - rect[1]]


def inside(rect, outer):
    return outer[0] <= rect[0] and outer[1] <= rect[1] and rect[2] <= outer[2] and rect[3] <= outer[3]


def work_area(h):
    return h.probe("screen")["work"]


def usable_window(h, player, what):
    """The window inside the work area, with the toolbar's buttons, labels and slider inside its
    client area and at least a row of video below; the File menu opens from the menu bar."""
    info, controls = player.info(), player.controls()
    client = info["client"]
    h.expect(f"{what}: window inside the work area {work_area(h)}: {info['rect']}", inside(info["rect"], work_area(h)),
             True)
    buttons = player.probe("toolbar", controls["toolbar"]["hwnd"])["buttons"]
    for name, rect in [("slider", controls["seekbar"]["rect"]), ("last button", buttons[-1]["rect"])] + [
            (label, controls[label]["rect"]) for label in ("title_label", "time_label", "length_label")]:
        h.expect(f"{what}: {name} {rect} inside the client area {client}", inside(rect, client), True)
    h.expect(f"{what}: rows of video below the toolbar", client[3] - controls["toolbar"]["rect"][3] >= 1, True)
    player.open_menu(MENUS_AFTER_FILE[:1])
    h.xdotool("key", "Escape", "Escape")
    wait_until("the menus closed", lambda: not [w for w in player.top_level_windows("#32768") if w["visible"]])


# The button images' shapes span 10 of the 16 rows of their design grid; the screenshot button's
# ring spans 12.
SCREENSHOT_BUTTON = 40025


def red_rows(shot, rect):
    """The rows of a screen rectangle that hold red pixels, as a count from the first to the last."""
    rows = [y for y in range(rect[1], rect[3]) if any(screen.is_red(shot.pixel(x, y)) for x in range(rect[0], rect[2]))]
    return rows[-1] - rows[0] + 1 if rows else 0


def toolbar_images_at(h, player, size, what):
    """Every toolbar button inside the client area and larger than an image of the given side,
    showing its image drawn at that side: the red shape as many rows high as the design grid
    gives (within a row of sampling)."""
    client = player.info()["client"]
    buttons = player.probe("toolbar", player.controls()["toolbar"]["hwnd"])["buttons"]
    shot = h.screenshot()
    heights = {}
    for button in buttons:
        rect = button["rect"]
        h.expect(f"{what}: button {button['id']} {rect} inside the client area {client}", inside(rect, client), True)
        h.expect(f"{what}: button {button['id']} {size_of(rect)} larger than its {size} px image",
                 all(side > size for side in size_of(rect)), True)
        heights[button["id"]] = red_rows(shot, rect)
    wanted = {b["id"]: (12 if b["id"] == SCREENSHOT_BUTTON else 10) * size / 16 for b in buttons}
    h.expect(f"{what}: rows of each button's image {heights} as drawn at {size} px {wanted}",
             all(abs(heights[i] - wanted[i]) <= 1 for i in wanted), True)


def slider_seeks(h, player, what):
    """Stopped at the start, a real click at the right end of the slider's channel seeks on."""
    player.click_button(IDM_STOP)
    wait_until(f"{what} stopped at its start", lambda: player.position() == 0)
    channel = player.seekbar()["channel"]
    middle = (channel[1] + channel[3]) // 2
    h.click([channel[2] - 5, middle, channel[2] - 3, middle])
    wait_until(f"the slider's click seeking in {what}", lambda: player.position() >= 1.5)


def true_size_at_open(h, player):
    player.open_media(h.media("size/marker.avi"))
    area, place = player.video_area(), player.video_place()
    h.expect("video window below the toolbar", player.controls()["video"]["rect"], area)
    h.expect("video area's height", area[3] - area[1], 240)
    h.expect("picture's size", size_of(place), [320, 240])
    plays(player, "the picture at its own size")
    shows_disc(h, player, "the picture at its own size", 48)
    usable_window(h, player, "320x240")
    toolbar_images_at(h, player, 16, "320x240")


def wide_clip_in_a_square_and_on_the_screen(h, player):
    player.open_media(h.media("size/wide.avi"))
    h.expect("16:9 picture's size at open", size_of(player.video_place()), [384, 216])
    info = player.info()
    frame = [size_of(info["rect"])[i] - size_of(info["client"])[i] for i in (0, 1)]
    side = size_of(info["client"])[0]
    toolbar = size_of(player.controls()["toolbar"]["rect"])[1]
    player.probe("place", player.hwnd, 0, 0, side + frame[0], side + toolbar + frame[1])
    wait_until("a square video area", lambda: (lambda a: a[2] - a[0] == a[3] - a[1])(player.video_area()))
    plays(player, "the square video area")
    place = shows_disc(h, player, "the square video area", 40 * side / 384)
    h.expect("16:9 picture in the square", size_of(place), [side, round(side * 9 / 16)])

    player.key("f")
    screen_size = h.probe("screen")
    whole = [0, 0, screen_size["width"], screen_size["height"]]
    wait_until("the video covering the screen", lambda: player.controls()["video"] is None and any(
        w["rect"] == whole and w["visible"] for w in player.top_level_windows()))
    full = screen.fitted(whole, 384, 216)
    h.expect("16:9 picture on the 4:3 screen", full, [0, 96, 1024, 672])

    def full_screen_bars():
        shot = h.screenshot()
        return not bars_not_black(shot, whole, full) and disc_size(shot, full)
    size = wait_until("the disc and black bars on the whole screen", full_screen_bars)
    h.expect(f"disc on the whole screen {size} round at 40 x 1024/384",
             all(abs(s - 40 * 1024 / 384) <= EDGE for s in size), True)
    h.xdotool("key", "f")
    wait_until("the video back below the toolbar", lambda: player.controls()["video"] is not None)
    player.click_button(IDM_PLAY)
    player.wait_playing("the square video area after full screen")


def odd_large_and_tiny_media(h, player):
    for name, moving, shape in (("odd.avi", True, (321, 241)), ("hd.mp4", True, (1280, 720)),
                                ("dot.png", False, (1, 1))):
        player.open_media(h.media(f"size/{name}"))
        usable_window(h, player, name)
        place, area = player.video_place(), player.video_area()
        width, height = size_of(place)
        h.expect(f"{name}: picture {width}x{height} at its shape {shape}",
                 abs(width * shape[1] - height * shape[0]) <= max(shape), True)
        h.expect(f"{name}: picture no larger than its own size", width <= shape[0] and height <= shape[1], True)
        if moving:
            h.expect(f"{name}: video area as high as the picture", area[3] - area[1], height)
            plays(player, f"{name}'s picture")
            slider_seeks(h, player, name)
            shows_disc(h, player, f"{name}'s picture", 48 if name == "odd.avi" else 144 * width / 1280)
    player.command(IDM_FILE_CLOSE)
    wait_until("the picture closed", lambda: not player.rot_names())
    usable_window(h, player, "after Close")


def window_limits(h, player):
    rect = player.info()["rect"]
    player.probe("place", player.hwnd, rect[0], rect[1], 50, 20)
    small = player.info()
    usable_window(h, player, "sized to 50x20")
    h.expect("window sized to 50x20 keeps its controls' width", size_of(small["rect"])[0] > 50, True)
    work = work_area(h)
    player.probe("place", player.hwnd, work[0], work[1], 3000, 3000)
    h.expect("window sized to 3000x3000", size_of(player.info()["rect"]), size_of(work))


def stated_sample_aspect(h, player):
    """sar.mp4 stores 320x240 pixels that are each 4:3 wide: shown 16:9, its disc round, if the
    renderer's input states the aspect; at the stored shape, its disc 36 x 48, if it does not."""
    player.open_media(h.media("size/sar.mp4"))
    connection = player.filter("Video Renderer", "In")["pins"]["In"]["connection"]
    stated = connection.get("aspect_x", 0) > 0
    print(f"sar.mp4: the renderer's input type {connection.get('width')}x{connection.get('height')}, "
          f"aspect {connection.get('aspect_x', 'not stated')}:{connection.get('aspect_y', '')}")
    width, height = size_of(player.video_place())
    h.expect("sar.mp4: picture's size", [width, height], [427, 240] if stated else [320, 240])
    plays(player, "sar.mp4's picture")
    shows_disc(h, player, "sar.mp4's picture", 48 if stated else 36, ratio=1.0 if stated else 36 / 48)


if __name__ == "__main__":
    with Harness("graph_video_size") as h:
        player = h.start_player()
        true_size_at_open(h, player)
        wide_clip_in_a_square_and_on_the_screen(h, player)
        odd_large_and_tiny_media(h, player)
        window_limits(h, player)
        stated_sample_aspect(h, player)
        h.expect("diagnostics", player.debug_texts(), [])
