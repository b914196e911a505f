"""Catures..Open.. shows picture1.bmp of the player's current folder in dialog 110: a screenshot of
the display shows the picture's part from (50, 50) at the client area's (50, 50), and shows it
again after another program's window has covered and uncovered it. Its buttons carry their
Korean texts; "previous" and "next" change nothing; the exit button, a real Escape and the close
box end it, and the player lives on. Without the file, or with a malformed one, it opens empty
and closes. After a file is chosen in the pictures folder, the browser looks there."""

import os
import shutil
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from marvolet_e2e import IDCANCEL, SC_CLOSE, WM_CLOSE, WM_SYSCOMMAND, Harness, seen_within, wait_until  # noqa: E402
from capture_files import IDM_CAPTURE_OPEN, colour_name, write_bitmap  # noqa: E402

IDC_CAPTURE_PREV, IDC_CAPTURE_NEXT = 1001, 1002
BUTTON_TEXTS = {IDCANCEL: "나가기", IDC_CAPTURE_PREV: "이전", IDC_CAPTURE_NEXT: "다음"}
WIDTH, HEIGHT = 320, 240
UNUSABLE = "LoadBitmapFile: picture1.bmp is not a usable bitmap: "


def picture(quadrants):
    """White above and left of (50, 50), where the browser shows nothing of the picture, so a
    copy from the picture's origin would show white; then four quadrants around (160, 120)."""
    def colour(x, y):
        if x < 50 or y < 50:
            return (255, 255, 255)
        return quadrants[(y >= 120) * 2 + (x >= 160)]
    return colour


RED, LIME, BLUE, YELLOW = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0)
known = picture((RED, LIME, BLUE, YELLOW))
other = picture((YELLOW, BLUE, LIME, RED))  # for a second folder's picture1.bmp


# Client points with what the picture's pixel at the same place is; (52, 52) would be white
# if the copy started at the picture's origin.
SAMPLES = [(52, 52), (100, 80), (300, 80), (100, 220), (300, 220), (319, 239)]


def shown_colours(h, dialog):
    client = dialog["client"]
    shot = h.screenshot()
    return [colour_name(shot.pixel(client[0] + x, client[1] + y)) for x, y in SAMPLES]


def expected_colours(picture):
    return [colour_name(picture(x, y)) for x, y in SAMPLES]


def open_browser(h, player):
    player.command(IDM_CAPTURE_OPEN)
    dialog = player.wait_dialog("Capture")
    h.mark_managed(dialog)
    return dialog


def wait_shows(h, dialog, picture, what):
    expected = expected_colours(picture)
    seen = []
    try:
        wait_until(what, lambda: seen.__setitem__(slice(None), shown_colours(h, dialog)) or seen == expected)
    except AssertionError as error:
        raise AssertionError(f"{error}; seen {seen}, expected {expected}") from None


def shows_nothing(h, dialog):
    """None of the samples shows a picture's colour while the dialog settles (the dialog's
    own face is a light grey, which passes for white)."""
    def picture_colours():
        return [c for c in shown_colours(h, dialog) if c in ("red", "lime", "blue", "yellow")]
    return seen_within(picture_colours, 1.0) is None


def buttons(player, dialog):
    return {c["id"]: c for c in player.probe("children", dialog["hwnd"])["children"] if c["class"] == "Button"}


def covered_and_uncovered(h, player, dialog, picture):
    """A window of another program over the dialog, then gone again."""
    notepad_process = h.spawn("notepad", ["notepad"])
    window = wait_until("Notepad's window", lambda: next(
        (w for w in player.probe("list", "Notepad")["windows"] if w["visible"]), None))
    h.mark_managed(window)
    rect = dialog["rect"]
    player.probe("place", window["hwnd"], rect[0] - 20, rect[1] - 20, rect[2] - rect[0] + 40, rect[3] - rect[1] + 40)
    player.probe("activate", window["hwnd"])
    wait_until("the dialog covered", lambda: not any(c == e for c, e in zip(
        shown_colours(h, dialog), expected_colours(picture))))
    player.probe("post", window["hwnd"], WM_CLOSE, 0, 0)
    notepad_process.wait(timeout=30)
    wait_shows(h, dialog, picture, "the picture again once uncovered")
    # Wine puts back what it kept of the uncovered window; a system without that repaints it.
    player.probe("redraw", dialog["hwnd"])
    wait_shows(h, dialog, picture, "the picture again once repainted")


def ends(h, player, dialog, how):
    """Ends the dialog with a real click on its exit button, a real Escape or its close box. The
    dialog takes Escape on its press; the release then goes to the main window, where a released
    Escape would quit the player if its press had been the main window's."""
    if how == "exit button":
        h.click_to_close(dialog, buttons(player, dialog)[IDCANCEL])
        return
    if how == "Escape":
        player.probe("activate", dialog["hwnd"])
        h.xdotool("key", "Escape")
    else:
        player.probe("post", dialog["hwnd"], WM_SYSCOMMAND, SC_CLOSE, 0)
    player.probe("waitgone", dialog["hwnd"], 15000, timeout=15)
    h.expect(f"the player after the {how}", seen_within(lambda: player.process.poll() is not None, 1.0), None)


def malformed_files(good):
    """Files broken in the ways a loader that trusts its input would read out of bounds."""

    def field(offset, value, data=good):
        changed = bytearray(data)
        changed[offset:offset + 4] = value.to_bytes(4, "little", signed=value < 0)
        return bytes(changed)
    return {
        "truncated": bytes(good[:len(good) // 2]),
        "bfOffBits past the end": field(10, len(good) + 1000),
        "a huge width": field(18, 0x10000000),
        "a negative width": field(18, -WIDTH),
        "a negative header size": field(14, -40),
        "a one-byte file": b"B",
    }


with Harness("capture_browser") as h:
    start = h.work / "start"
    start.mkdir()
    os.chdir(start)  # the player's current folder, where the browser looks
    write_bitmap(start / "picture1.bmp", WIDTH, HEIGHT, known)
    malformed = malformed_files((start / "picture1.bmp").read_bytes())

    player = h.start_player()
    dialog = open_browser(h, player)
    found = buttons(player, dialog)
    h.expect("button texts", {i: found[i]["text"] for i in BUTTON_TEXTS if i in found}, BUTTON_TEXTS)
    wait_shows(h, dialog, known, "the picture from (50, 50) at the client's (50, 50)")
    for control in (IDC_CAPTURE_PREV, IDC_CAPTURE_NEXT):
        h.click(found[control]["rect"])
    h.expect("still open after previous and next", player.probe("info", dialog["hwnd"])["visible"], True)
    wait_shows(h, dialog, known, "the same picture after previous and next")
    covered_and_uncovered(h, player, dialog, known)
    ends(h, player, dialog, "exit button")

    # Bad files: empty dialogs, each ended another way, and the player goes on.
    ways = ["Escape", "close box", "exit button"]
    for n, (what, data) in enumerate(malformed.items()):
        (start / "picture1.bmp").write_bytes(data)
        dialog = open_browser(h, player)
        h.expect(f"{what}: nothing shown", shows_nothing(h, dialog), True)
        ends(h, player, dialog, ways[n % len(ways)])
        h.expect(f"{what}: player running", player.process.poll(), None)
    (start / "picture1.bmp").unlink()
    dialog = open_browser(h, player)
    h.expect("no file: nothing shown", shows_nothing(h, dialog), True)
    ends(h, player, dialog, "Escape")
    unusable = [t for t in player.debug_texts() if t.startswith(UNUSABLE)]
    h.expect("a diagnostic for each bad file", len(unusable), len(malformed))
    h.expect("nothing else reported", [t for t in player.debug_texts() if not t.startswith(UNUSABLE)], [])

    # Once a file has been chosen in the pictures folder (where the first dialog starts), the
    # browser looks there.
    pictures = h.work / "pictures"
    shutil.copy(h.media_dir / "clip.avi", pictures / "clip.avi")
    write_bitmap(pictures / "picture1.bmp", WIDTH, HEIGHT, other)
    player.open_media("clip.avi")
    dialog = open_browser(h, player)
    wait_shows(h, dialog, other, "the picture of the chosen file's folder")
    ends(h, player, dialog, "close box")
