"""A player whose title is no longer "Marvolet" is not found, so a second start makes a second
player; a start while an idle player runs activates that one and exits."""

import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from marvolet_e2e import START_BOUND, SW_MINIMIZE, TITLE, Harness, wait_until  # noqa: E402


def player_pids(h):
    return sorted(w["pid"] for w in h.probe("list", TITLE)["windows"])


def renamed_player_is_not_found(h):
    busy = h.start_player()
    h.probe("settext", busy.hwnd, "Marvolet - busy")
    idle = h.start_player()
    h.expect("second player's title", idle.info()["text"], TITLE)
    h.expect("players running", player_pids(h), sorted([busy.pid, idle.pid]))
    return busy, idle


def start_activates_idle_player(h, busy, idle):
    h.probe("show", idle.hwnd, SW_MINIMIZE)
    wait_until("the idle player minimised", lambda: idle.info()["iconic"])
    # Another window in front, so that coming forward is the start's doing.
    busy.focus()
    third = h.launch_player()
    pids = set()
    deadline = time.monotonic() + START_BOUND
    while third.process.poll() is None and time.monotonic() < deadline:
        pids.update(player_pids(h))
    h.expect("exit code of the third start", third.wait_exit(), 0)
    h.expect("players seen while it ran", sorted(pids), sorted([busy.pid, idle.pid]))
    wait_until("the idle player restored and in front",
               lambda: (lambda i: not i["iconic"] and i["visible"] and i["foreground"])(idle.info()))


with Harness("shell_single_instance") as h:
    start_activates_idle_player(h, *renamed_player_is_not_found(h))
