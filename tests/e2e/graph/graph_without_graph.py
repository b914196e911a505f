"""With no file open, each transport button asks for a file first; cancelling the dialog
reports the cancelled open and builds nothing. Open itself, cancelled, reports nothing."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from marvolet_e2e import (IDM_FASTFORWARD, IDM_FILE_OPEN, IDM_NEXT, IDM_PAUSE, IDM_PLAY, IDM_PREVIOUS,  # noqa: E402
                          IDM_REWIND, IDM_STOP, OPEN_CANCELLED, OPEN_DIALOG_TITLE, TITLE, Harness, wait_until)

TRANSPORT = {IDM_PLAY: "Play", IDM_PAUSE: "Pause", IDM_STOP: "Stop", IDM_REWIND: "Rewind",
             IDM_FASTFORWARD: "FastForward", IDM_PREVIOUS: "Previous", IDM_NEXT: "Next"}
EMPTY_LABELS = {"title_label": "", "time_label": "", "length_label": ""}


def cancel(h, player, ask):
    ask()
    h.cancel_dialog(player.wait_dialog(OPEN_DIALOG_TITLE))


def cancelled_from_the_toolbar(h, player, command, name, count):
    cancel(h, player, lambda: player.click_button(command))
    wait_until(f"the cancelled open reported after {name}",
               lambda: player.debug_texts().count(OPEN_CANCELLED) >= count)
    h.expect(f"graph after {name}", player.rot_names(), [])
    h.expect(f"caption after {name}", player.info()["text"], TITLE)
    h.expect(f"labels after {name}", player.labels(), EMPTY_LABELS)
    h.expect(f"video window after {name}", player.controls()["video"], None)


with Harness("graph_without_graph") as h:
    player = h.start_player()
    for count, (command, name) in enumerate(TRANSPORT.items(), 1):
        cancelled_from_the_toolbar(h, player, command, name, count)
    cancel(h, player, lambda: player.command(IDM_FILE_OPEN))
    # The player reports in order on its one thread: a text of the cancelled Open would come
    # before the report of the Play cancelled after it.
    cancelled_from_the_toolbar(h, player, IDM_PLAY, "Play after the cancelled Open", len(TRANSPORT) + 1)
    h.expect("diagnostics", player.debug_texts(), [OPEN_CANCELLED] * (len(TRANSPORT) + 1))
