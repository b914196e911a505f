"""Full screen with the F key while long.avi plays: the video covers the screen in a borderless
topmost window with the cursor hidden; F brings it back below the toolbar with its styles and
the cursor; Esc quits from full screen with exit code 0."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from marvolet_e2e import IDM_PLAY, Harness, clock_text, wait_until  # noqa: E402

WS_BORDER_CAPTION_THICKFRAME = 0x00C00000 | 0x00040000
WS_EX_TOPMOST = 0x8


def cursor_showing(h, player):
    # The cursor's show count belongs to the input of the foreground thread.
    player.focus()
    return h.probe("cursor")["showing"]


def full_screen_window(h, player):
    screen = h.probe("screen")
    whole = [0, 0, screen["width"], screen["height"]]
    return next((w for w in player.top_level_windows() if w["visible"] and w["rect"] == whole), None)


def finished_full_screen(h, player):
    """The window covering the screen once the switch has run to its end: the size comes before
    the topmost place and the frame styles, so the window alone does not tell."""
    video = full_screen_window(h, player)
    done = (video and not video["style"] & WS_BORDER_CAPTION_THICKFRAME and video["exstyle"] & WS_EX_TOPMOST
            and not h.probe("cursor")["showing"])
    return video if done else None


def enters(h, player, key):
    key()
    video = wait_until("a borderless topmost window of the player covering the screen, the cursor hidden",
                       lambda: finished_full_screen(h, player))
    h.expect("video left the main window", player.controls()["video"], None)
    player.wait_playing("the whole screen", lambda: video["rect"])
    # A top-level window now, which leaving full screen hides: no window manager to wait for.
    h.mark_managed(video)
    return video


def windowed_again(player, windowed):
    """The video window once the way back has run to its end: in place below the toolbar with
    its styles of before, and the main window in the foreground (activated last)."""
    video = player.controls()["video"]
    done = (video and video["visible"] and video["rect"] == player.video_area()
            and [video["style"], video["exstyle"]] == [windowed["style"], windowed["exstyle"]]
            and player.info()["foreground"])
    return video if done else None


def leaves(h, player, windowed):
    # F reaches the full-screen video window, which hands its keys on to the main window.
    h.xdotool("key", "f")
    try:
        wait_until("the video back in the main window with its styles, the main window in the foreground",
                   lambda: windowed_again(player, windowed))
    except AssertionError as error:
        raise AssertionError(f"{error}; windowed before: {windowed}") from None
    h.expect("window covering the screen after leaving", full_screen_window(h, player), None)
    player.wait_playing("the video area after full screen")
    h.expect("cursor shown after leaving", cursor_showing(h, player), True)


with Harness("graph_fullscreen") as h:
    player = h.start_player()
    player.open_media(h.media("long.avi"))
    player.command(IDM_PLAY)
    player.wait_clock(clock_text(1), timeout=10)
    windowed = player.controls()["video"]
    h.expect("cursor shown before", cursor_showing(h, player), True)
    enters(h, player, lambda: player.key("f"))
    leaves(h, player, windowed)
    enters(h, player, lambda: player.key("f"))
    # A 64-bit player under Wine crashes at exit from full screen while another process still
    # holds its graph: the probe lets go of it first.
    h.probe("forget")
    h.xdotool("key", "Escape")
    h.expect("exit code after Esc in full screen", player.wait_exit(), 0)
