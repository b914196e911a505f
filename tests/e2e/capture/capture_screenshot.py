"""Screenshots of real playback: Print Screen (a real key through X), the toolbar button and the
Capture menu each write the next picture<n>.bmp into the pictures folder, which a reader in this
script finds to be a 320x240 24-bit bitmap of the clip's picture. The notice shows its Korean
text and caption while the file is still held: no other process can open it until OK. A new run
writes past the files of the old one and leaves them as they were; with no media, or with the
folder gone, nothing is written, and the failed attempt uses up its number. A screenshot of
filtered playback holds the mirrored frame."""

import hashlib
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from marvolet_e2e import (IDM_EXIT, IDM_FILTER1, IDM_PLAY, IDOK, STATE_RUNNING, UNITS_PER_SECOND,  # noqa: E402
                          Harness, seen_within, wait_until, wine_path)
from capture_files import (CLIP_HEIGHT, CLIP_WIDTH, ERROR_SHARING_VIOLATION, IDM_TOOLBAR_SCREENSHOT,  # noqa: E402
                           NOTICE_TEXT, Bitmap, make_quadrant_clip, notices, quadrant_mismatches, wait_notice)

MENUS_BEFORE_CAPTURE = ("Control", "Volume", "Balance", "Capture")


def playing(player, path, command=None):
    """Opens path (with Open, or command) and waits until its frames are flowing. The window
    goes to the screen's corner: without a window manager, Wine leaves a window that lies wholly
    inside another of the same program unpainted, and the notice shows in the screen's middle."""
    if command:
        player.open_media(path, command)
    else:
        player.open_media(path)
        player.command(IDM_PLAY)
    rect = player.info()["rect"]
    player.probe("place", player.hwnd, 0, 0, rect[2] - rect[0], rect[3] - rect[1])
    wait_until("the graph running past its first half second", lambda: (lambda s: s["state"] == STATE_RUNNING and (
        s["position"] > UNITS_PER_SECOND // 2))(player.graph_state()))


def screenshot_from_menu(h, player):
    """Capture > ScreenShot(&c) with real keys: to the Capture menu, then C."""
    player.open_menu(MENUS_BEFORE_CAPTURE)
    h.xdotool("key", "c")


def takes_picture(h, player, take, path, mirrored=False, close_with_escape=False):
    """Takes a screenshot with take() and checks the notice, the hold on the file while it
    shows, and the file itself; returns the file's bytes. The notice is closed with a real
    click on OK, or with a real Escape, whose release must not quit the player."""
    take()
    box = wait_notice(player)
    children = player.probe("children", box["hwnd"])["children"]
    texts = [c for c in children if c["class"].lower() == "static" and c["text"]]
    h.expect(f"{path.name}: notice text", [c["text"] for c in texts], [NOTICE_TEXT])
    if texts:
        wait_until(f"{path.name}: the notice's text drawn", lambda: drawn(h.screenshot(), texts[0]["rect"]))
    h.expect(f"{path.name}: written before the notice", path.exists() and path.stat().st_size,
             54 + CLIP_WIDTH * CLIP_HEIGHT * 3)
    held = player.probe("openfile", wine_path(path))
    h.expect(f"{path.name}: held while the notice shows", [held["opened"], held["last_error"]],
             [False, ERROR_SHARING_VIOLATION])
    if close_with_escape:
        h.mark_managed(box)
        player.probe("activate", box["hwnd"])
        h.xdotool("key", "Escape")
        player.probe("waitgone", box["hwnd"], 15000, timeout=15)
        h.expect(f"{path.name}: the player after Escape", seen_within(lambda: player.process.poll() is not None, 1.0),
                 None)
    else:
        h.click_to_close(box, next(c for c in children if c["class"] == "Button" and c["id"] == IDOK))
    h.expect(f"{path.name}: open to others after OK", player.probe("openfile", wine_path(path))["opened"], True)
    data = path.read_bytes()
    check_file(h, path.name, Bitmap(data), len(data), mirrored)
    return data


def drawn(shot, rect):
    """Dark text on a light ground within rect: the window has been painted."""
    left, top, right, bottom = rect
    values = [sum(shot.pixel(x, y)) for y in range(top, bottom, 2) for x in range(left, right, 2)]
    return any(v < 240 for v in values) and sum(v > 600 for v in values) > len(values) // 2


def check_file(h, name, bmp, length, mirrored):
    h.expect(f"{name}: headers", [bmp.type, bmp.file_size, bmp.offset, bmp.info_size],
             [b"BM", length, 54, 40])
    h.expect(f"{name}: 320x240, 24 bits, uncompressed, bottom-up",
             [bmp.width, bmp.height, bmp.planes, bmp.bit_count, bmp.compression, bmp.size_image],
             [CLIP_WIDTH, CLIP_HEIGHT, 1, 24, 0, CLIP_WIDTH * CLIP_HEIGHT * 3])
    if length == 54 + CLIP_WIDTH * CLIP_HEIGHT * 3:
        h.expect(f"{name}: the clip's picture{' mirrored' if mirrored else ''}",
                 quadrant_mismatches(bmp.pixel, CLIP_WIDTH, CLIP_HEIGHT, mirrored), [])


def nothing_taken(h, player, what, pictures):
    before = sorted(p.name for p in pictures.glob("*")) if pictures.exists() else None
    player.key("Print")
    h.expect(f"a notice {what}", seen_within(lambda: notices(player), 1.5), None)
    h.expect(f"files {what}", sorted(p.name for p in pictures.glob("*")) if pictures.exists() else None, before)


def exits(player):
    player.command(IDM_EXIT)
    player.wait_exit()


def digest(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


with Harness("capture_screenshot") as h:
    clip_path = h.work / "quadrants.avi"
    make_quadrant_clip(clip_path)
    clip = wine_path(clip_path)
    pictures = h.work / "pictures"

    player = h.start_player()
    nothing_taken(h, player, "with no media", pictures)
    playing(player, clip)
    takes_picture(h, player, lambda: player.key("Print"), pictures / "picture1.bmp")
    takes_picture(h, player, lambda: player.click_button(IDM_TOOLBAR_SCREENSHOT), pictures / "picture2.bmp",
                  close_with_escape=True)
    h.expect("diagnostics of the first run", player.debug_texts(), [])
    exits(player)

    # A new run numbers from 1 again but writes past what is there, touching none of it.
    kept = {name: digest(pictures / name) for name in ("picture1.bmp", "picture2.bmp")}
    player = h.start_player()
    nothing_taken(h, player, "with no media in a new run", pictures)
    playing(player, clip)
    takes_picture(h, player, lambda: screenshot_from_menu(h, player), pictures / "picture3.bmp")
    h.expect("the first run's files", {name: digest(pictures / name) for name in kept}, kept)

    # Without the folder the attempt fails at its file and uses up its number (4).
    away = h.work / "pictures.away"
    pictures.rename(away)
    nothing_taken(h, player, "with the folder gone", pictures)
    away.rename(pictures)
    takes_picture(h, player, lambda: player.key("Print"), pictures / "picture5.bmp")
    h.expect("files after the gap", sorted(p.name for p in pictures.glob("*")),
             ["picture1.bmp", "picture2.bmp", "picture3.bmp", "picture5.bmp"])

    # Filtered playback: the grabber holds the frame the mirror filter made.
    playing(player, clip, IDM_FILTER1)
    takes_picture(h, player, lambda: player.key("Print"), pictures / "picture6.bmp", mirrored=True)
    h.expect("the first run's files at the end", {name: digest(pictures / name) for name in kept}, kept)
    h.expect("diagnostics of the second run", player.debug_texts(), [])
    exits(player)
