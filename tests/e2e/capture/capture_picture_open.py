"""Catures..Open..2 with media playing: the media closes and the ordinary "Open Media File..."
dialog follows; cancelling it leaves no media. Without media the dialog follows at once, and
the file chosen in it plays."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from marvolet_e2e import (IDM_PLAY, OPEN_CANCELLED, OPEN_DIALOG_TITLE, STATE_RUNNING, TITLE, Harness,  # noqa: E402
                          wait_until)
from capture_files import IDM_CAPTURE_OPEN2  # noqa: E402

with Harness("capture_picture_open") as h:
    player = h.start_player()
    clip = h.media("clip.avi")
    player.open_media(clip)
    player.command(IDM_PLAY)
    wait_until("the clip playing", lambda: player.graph_state()["state"] == STATE_RUNNING)

    player.command(IDM_CAPTURE_OPEN2)
    dialog = player.wait_dialog(OPEN_DIALOG_TITLE)
    h.expect("graphs while the dialog shows", player.rot_names(), [])
    h.cancel_dialog(dialog)
    player.wait_debug(OPEN_CANCELLED)
    h.expect("graphs after the cancel", player.rot_names(), [])
    h.expect("caption after the cancel", player.info()["text"], TITLE)
    h.expect("video window after the cancel", player.controls()["video"], None)

    # No media now: the dialog comes at once, and what is chosen plays.
    player.command(IDM_CAPTURE_OPEN2)
    h.choose_file(player.wait_dialog(OPEN_DIALOG_TITLE), clip)
    wait_until("the chosen clip playing", lambda: player.rot_names() and player.graph_state()["state"] == STATE_RUNNING)
    h.expect("caption while playing", player.info()["text"], clip)
    h.expect("diagnostics", player.debug_texts(), [OPEN_CANCELLED])
