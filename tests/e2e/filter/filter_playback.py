"""Filter > Filter1 through the real menu and dialog: the file plays at once through the mirror
filter, which a graph inspection tool in this process finds through the running object table
as "Dynamic Filter" with its pins "In" and "Out" connected on the video path and an RGB input;
the video area shows the upper half of the picture above an upside-down copy of it, where an
ordinary Open shows the picture as it is. Open and Filter1 each start in the pictures folder on
their own first use only."""

import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from marvolet_e2e import (DIALOG_CLASS, IDM_EXIT, IDM_FILE_CLOSE, IDM_FILE_OPEN, IDM_FILTER1,  # noqa: E402
                          IDM_PLAY, MEDIATYPE_VIDEO, OPEN_CANCELLED, OPEN_DIALOG_TITLE, RGB_SUBTYPES,
                          STATE_RUNNING, Harness, wait_until, wine_path)

GUID_NULL = "{00000000-0000-0000-0000-000000000000}"
WIDTH, HEIGHT, SECONDS = 320, 240, 8
# The clip's picture from top to bottom: a red quarter, a green quarter, a blue half. Its upper
# half is not uniform, so a reflection of it cannot be told from any one colour.
BANDS = (("red", 0.25), ("lime", 0.25), ("blue", 0.5))
# Rows (fractions of the video area, away from band edges) in the upper half and what each
# shows as it is; the mirror shows the same colour at 1 - row.
UPPER = ((0.06, "red"), (0.18, "red"), (0.31, "green"), (0.43, "green"))
COLUMNS = (0.15, 0.5, 0.85)
MENUS_AFTER_FILE = ("Control", "Volume", "Balance", "Capture", "URL", "Filter")


def make_clip(path):
    inputs = ";".join(f"color=c={c}:s={WIDTH}x{int(HEIGHT * share)}:d={SECONDS}:r=25[b{i}]"
                      for i, (c, share) in enumerate(BANDS))
    stack = "".join(f"[b{i}]" for i in range(len(BANDS))) + f"vstack=inputs={len(BANDS)}"
    # MJPEG: 32-bit Wine cannot render raw RGB AVI.
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-filter_complex", f"{inputs};{stack}",
                    "-c:v", "mjpeg", "-q:v", "2", "-pix_fmt", "yuvj420p", str(path)], check=True, timeout=60)


def colour(rgb):
    r, g, b = rgb
    for name, (main, others) in {"red": (r, (g, b)), "green": (g, (r, b)), "blue": (b, (r, g))}.items():
        if main >= 150 and max(others) <= 100:
            return name
    return f"{rgb}"


def rows_seen(h, rect):
    """For each sample row of the area, the colours of its sample columns (one if they agree)."""
    shot = h.screenshot()
    left, top, right, bottom = rect
    seen = {}
    for fy in [fy for fy, _ in UPPER] + [1 - fy for fy, _ in UPPER]:
        y = top + int((bottom - top) * fy)
        colours = {colour(shot.pixel(left + int((right - left) * fx), y)) for fx in COLUMNS}
        seen[round(fy, 2)] = colours.pop() if len(colours) == 1 else sorted(colours)
    return seen


def expected_rows(mirrored):
    rows = {round(fy, 2): name for fy, name in UPPER}
    for fy, name in UPPER:
        rows[round(1 - fy, 2)] = name if mirrored else "blue"
    return rows


def wait_rows(h, player, what, mirrored):
    expected = expected_rows(mirrored)
    last = {}

    def shows():
        last.update(rows_seen(h, player.video_place()))
        return last == expected
    try:
        wait_until(what, shows)
    except AssertionError as error:
        raise AssertionError(f"{error}; rows seen {last}, expected {expected}") from None


def same_folder(a, b):
    return a.rstrip("\\").lower() == b.rstrip("\\").lower()


def filter1_from_menu(h, player, path):
    """Filter > Filter1 with real keys: Alt+F opens the File menu, Right moves menu by menu to
    the last one (Filter), Enter picks its only item. Returns the dialog's starting folder."""
    player.open_menu(MENUS_AFTER_FILE)
    h.xdotool("key", "Return")
    dialog = player.wait_dialog(OPEN_DIALOG_TITLE)
    folder = player.dialog_folder(dialog)
    h.choose_file(dialog, path)
    wait_until(f"the graph of {path} in the running object table", player.rot_names)
    return folder


def check_filter_seen_from_outside(h, player):
    mirror = player.filter("Dynamic Filter", "In", "Out")
    h.expect("Dynamic Filter found by name", mirror["found"], True)
    if not mirror["found"]:
        return
    h.expect("its class id", mirror["clsid"], GUID_NULL)
    pins = mirror["pins"]
    for name, direction in (("In", "in"), ("Out", "out")):
        h.expect(f"pin {name} found", pins[name]["found"], True)
        h.expect(f"pin {name} direction", pins[name].get("direction"), direction)
        h.expect(f"pin {name} named so", pins[name].get("pin_name"), name)
        h.expect(f"pin {name} connected", pins[name].get("connection", {}).get("connected"), True)
    into = pins["In"].get("connection", {})
    h.expect("input major type", into.get("major"), MEDIATYPE_VIDEO)
    h.expect("input on an RGB type", RGB_SUBTYPES.get(into.get("subtype")) is not None, True)
    # On the video path: the output feeds the grabber or the renderer, and the renderer draws.
    out_peer = pins["Out"].get("connection", {}).get("peer_filter")
    h.expect("output's peer on the video path", out_peer in ("SampleGrabber", "Video Renderer"), True)
    renderer = player.filter("Video Renderer", "In")
    h.expect("renderer's input connected", renderer["pins"]["In"].get("connection", {}).get("connected"), True)


def plays_filtered(h, player):
    wait_until("the filtered graph running", lambda: player.graph_state()["state"] == STATE_RUNNING)
    check_filter_seen_from_outside(h, player)
    wait_rows(h, player, "the upper half above its upside-down copy in the video area", mirrored=True)


def exits(player):
    player.command(IDM_EXIT)
    player.wait_exit()


with Harness("filter_playback") as h:
    clip_path = h.work / "bands.avi"
    make_clip(clip_path)
    clip = wine_path(clip_path)
    pictures, clips = wine_path(h.work / "pictures"), wine_path(h.work)

    # Open spends its own first use only: Filter1's first dialog starts in the pictures folder.
    player = h.start_player()
    player.command(IDM_FILE_OPEN)
    dialog = player.wait_dialog(OPEN_DIALOG_TITLE)
    h.expect("Open's first folder", same_folder(player.dialog_folder(dialog), pictures), True)
    h.cancel_dialog(dialog)
    h.expect("Filter1's first folder after an Open",
             same_folder(filter1_from_menu(h, player, clip), pictures), True)
    plays_filtered(h, player)

    # Without the filter the same clip shows its picture as it is. Later dialogs get no folder
    # of ours and start where the chosen file is.
    h.expect("Open's second folder", same_folder(player.open_media(clip, IDM_FILE_OPEN), clips), True)
    player.command(IDM_PLAY)
    wait_rows(h, player, "the clip's plain picture in the video area", mirrored=False)
    h.expect("Filter1's second folder", same_folder(player.open_media(clip, IDM_FILTER1), clips), True)
    plays_filtered(h, player)

    player.command(IDM_FILE_CLOSE)
    wait_until("the graph gone from the running object table", lambda: not player.rot_names())
    h.expect("diagnostics", player.debug_texts(), [])
    exits(player)

    # And the other way round: a cancelled Filter1 leaves no graph, so Play asks with Open's
    # dialog, whose first use is still to come.
    player = h.start_player()
    player.command(IDM_FILTER1)
    dialog = player.wait_dialog(OPEN_DIALOG_TITLE)
    h.expect("Filter1's first folder", same_folder(player.dialog_folder(dialog), pictures), True)
    h.cancel_dialog(dialog)
    dialog = wait_until("Open's dialog after the cancelled Filter1", lambda: next(
        (w for w in player.top_level_windows(DIALOG_CLASS)
         if w["text"] == OPEN_DIALOG_TITLE and w["visible"] and w["hwnd"] != dialog["hwnd"]), None))
    h.expect("Open's first folder after a Filter1", same_folder(player.dialog_folder(dialog), pictures), True)
    h.cancel_dialog(dialog)
    player.wait_debug(OPEN_CANCELLED)
    h.expect("diagnostics of the cancelled pair", player.debug_texts(), [OPEN_CANCELLED])
    h.expect("graphs after both cancels", player.rot_names(), [])
    exits(player)
