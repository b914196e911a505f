"""Each way of quitting ends the player with exit code 0: Esc (on release, not on press), the
File menu's Exit, and the close box."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from marvolet_e2e import SC_CLOSE, WM_CLOSE, WM_SYSCOMMAND, Harness, seen_within, wait_until  # noqa: E402


def escape_released(h, player):
    player.focus()
    h.xdotool("keydown", "Escape")
    # The key acts on release: while it is held the player must stay.
    h.expect("exited while Esc is held", seen_within(lambda: player.process.poll() is not None, 1.5), None)
    h.xdotool("keyup", "Escape")


def file_exit_through_the_menu(h, player):
    player.key("alt+f")
    wait_until("the File menu", lambda: [w for w in player.top_level_windows("#32768") if w["visible"]])
    h.xdotool("key", "x")


def close_box(h, player):
    # What the caption's close button sends.
    h.probe("post", player.hwnd, WM_SYSCOMMAND, SC_CLOSE, 0)


def close_message(h, player):
    h.probe("post", player.hwnd, WM_CLOSE, 0, 0)


with Harness("shell_quit") as h:
    for quit_player in (escape_released, file_exit_through_the_menu, close_box, close_message):
        player = h.start_player()
        quit_player(h, player)
        h.expect(f"exit code after {quit_player.__name__}", player.wait_exit(), 0)
        h.expect(f"window left after {quit_player.__name__}", h.probe("list", "Marvolet")["windows"], [])
