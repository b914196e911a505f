"""Commands given while a URL's render waits on a server gone quiet (after the first 64 KiB,
before any reply, or, for an HLS presentation, before its segments' first replies): Close (from the menu), Exit (from the menu, Esc, the close box), Open and another URL
command each take effect within seconds instead of at the render's bound. The open ends first
with its render message, and the command runs after it: the caption is the plain title again,
the player exits with 0, the open dialog shows, the second URL plays with a moving picture.
A failed open leaves no window of the player's but its main window, whether the render was
cancelled or the server refused the name."""

import os
import shutil
import signal
import subprocess
import sys
from pathlib import Path

here = Path(__file__).resolve().parent
sys.path.insert(0, str(here.parent / "support"))
sys.path.insert(0, str(here.parent / "url"))
sys.path.insert(0, str(here.parent.parent / "win" / "support"))
sys.path.insert(0, str(here))
from loopback_http import LoopbackServer  # noqa: E402
from marvolet_e2e import (IDM_FILE_OPEN, IDM_PLAY, OPEN_DIALOG_TITLE, SC_CLOSE,  # noqa: E402
                          WM_SYSCOMMAND, Harness, ProbeError, seen_within, wait_until, wine_path)
from stalled_open import (COMMANDS, STALLS, exited, open_dialog, render_message,  # noqa: E402
                          time_to_effect, url_dialog, waiting_on_the_stall)
from url_steps import type_url  # noqa: E402
from url_support import URL_COMBO, choose_ok  # noqa: E402

# What a loaded machine keeps; the aim (a second) is bench/run cancel's.
EFFECT_BOUND = 5.0
CANCELLED = "URL Reader: the open was cancelled\n"


def stray_windows(player, shown=None):
    """The player's visible top-level windows other than its main window (and the window the
    command showed)."""
    mine = {player.hwnd, shown["hwnd"] if isinstance(shown, dict) else None}
    return [w for w in player.top_level_windows() if w["visible"] and w["hwnd"] not in mine]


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


def cancels(h, server, stall, clip, name, command, effect):
    """One row of the table; a row that fails is reported and its player ended, so that one
    run tells every command's outcome."""
    player = h.start_player()
    try:
        cancels_with(h, player, server, stall, clip, name, command, effect)
    except (AssertionError, ProbeError) as error:
        h.expect(name, str(error), "no failure")
        os.killpg(player.process.pid, signal.SIGKILL)
        player.process.wait()


def cancels_with(h, player, server, stall, clip, name, command, effect):
    where, path = stall
    url = f"{server.base}/{path}"
    name = f"{name} while the render waits on {where}"
    waiting_on_the_stall(h, player, server, url)
    h.expect(f"{name}: caption before", player.info()["text"], url)
    h.expect(f"{name}: render message before", render_message(player), None)
    took, shown = time_to_effect(player, name, command, effect, h)
    print(f"{name}: took effect in {took:.2f} s", flush=True)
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


def make_site(h, root):
    """clip.avi, and the same as a finished fMP4 HLS presentation under hls/."""
    (root / "hls").mkdir(parents=True)
    shutil.copy(h.media_dir / "clip.avi", root / "clip.avi")
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                    "-i", str(h.media_dir / "clip.avi"), "-c:v", "libx264", "-g", "25",
                    "-c:a", "libmp3lame", "-f", "hls", "-hls_time", "2", "-hls_segment_type", "fmp4",
                    "-hls_playlist_type", "vod", str(root / "hls" / "index.m3u8")], check=True)


with Harness("url_cancel") as h:
    make_site(h, h.work / "site")
    os.environ["MARVOLET_WAV_OUTPUT_PATH"] = wine_path(h.work / "url.wav")
    with LoopbackServer(str(h.work / "site")) as server:
        clip = server.base + "/clip.avi"
        for stall in STALLS:
            for name, command, effect in COMMANDS:
                cancels(h, server, stall, clip, name, command, effect)
        for what, fail in FAILED_OPENS:
            no_stray_window_after(h, server, what, fail)
