"""Commands given to the real player while a URL's render waits on a server gone quiet, for
the cancel test and its benchmark: the stalls, the commands (how each is given, and what shows
that it took effect), and the timing of one command from its giving to its effect."""

import sys
import time
from pathlib import Path

here = Path(__file__).resolve().parent
sys.path.insert(0, str(here.parent / "support"))
sys.path.insert(0, str(here.parent / "url"))
sys.path.insert(0, str(here))
from marvolet_e2e import (IDM_FILE_OPEN, OPEN_DIALOG_TITLE, SC_CLOSE, TITLE,  # noqa: E402
                          WM_SYSCOMMAND, wait_until)
from url_steps import type_url  # noqa: E402
from url_support import IDM_URL_OPEN, URL_DIALOG_TITLE  # noqa: E402

RENDER_MESSAGE = "in m_pGB->RenderFile(wFileName, NULL)\n"
# Where the render waits: the server's path options and the name under them.
STALLS = [
    ("the splitter's reads after the first 64 KiB", "~stall=65536/clip.avi"),
    ("the reader's wait for the first reply", "~headstall/clip.avi"),
    ("an HLS presentation's segments, whose first replies never come",
     "~stallname=.m4s/hls/index.m3u8"),
]


def render_message(player):
    """The open's render message (its failure) once the debugger output has it."""
    return next((t for t in player.debug_texts() if t.startswith("FAILED(") and
                 t.endswith(RENDER_MESSAGE)), None)


def waiting_on_the_stall(h, player, server, url):
    """The URL command with the stalled URL, up to the render waiting on the silent server."""
    wait_until("no connection held from before", lambda: server.holds == 0, timeout=30)
    type_url(h, player, url)
    wait_until("the server holding a connection silent", lambda: server.holds > 0, timeout=30)


def _file_menu(h, player, key):
    player.key("alt+f")
    wait_until("the File menu", lambda: [w for w in player.top_level_windows("#32768")
                                         if w["visible"]])
    h.xdotool("key", key)


def close_from_menu(h, player):
    _file_menu(h, player, "c")


def exit_from_menu(h, player):
    _file_menu(h, player, "x")


def escape(h, player):
    player.key("Escape")


def close_box(h, player):
    h.probe("post", player.hwnd, WM_SYSCOMMAND, SC_CLOSE, 0)


def open_command(h, player):
    player.command(IDM_FILE_OPEN)


def url_command(h, player):
    player.command(IDM_URL_OPEN)


def plain_title(player):
    return player.info()["text"] == TITLE and not player.rot_names()


def exited(player):
    return player.process.poll() is not None


def _dialog(player, title):
    return next((w for w in player.top_level_windows("#32770")
                 if w["text"] == title and w["visible"]), None)


def open_dialog(player):
    return _dialog(player, OPEN_DIALOG_TITLE)


def url_dialog(player):
    return _dialog(player, URL_DIALOG_TITLE)


COMMANDS = [
    # name, how it is given, what shows its effect
    ("Close from the menu", close_from_menu, plain_title),
    ("Exit from the menu", exit_from_menu, exited),
    ("Esc", escape, exited),
    ("the close box", close_box, exited),
    ("Open", open_command, open_dialog),
    ("another URL command", url_command, url_dialog),
]


def time_to_effect(player, name, command, effect, h, bound=30, interval=0.05):
    """Gives the command and waits for its effect, looking every interval seconds; returns the
    seconds it took and what the effect showed (the dialog, for those that show one)."""
    start = time.monotonic()
    command(h, player)
    shown = wait_until(f"the effect of {name}", lambda: effect(player), timeout=bound,
                       interval=interval)
    return time.monotonic() - start, shown
