"""Commands given while a URL's render waits on a server that sent its first 64 KiB and went
quiet: Close (from the menu), Exit (from the menu, Esc, the close box), Open and another URL
command each take effect within seconds instead of at the render's bound. The open ends first
with its render message, and the command runs after it: the caption is the plain title again,
the player exits with 0, the open dialog shows, the second URL plays with a moving picture.
A failed open leaves no window of the player's but its main window, whether the render was
cancelled or the server refused the name."""

import os
import signal
import sys
import time
from pathlib import Path

here = Path(__file__).resolve().parent
sys.path.insert(0, str(here.parent / "support"))
sys.path.insert(0, str(here.parent / "url"))
sys.path.insert(0, str(here.parent.parent / "win" / "support"))
sys.path.insert(0, str(here))
from loopback_http import LoopbackServer  # noqa: E402
from marvolet_e2e import (IDM_FILE_OPEN, IDM_PLAY, OPEN_DIALOG_TITLE, SC_CLOSE, TITLE,  # noqa: E402
                          WM_SYSCOMMAND, Harness, ProbeError, seen_within, wait_until, wine_path)
from url_steps import type_url  # noqa: E402
from url_support import IDM_URL_OPEN, URL_COMBO, URL_DIALOG_TITLE, choose_ok  # noqa: E402

# What a loaded machine keeps; the aim (a second) is bench/url_cancel's.
EFFECT_BOUND = 5.0
CANCELLED = "URL Reader: the open was cancelled\n"
RENDER_MESSAGE = "in m_pGB->RenderFile(wFileName, NULL)\n"


def render_message(player):
    return next((t for t in player.debug_texts() if t.startswith("FAILED(") and
                 t.endswith(RENDER_MESSAGE)), None)


def stray_windows(player, shown=None):
    """The player's visible top-level windows other than its main window (and the window the
    command showed)."""
    mine = {player.hwnd, shown["hwnd"] if isinstance(shown, dict) else None}
    return [w for w in player.top_level_windows() if w["visible"] and w["hwnd"] not in mine]


def waiting_on_the_stall(h, player, server, url):
    """The URL command with the stalled URL, up to the render waiting on the silent server."""
    type_url(h, player, url)
    wait_until("the server holding a connection silent", lambda: server.holds > 0, timeout=30)
    h.expect("caption while the render waits", player.info()["text"], url)
    h.expect("render message before the command", render_message(player), None)


# Each command: how it is given, and what shows that it took effect.
def close_from_menu(h, player):
    player.key("alt+f")
    wait_until("the File menu", lambda: [w for w in player.top_level_windows("#32768")
                                         if w["visible"]])
    h.xdotool("key", "c")


def exit_from_menu(h, player):
    player.key("alt+f")
    wait_until("the File menu", lambda: [w for w in player.top_level_windows("#32768")
                                         if w["visible"]])
    h.xdotool("key", "x")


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


def open_dialog(player):
    return next((w for w in player.top_level_windows("#32770")
                 if w["text"] == OPEN_DIALOG_TITLE and w["visible"]), None)


def url_dialog(player):
    return next((w for w in player.top_level_windows("#32770")
                 if w["text"] == URL_DIALOG_TITLE and w["visible"]), None)


COMMANDS = [
    # name, the command, what shows its effect
    ("Close from the menu", close_from_menu, plain_title),
    ("Exit from the menu", exit_from_menu, exited),
    ("Esc", escape, exited),
    ("the close box", close_box, exited),
    ("Open", open_command, open_dialog),
    ("another URL command", url_command, url_dialog),
]


def afterwards(h, player, name, effect, clip):
    """What each kind of command leaves, checked after its effect."""
    if effect is exited:
        h.expect(f"{name}: exit code", player.wait_exit(), 0)
    elif effect is open_dialog:
        h.cancel_dialog(open_dialog(player))
    elif effect is url_dialog:
        dialog = url_dialog(player)
        children = player.probe("children", dialog["hwnd"])["children"]
        combo = next(c for c in children if c["id"] == URL_COMBO)
        player.probe("settext", combo["hwnd"], clip)
        choose_ok(h, dialog, children)
        wait_until("the second URL's graph", player.rot_names)
        player.wait_playing("the video area of the second URL")
        h.expect(f"{name}: caption of the second URL", player.info()["text"], clip)


def cancels(h, server, stalled, clip, name, command, effect):
    """One command of the table; a row that fails is reported and its player ended, so that
    one run tells every command's outcome."""
    player = h.start_player()
    try:
        cancels_with(h, player, server, stalled, clip, name, command, effect)
    except (AssertionError, ProbeError) as error:
        h.expect(name, str(error), "no failure")
        os.killpg(player.process.pid, signal.SIGKILL)
        player.process.wait()


def cancels_with(h, player, server, stalled, clip, name, command, effect):
    waiting_on_the_stall(h, player, server, stalled)
    start = time.monotonic()
    command(h, player)
    shown = wait_until(f"the effect of {name}", lambda: effect(player), timeout=30)
    took = time.monotonic() - start
    print(f"{name} while the render waits: took effect in {took:.2f} s", flush=True)
    h.expect(f"{name}: took effect in {took:.2f} s, within {EFFECT_BOUND} s",
             took <= EFFECT_BOUND, True)
    # The open ended with its render message before the command ran.
    h.expect(f"{name}: the render's message when the command took effect",
             render_message(player) is not None, True)
    h.expect(f"{name}: the reader's waits cancelled", CANCELLED in player.debug_texts(), True)
    if not exited(player):
        h.expect(f"{name}: windows besides the main window", stray_windows(player, shown), [])
    afterwards(h, player, name, effect, clip)
    if not exited(player):
        h.probe("post", player.hwnd, WM_SYSCOMMAND, SC_CLOSE, 0)
        h.expect(f"{name}: exit code at the end", player.wait_exit(), 0)


def url_refused(h, player, server):
    type_url(h, player, server.base + "/nothing-here.avi")  # the command plays after it


def file_refused(h, player, server):
    player.command(IDM_FILE_OPEN)
    h.choose_file(player.wait_dialog(OPEN_DIALOG_TITLE), h.media("noise.avi"))
    wait_until("the render's message", lambda: render_message(player), timeout=30)
    player.command(IDM_PLAY)


FAILED_OPENS = [
    ("a URL the server refuses (404)", url_refused),
    ("a file of noise through Open, then Play", file_refused),
]


def no_stray_window_after(h, server, what, fail):
    """A failed open, then Play: only the main window shows."""
    player = h.start_player()
    fail(h, player, server)
    wait_until(f"the render's message after {what}", lambda: render_message(player), timeout=30)
    h.expect(f"windows besides the main window after {what}",
             seen_within(lambda: stray_windows(player), 2), None)
    h.probe("post", player.hwnd, WM_SYSCOMMAND, SC_CLOSE, 0)
    h.expect(f"exit code after {what}", player.wait_exit(), 0)


with Harness("url_cancel") as h, LoopbackServer(os.environ["MARVOLET_MEDIA_DIR"]) as server:
    os.environ["MARVOLET_WAV_OUTPUT_PATH"] = wine_path(h.work / "url.wav")
    clip = server.base + "/clip.avi"
    stalled = server.base + "/~stall=65536/clip.avi"
    for name, command, effect in COMMANDS:
        cancels(h, server, stalled, clip, name, command, effect)
    for what, fail in FAILED_OPENS:
        no_stray_window_after(h, server, what, fail)
