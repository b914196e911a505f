"""Screenshots of real playback: Print Screen (a real key through X), the toolbar button and the
Capture menu each write the next picture<n>.bmp into the pictures folder, which a reader in this
script finds to be a 320x240 24-bit bitmap of the clip's picture holding the frame of the graph's
position when it was taken (the clip's bar grows with its time): while it plays, in a pause, and
after a seek in the pause, never an earlier frame the grabber had. The notice shows its Korean
text and caption while the file is still held: no other process can open it until OK. A new run
writes past the files of the old one and leaves them as they were; with no media, or with the
folder gone, nothing is written, and the failed attempt uses up its number. A screenshot of
filtered playback holds the mirrored frame: the clip's bands differ within each half, so a plain
copy of the upper half fails."""

import hashlib
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from marvolet_e2e import (IDM_EXIT, IDM_FASTFORWARD, IDM_FILTER1, IDM_PAUSE,  # noqa: E402
                          IDM_PLAY, IDM_REWIND, IDOK, STATE_PAUSED, STATE_RUNNING,
                          UNITS_PER_SECOND, Harness, frame_slack, seen_within, wait_until,
                          wine_path)
from screen import band_mismatches, bar_fraction, mirrored as mirror_of  # noqa: E402
from capture_files import (CLIP_HEIGHT, CLIP_WIDTH, ERROR_SHARING_VIOLATION, IDM_TOOLBAR_SCREENSHOT,  # noqa: E402
                           NOTICE_TEXT, SHOT_BANDS, SHOT_CLIP, Bitmap, notices, wait_notice)

MENUS_BEFORE_CAPTURE = ("Control", "Volume", "Balance", "Capture")
# Screenshots while playing are taken this far into the clip: the first frame (time 0) lies
# beyond a frame's slack of it.
PLAYED_BEFORE = 2
# A seek in the pause goes this many seconds: the frame before it lies beyond the slack.
SEEK_SECONDS = 3


def clip_mismatches(shot, rect, mirrored=False):
    return band_mismatches(shot, rect, mirror_of(SHOT_BANDS) if mirrored else SHOT_BANDS)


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
    wait_until(f"the graph running past its first {PLAYED_BEFORE} s",
               lambda: (lambda s: s["state"] == STATE_RUNNING and (
                   s["position"] > PLAYED_BEFORE * UNITS_PER_SECOND))(player.graph_state()))


def screenshot_from_menu(h, player):
    """Capture > ScreenShot(&c) with real keys: to the Capture menu, then C."""
    player.open_menu(MENUS_BEFORE_CAPTURE)
    h.xdotool("key", "c")


def takes_picture(h, player, take, path, mirrored=False, close_with_escape=False):
    """Takes a screenshot with take() and checks the notice, the hold on the file while it
    shows, and the file itself, whose frame must be one of the graph's positions from just
    before take() to the notice; returns the file's bytes. The notice is closed with a real
    click on OK, or with a real Escape, whose release must not quit the player."""
    before = player.graph_state()
    take()
    box = wait_notice(player)
    after = player.graph_state()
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
    check_file(h, path.name, Bitmap(data), len(data), mirrored, before, after)
    return data


def drawn(shot, rect):
    """Dark text on a light ground within rect: the window has been painted."""
    left, top, right, bottom = rect
    values = [sum(shot.pixel(x, y)) for y in range(top, bottom, 2) for x in range(left, right, 2)]
    return any(v < 240 for v in values) and sum(v > 600 for v in values) > len(values) // 2


def check_file(h, name, bmp, length, mirrored, before, after):
    h.expect(f"{name}: headers", [bmp.type, bmp.file_size, bmp.offset, bmp.info_size],
             [b"BM", length, 54, 40])
    h.expect(f"{name}: 320x240, 24 bits, uncompressed, bottom-up",
             [bmp.width, bmp.height, bmp.planes, bmp.bit_count, bmp.compression, bmp.size_image],
             [CLIP_WIDTH, CLIP_HEIGHT, 1, 24, 0, CLIP_WIDTH * CLIP_HEIGHT * 3])
    if length == 54 + CLIP_WIDTH * CLIP_HEIGHT * 3:
        h.expect(f"{name}: the clip's picture{' mirrored' if mirrored else ''}",
                 clip_mismatches(bmp, [0, 0, CLIP_WIDTH, CLIP_HEIGHT], mirrored), [])
        h.expect(f"{name}: the frame of the graph's position", stray_frame(bmp, before, after),
                 None)


def stray_frame(bmp, before, after):
    """None when the time the bitmap's bar shows lies within the graph's positions before and
    after (graph states), give or take a frame's slack; else what was seen."""
    length = before["duration"] / UNITS_PER_SECOND
    shown = bar_fraction(bmp, [0, 0, bmp.width, abs(bmp.height)]) * length
    low, high = before["position"] / UNITS_PER_SECOND, after["position"] / UNITS_PER_SECOND
    slack = frame_slack(length)
    if low - slack <= shown <= high + slack:
        return None
    return (f"the frame of {shown:.2f} s, the graph from {low:.2f} to {high:.2f} s "
            f"(slack {slack:.2f} s)")


def in_the_pause(h, player, pictures, number):
    """Paused, Print Screen writes the frame the graph stands at; after a seek in the pause, the
    frame of the new position, not the one before it. The pictures get number and the next."""
    player.command(IDM_PAUSE)
    wait_until("the graph paused", lambda: player.graph_state()["state"] == STATE_PAUSED)
    player.wait_frames("the video area in the pause", mismatches=clip_mismatches)
    takes_picture(h, player, lambda: player.key("Print"), pictures / f"picture{number}.bmp")
    state = player.graph_state()
    at = state["position"]
    # Towards whichever end is farther, so that the whole seek fits in the clip.
    step = IDM_FASTFORWARD if at < state["duration"] / 2 else IDM_REWIND
    for _ in range(SEEK_SECONDS):
        player.command(step)
    wait_until(f"the graph {SEEK_SECONDS} s away in the pause",
               lambda: abs(player.graph_state()["position"] - at) >= (
                   SEEK_SECONDS - 0.5) * UNITS_PER_SECOND)
    player.wait_frames("the video area after the seek in the pause", mismatches=clip_mismatches)
    takes_picture(h, player, lambda: player.key("Print"), pictures / f"picture{number + 1}.bmp")
    player.command(IDM_PLAY)
    wait_until("the graph running again", lambda: player.graph_state()["state"] == STATE_RUNNING)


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
    clip = h.media(SHOT_CLIP)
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

    in_the_pause(h, player, pictures, 6)

    # Filtered playback: the grabber holds the frame the mirror filter made.
    playing(player, clip, IDM_FILTER1)
    takes_picture(h, player, lambda: player.key("Print"), pictures / "picture8.bmp", mirrored=True)
    h.expect("the first run's files at the end", {name: digest(pictures / name) for name in kept}, kept)
    h.expect("diagnostics of the second run", player.debug_texts(), [])
    exits(player)
