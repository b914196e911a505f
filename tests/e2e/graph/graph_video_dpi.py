"""The player at 144 and 192 dpi (a private copy of the prefix whose LogPixels is set for each
run; the session's prefix keeps its own): the toolbar's buttons show their images drawn at 24
and 32 pixels, the labels hold their text in a font of the DPI, the menu bar keeps one row at the
width the window opens with, and after Open the area below the toolbar is the clip's 240 rows
with its picture at 320x240, the disc 48 px each way, playing; the window is then at least as
wide as the toolbar's controls where the work area allows; the menus still open."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from marvolet_e2e import IDM_PLAY, Harness, wait_until  # noqa: E402
from private_prefix import PrivatePrefix  # noqa: E402
from graph_video_size import inside, shows_disc, size_of, toolbar_images_at, work_area  # noqa: E402

# The DPIs, with the side of the button images the player must choose at each.
IMAGE_SIZES = {144: 24, 192: 32}


def above_client(player):
    """The caption, menu bar and border above the client area, in pixels."""
    info = player.info()
    return info["client"][1] - info["rect"][1]


def one_menu_row(h, player, what):
    """The menu bar as high as at the work area's whole width, where it has the most room: one
    row, as the menu fits in that width at these DPIs. The window is left that wide."""
    rect = player.info()["rect"]
    height = above_client(player)
    work = work_area(h)
    player.probe("place", player.hwnd, work[0], work[1], work[2] - work[0], rect[3] - rect[1])
    widest = wait_until("the window as wide as the work area",
                        lambda: size_of(player.info()["rect"])[0] == work[2] - work[0] and above_client(player))
    print(f"{what}: caption and menu bar {height} px high at {size_of(rect)[0]} px, {widest} px at the widest")
    h.expect(f"{what}: caption and menu bar (one menu row)", height, widest)


def is_ink(rgb):
    return max(rgb) <= 90


def ink_box(shot, rect):
    """The smallest rectangle holding the dark (text) pixels of a screen rectangle; None without."""
    points = [(x, y) for y in range(rect[1], rect[3]) for x in range(rect[0], rect[2]) if is_ink(shot.pixel(x, y))]
    if not points:
        return None
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return [min(xs), min(ys), max(xs) + 1, max(ys) + 1]


def labels_show_their_text(h, player, dpi, what):
    """Each label inside the toolbar's row, and its text on the screen inside the label with a
    clear row below it (text cut off by its label reaches the label's bottom row), its letters
    as tall as a font of the DPI makes them (Wine's message font: ascenders of 6 px at
    96 dpi, 9 at 144). The time label ends under the length label, so only
    the title's text is checked across."""
    controls = player.controls()
    toolbar = controls["toolbar"]["client"]
    texts = {name: player.text(controls[name]) for name in ("title_label", "time_label", "length_label")}
    seen = {}

    def shown():
        shot = h.screenshot()
        seen.update({name: ink_box(shot, controls[name]["rect"]) for name in texts})
        return all(seen.values())
    wait_until(f"the labels' texts {texts} {what}", shown)
    for name, box in seen.items():
        rect = controls[name]["rect"]
        h.expect(f"{what}: {name} {rect} inside the toolbar {toolbar}", inside(rect, toolbar), True)
        h.expect(f"{what}: {name}'s text {texts[name]!r} at {box} ends above the bottom of its label {rect}",
                 box[3] <= rect[3] - 1, True)
        h.expect(f"{what}: {name}'s letters {box[3] - box[1]} px high, at least {5 * dpi / 96} px",
                 box[3] - box[1] >= 5 * dpi / 96, True)
    title = seen["title_label"]
    h.expect(f"{what}: the title's text at {title} ends before the label's right edge {controls['title_label']['rect']}",
             title[2] <= controls["title_label"]["rect"][2] - 1, True)


def check_at(h, dpi):
    what = f"at {dpi} dpi"
    player = h.start_player()
    h.expect(f"{what}: the first window {player.info()['rect']} inside the work area {work_area(h)}",
             inside(player.info()["rect"], work_area(h)), True)
    toolbar_images_at(h, player, IMAGE_SIZES[dpi], f"{what}, the first window")
    one_menu_row(h, player, f"{what}, the first window")

    player.open_media(h.media("size/marker.avi"))
    area, place = player.video_area(), player.video_place()
    h.expect(f"{what}: video window below the toolbar", player.controls()["video"]["rect"], area)
    h.expect(f"{what}: video area's height", area[3] - area[1], 240)
    h.expect(f"{what}: video area at least the clip's width", area[2] - area[0] >= 320, True)
    h.expect(f"{what}: picture's size", size_of(place), [320, 240])
    toolbar_images_at(h, player, IMAGE_SIZES[dpi], f"{what}, fitted to the clip")

    # Wide enough for every control on the toolbar, unless the work area is narrower.
    info, controls = player.info(), player.controls()
    slider = controls["seekbar"]["rect"]
    client_width = size_of(info["client"])[0]
    wanted = slider[2] - info["client"][0]
    work_width = size_of(work_area(h))[0]
    print(f"{what}: controls {wanted} px wide, client {client_width} px, work area {work_width} px")
    if wanted + size_of(info["rect"])[0] - client_width <= work_width:
        h.expect(f"{what}: slider {slider} inside the client area {info['client']}",
                 inside(slider, info["client"]), True)
    else:
        h.expect(f"{what}: window as wide as the work area", size_of(info["rect"])[0], work_width)

    player.click_button(IDM_PLAY)
    player.wait_playing(f"the picture {what}")
    shows_disc(h, player, f"the picture {what}", 48)
    h.expect(f"{what}: title", player.text(player.controls()["title_label"]), "marker.avi")
    labels_show_their_text(h, player, dpi, f"{what}, playing")
    player.open_menu(("Control",))
    h.xdotool("key", "Escape", "Escape")
    wait_until("the menus closed", lambda: not [w for w in player.top_level_windows("#32768") if w["visible"]])
    one_menu_row(h, player, f"{what}, fitted to the clip")
    h.expect(f"{what}: diagnostics", player.debug_texts(), [])


failures = []
with PrivatePrefix(Path.cwd() / "graph_video_dpi.wine") as wine:
    for dpi in IMAGE_SIZES:
        # Read by each Wine process as it starts: the players of this run see it.
        wine.run("wine", "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                 "/d", str(dpi), "/f")
        # Each DPI is checked, whatever the other's outcome.
        try:
            with Harness(f"graph_video_dpi_{dpi}", wine_dir=wine.wine_dir) as h:
                check_at(h, dpi)
        except AssertionError as error:
            print(f"at {dpi} dpi: {error}", file=sys.stderr)
            failures.append(dpi)
if failures:
    raise SystemExit(f"failed at {failures} dpi")
