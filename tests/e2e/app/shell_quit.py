"""Each way of quitting ends the player with exit code 0: Esc (on release, not on press), the
File menu's Exit, and the close box; also while media plays, whose graph then goes with the
process. A file named on the command line opens nothing."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from marvolet_e2e import (IDM_PLAY, SC_CLOSE, STATE_RUNNING, TITLE, WM_CLOSE, WM_SYSCOMMAND,  # noqa: E402
                          Harness, seen_within, wait_until)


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


def close_box_while_playing(h, player):
    # The loop ends first; the graph is closed by the destructor, after the window has gone.
    player.open_media(h.media("clip.avi"))
    player.command(IDM_PLAY)
    wait_until("the clip playing", lambda: player.graph_state()["state"] == STATE_RUNNING)
    close_box(h, player)


def quits(h, quit_player):
    player = h.start_player()
    quit_player(h, player)
    name = quit_player.__name__
    h.expect(f"exit code after {name}", player.wait_exit(), 0)
    h.expect(f"window left after {name}", h.probe("list", TITLE)["windows"], [])


def command_line_opens_nothing(h):
    h.spawn("player-with-argument", [h.marvolet, h.media("clip.avi")])
    window = wait_until("the player's main window",
                        lambda: next((w for w in h.probe("list", TITLE)["windows"] if w["visible"]), None))
    pid_suffix = f" pid {window['pid']:08x}"
    graphs = seen_within(lambda: [n for n in h.probe("rot")["names"] if n.endswith(pid_suffix)], 2)
    h.expect("graph built for a command-line argument", graphs, None)
    h.expect("title with a command-line argument", h.probe("info", window["hwnd"])["text"], TITLE)
    h.probe("post", window["hwnd"], WM_CLOSE, 0, 0)
    h.probe("waitgone", window["hwnd"], 15000)


with Harness("shell_quit") as h:
    for quit_player in (escape_released, file_exit_through_the_menu, close_box, close_message,
                        close_box_while_playing):
        quits(h, quit_player)
    command_line_opens_nothing(h)
