"""Files that no filter renders (random bytes, a truncated clip, an empty file), chosen in the
real dialog: the render failure is reported, the player lives on with the path in its caption,
and Close, or the next Open, clears the half-built graph. Then clip.avi under a path of 259
characters, the most the file buffer holds, opens and plays; one character more and the dialog
refuses the name, leaving no graph."""

import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from marvolet_e2e import (DIALOG_CLASS, IDM_FILE_CLOSE, IDM_FILE_OPEN, IDM_PLAY, IDOK,  # noqa: E402
                          OPEN_DIALOG_TITLE, TITLE, Harness, clock_text, wait_until, wine_path)

RENDER_FAILED = re.compile(r"FAILED\(hr=0x8[0-9a-f]{7}\) in m_pGB->RenderFile\(wFileName, NULL\)\n")
MAX_PATH = 260

# Each bad file, and whether Close runs before the next file, or the next Open closes it.
CASES = [("noise.avi", True), ("truncated.avi", False), ("empty.avi", True)]


def render_failures(player):
    return [t for t in player.debug_texts() if RENDER_FAILED.fullmatch(t)]


def clip_at_length(h, length):
    """A link to clip.avi whose path, as the player sees it, is length characters long."""
    folder, name_length = h.work / "long", length - len(wine_path(h.work / "long")) - 1
    while name_length > 200:  # Linux takes names of at most 255 bytes
        folder, name_length = folder / ("d" * 150), name_length - 151
    folder.mkdir(parents=True, exist_ok=True)
    link = folder / ("c" * (name_length - len(".avi")) + ".avi")
    link.symlink_to(h.media_dir / "clip.avi")
    path = wine_path(folder) + "\\" + link.name
    assert len(path) == length, (len(path), path)
    return path


def bad_files(h, player):
    for count, (name, close) in enumerate(CASES, 1):
        path = h.media(name)
        player.command(IDM_FILE_OPEN)
        h.choose_file(player.wait_dialog(OPEN_DIALOG_TITLE), path)
        wait_until(f"the render failure of {name}", lambda: len(render_failures(player)) == count)
        h.expect(f"player running after {name}", player.process.poll(), None)
        h.expect(f"caption after {name}", player.info()["text"], path)
        h.expect(f"graph entry after {name}", player.rot_names(), [])
        if close:
            # Close puts the caption back only when there is a graph: it proves the graph kept.
            player.command(IDM_FILE_CLOSE)
            wait_until(f"the caption back after closing {name}", lambda: player.info()["text"] == TITLE)


def longest_path_plays(h, player):
    path = clip_at_length(h, MAX_PATH - 1)
    player.open_media(path)
    h.expect("caption of the longest path", player.info()["text"], path)
    h.expect("length label of the longest path", player.labels()["length_label"], clock_text(6))
    player.command(IDM_PLAY)
    player.wait_clock(clock_text(1), timeout=10)
    h.expect("title label of the longest path", player.labels()["title_label"], path.rsplit("\\", 1)[1])
    player.wait_playing("the video area")
    player.command(IDM_FILE_CLOSE)
    wait_until("the graph of the longest path gone", lambda: not player.rot_names())


def longer_path_refused(h, player):
    path = clip_at_length(h, MAX_PATH)
    player.command(IDM_FILE_OPEN)
    dialog = player.wait_dialog(OPEN_DIALOG_TITLE)
    children = h.probe("children", dialog["hwnd"])["children"]
    h.probe("settext", next(c for c in children if c["class"] == "Edit" and c["visible"])["hwnd"], path)
    h.click(next(c for c in children if c["id"] == IDOK and c["class"] == "Button")["rect"])
    # The dialog keeps the name to itself and says so in a notice of its own.
    notice = wait_until("the dialog's notice on the name", lambda: next(
        (w for w in player.top_level_windows(DIALOG_CLASS) if w["visible"] and w["owner"] == dialog["hwnd"]), None))
    notice_buttons = h.probe("children", notice["hwnd"])["children"]
    h.click_to_close(notice, next(c for c in notice_buttons if c["class"] == "Button"))
    h.expect("open dialog after the notice", h.probe("info", dialog["hwnd"])["visible"], True)
    h.cancel_dialog(dialog)
    h.expect("graph after the refused name", player.rot_names(), [])
    h.expect("caption after the refused name", player.info()["text"], TITLE)


with Harness("graph_bad_input") as h:
    player = h.start_player()
    bad_files(h, player)
    longest_path_plays(h, player)
    longer_path_refused(h, player)
    h.expect("player running at the end", player.process.poll(), None)
    h.expect("diagnostics other than the render failures",
             [t for t in player.debug_texts() if not RENDER_FAILED.fullmatch(t)], [])
