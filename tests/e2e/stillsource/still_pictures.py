"""Still pictures through the real dialog, in every format and as users name them: each open
shows its own picture (each format has colours of its own, and no open follows one of the same
format) at once in a window fitted to it, with a length of 0, and the picture stays through the
transport buttons, full screen and back, and another window covering it; Filter1 shows it
mirrored (bands differ within each half, so a plain copy of the upper half fails), an
animated GIF its first frame. Print Screen writes the picture shown into a bitmap, which the
picture-open command, closing the picture shown, opens and shows again; without media that
command leads to the dialog at once and shows the chosen picture."""

import shutil
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "capture"))
from marvolet_e2e import (DIALOG_CLASS, IDM_FASTFORWARD, IDM_FILE_CLOSE, IDM_FILTER1, IDM_NEXT,  # noqa: E402
                          IDM_PAUSE, IDM_PLAY, IDM_PREVIOUS, IDM_REWIND, IDM_STOP, IDOK, OPEN_DIALOG_TITLE,
                          STATE_PAUSED, STATE_RUNNING, Harness, wait_until, wine_path)
from pictures import (ALL_RED, HEIGHT, PICTURES, WIDTH, picture_copy, screen_covering_window,  # noqa: E402
                      wait_bands, wait_picture_of)
from screen import band_mismatches  # noqa: E402
from capture_files import IDM_CAPTURE_OPEN2, Bitmap, wait_notice  # noqa: E402

# Each format under the names users give it; the extension decides, in any case. No two of the
# same format follow each other, so a picture left from the open before shows.
NAMES = [("q.bmp", "quad.bmp"), ("Q.JPG", "quad.jpg"), ("q.tif", "quad.tif"), ("q.png", "quad.png"),
         ("q.jpeg", "quad.jpg"), ("q.GIF", "quad.gif"), ("q.Tiff", "quad.tif")]
SHOWN_LAST = NAMES[-1][1]
# Toolbar buttons and the state each leaves the graph in: Stop leaves it paused on the frame,
# the seeks keep the state they find.
TRANSPORT = [(IDM_PLAY, STATE_RUNNING), (IDM_PAUSE, STATE_PAUSED), (IDM_PLAY, STATE_RUNNING),
             (IDM_FASTFORWARD, STATE_RUNNING), (IDM_REWIND, STATE_RUNNING), (IDM_NEXT, STATE_RUNNING),
             (IDM_STOP, STATE_PAUSED), (IDM_PREVIOUS, STATE_PAUSED), (IDM_FASTFORWARD, STATE_PAUSED)]


def opens_each_format(h, player):
    for name, source in NAMES:
        path = wine_path(picture_copy(h, source, name))
        player.open_media(path)
        wait_picture_of(h, f"{name} at once", player.video_place(), source)
        place, area = player.video_place(), player.video_area()
        h.expect(f"{name}: picture's size and the video area's height",
                 [place[2] - place[0], place[3] - place[1], area[3] - area[1]], [WIDTH, HEIGHT, HEIGHT])
        h.expect(f"{name}: length label", player.labels()["length_label"], "0: 0: 0")
        state = player.graph_state()
        h.expect(f"{name}: graph cued", [state["state"], state["duration"]], [STATE_PAUSED, 0])


def stays_through_the_transport(h, player):
    for command, state in TRANSPORT:
        player.click_button(command)
        wait_until(f"the graph in state {state} after button {command}",
                   lambda: player.graph_state()["state"] == state)
        wait_picture_of(h, f"the video area after button {command}", player.video_place(),
                        SHOWN_LAST)


def stays_through_full_screen(h, player):
    place = player.video_place()
    for state in (STATE_PAUSED, STATE_RUNNING):
        player.command(IDM_PAUSE if state == STATE_PAUSED else IDM_PLAY)
        wait_until(f"the graph in state {state}", lambda: player.graph_state()["state"] == state)
        player.key("f")
        video = wait_until("the video covering the screen", lambda: screen_covering_window(h, player))
        h.mark_managed(video)
        wait_picture_of(h, f"the whole screen (state {state})", video["rect"], SHOWN_LAST)
        h.xdotool("key", "f")
        wait_until("the video back below the toolbar",
                   lambda: (player.controls()["video"] or {}).get("rect") == player.video_area())
        wait_picture_of(h, f"the video area after full screen (state {state})", place, SHOWN_LAST)


def stays_when_uncovered(h, player):
    if not shutil.which("xlogo"):
        raise AssertionError("xlogo (x11-apps) is needed to cover the player's window")
    left, top, right, bottom = place = player.video_place()
    cover = subprocess.Popen(["xlogo", "-display", h.display, "-geometry",
                              f"{right - left}x{bottom - top}+{left}+{top}"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_until("the other window over the picture",
                   lambda: band_mismatches(h.screenshot(), place, PICTURES[SHOWN_LAST]))
    finally:
        cover.kill()
        cover.wait()
    wait_picture_of(h, "the video area once uncovered", place, SHOWN_LAST)


def filter1_mirrors(h, player):
    # The routing plays the file right after Filter1.
    player.open_media(wine_path(picture_copy(h, "quad.png", "m.png")), IDM_FILTER1)
    wait_until("the filtered graph running", lambda: player.graph_state()["state"] == STATE_RUNNING)
    h.expect("Dynamic Filter in the graph", player.filter("Dynamic Filter")["found"], True)
    wait_picture_of(h, "the video area through Filter1", player.video_place(), "quad.png",
                    mirror=True)


def animation_shows_its_first_frame(h, player):
    player.open_media(wine_path(picture_copy(h, "anim.gif", "anim.gif")))
    wait_bands(h, "the video area with the animation", player.video_place(), ALL_RED)


def picture_open_shows(h, player, path, source):
    """Picture-open: whatever is open closes before the dialog shows; the file chosen, whose
    picture is MEDIA/still/source, shows."""
    player.command(IDM_CAPTURE_OPEN2)
    dialog = player.wait_dialog(OPEN_DIALOG_TITLE)
    h.expect(f"{path.name}: graphs while the dialog shows", player.rot_names(), [])
    h.choose_file(dialog, wine_path(path))
    wait_until(f"{path.name}: the chosen picture's graph", player.rot_names)
    wait_until(f"{path.name}: the chosen picture playing",
               lambda: player.graph_state()["state"] == STATE_RUNNING)
    wait_picture_of(h, f"the video area after picture-open of {path.name}", player.video_place(),
                    source)
    h.expect(f"{path.name}: no dialog left",
             [w for w in player.top_level_windows(DIALOG_CLASS) if w["visible"]], [])


def screenshot_is_the_picture(h, player):
    """Print Screen of a picture shown writes the picture; that file opens and shows again."""
    player.open_media(wine_path(picture_copy(h, "quad.png", "shot.png")))
    wait_picture_of(h, "the picture before the screenshot", player.video_place(), "quad.png")
    player.key("Print")
    box = wait_notice(player)
    children = player.probe("children", box["hwnd"])["children"]
    h.click_to_close(box, next(c for c in children if c["class"] == "Button" and c["id"] == IDOK))
    path = h.work / "pictures" / "picture1.bmp"
    bmp = Bitmap(path.read_bytes())
    h.expect("screenshot: 320x240, 24 bits", [bmp.width, bmp.height, bmp.bit_count], [WIDTH, HEIGHT, 24])
    if [bmp.width, bmp.height, bmp.bit_count] == [WIDTH, HEIGHT, 24]:
        h.expect("screenshot: the picture's pixels",
                 band_mismatches(bmp, [0, 0, WIDTH, HEIGHT], PICTURES["quad.png"]), [])
    picture_open_shows(h, player, path, "quad.png")


def picture_open_leads_to_the_dialog(h, player):
    player.command(IDM_FILE_CLOSE)
    wait_until("no graph", lambda: not player.rot_names())
    picture_open_shows(h, player, picture_copy(h, "quad.bmp", "chosen.bmp"), "quad.bmp")


with Harness("still_pictures") as h:
    player = h.start_player()
    opens_each_format(h, player)
    stays_through_the_transport(h, player)
    stays_through_full_screen(h, player)
    stays_when_uncovered(h, player)
    filter1_mirrors(h, player)
    animation_shows_its_first_frame(h, player)
    screenshot_is_the_picture(h, player)
    picture_open_leads_to_the_dialog(h, player)
    h.expect("diagnostics", player.debug_texts(), [])
