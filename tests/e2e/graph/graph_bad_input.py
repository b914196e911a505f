"""Files that no filter renders (random bytes, a truncated clip, an empty file), chosen in the
real dialog: the render failure is reported, the player lives on with the path in its caption,
and Close, or the next Open, clears the half-built graph; clip.avi then opens and plays."""

import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from marvolet_e2e import (IDM_FILE_CLOSE, IDM_FILE_OPEN, IDM_PLAY, OPEN_DIALOG_TITLE, TITLE,  # noqa: E402
                          Harness, clock_text, wait_until)

RENDER_FAILED = re.compile(r"FAILED\(hr=0x8[0-9a-f]{7}\) in m_pGB->RenderFile\(wFileName, NULL\)\n")

# Each bad file, and whether Close runs before the next file, or the next Open closes it.
CASES = [("noise.avi", True), ("truncated.avi", False), ("empty.avi", True)]


def render_failures(player):
    return [t for t in player.debug_texts() if RENDER_FAILED.fullmatch(t)]


with Harness("graph_bad_input") as h:
    player = h.start_player()
    for count, (name, close) in enumerate(CASES, 1):
        path = h.media(name)
        player.command(IDM_FILE_OPEN)
        h.choose_file(player.wait_dialog(OPEN_DIALOG_TITLE), path)
        wait_until(f"the render failure of {name}", lambda: len(render_failures(player)) == count)
        h.expect(f"player running after {name}", player.process.poll(), None)
        h.expect(f"caption after {name}", player.info()["text"], path)
        h.expect(f"graph entry after {name}", player.rot_names(), [])
        if close:
            player.command(IDM_FILE_CLOSE)
            wait_until(f"the caption back after closing {name}", lambda: player.info()["text"] == TITLE)
    player.open_media(h.media("clip.avi"))
    h.expect("length label of clip.avi", player.labels()["length_label"], clock_text(6))
    player.command(IDM_PLAY)
    player.wait_clock(clock_text(1), timeout=10)
    h.wait_picture("the video area", player.video_place)
    h.expect("diagnostics other than the render failures",
             [t for t in player.debug_texts() if not RENDER_FAILED.fullmatch(t)], [])
