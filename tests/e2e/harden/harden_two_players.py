"""Two players side by side: once the first shows media (its caption is then the file's path,
so the single-instance rule does not find it), a second starts as an ordinary player. Each
builds a graph of its own with its own entry in the running object table, both play at the
same time, each window showing the frames of its own graph's position (two clips whose bars
grow at different speeds), and each closes its own without touching the other's: the second
plays on, graph and picture, after the first has closed."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from marvolet_e2e import (IDM_EXIT, IDM_FILE_CLOSE, IDM_PLAY, STATE_RUNNING, TITLE, UNITS_PER_SECOND,  # noqa: E402
                          Harness, wait_until)


def playing(player, beyond_seconds):
    state = player.graph_state()
    return state["state"] == STATE_RUNNING and state["position"] >= beyond_seconds * UNITS_PER_SECOND


def main():
    with Harness("harden_two_players") as h:
        clip = h.media("clip.avi")
        first = h.start_player()
        first.open_media(clip)
        h.expect("first player's caption", first.info()["text"], clip)

        second = h.start_player()
        h.expect("a second process", second.pid != first.pid, True)
        second.open_media(h.media("long.avi"))
        # One above the other (each is as wide as its toolbar's controls), so that each one's
        # picture can be seen whole.
        rect = first.info()["rect"]
        width, height = rect[2] - rect[0], rect[3] - rect[1]
        h.probe("place", first.hwnd, 0, 0, width, height)
        h.probe("place", second.hwnd, 0, height + 10, width, height)

        names = [first.graph(), second.graph()]
        h.expect("two graphs in the running object table, one per player", len(set(names)), 2)
        for player in (first, second):
            player.command(IDM_PLAY)
        for player, name in ((first, "first"), (second, "second")):
            wait_until(f"the {name} player's graph playing", lambda p=player: playing(p, 1))
            player.wait_playing(f"the {name} player's video area")
        # Both clocks run, each from its own graph.
        wait_until("both graphs past 2 s", lambda: playing(first, 2) and playing(second, 2))

        first.command(IDM_FILE_CLOSE)
        wait_until("the first player's graph gone", lambda: not first.rot_names())
        h.expect("the second player's graph still there", second.rot_names(), [names[1]])
        closed_at = second.position()
        wait_until("the second player's graph moving on after the first closed",
                   lambda: playing(second, closed_at + 1))
        second.wait_playing("the second player's video area after the first closed")
        h.expect("first caption after Close", first.info()["text"], TITLE)

        for player in (first, second):
            player.command(IDM_EXIT)
            h.expect("exit code", player.wait_exit(), 0)
        h.expect("no graph of either player left", h.probe("rot")["names"], [])


if __name__ == "__main__":
    main()
