"""Seeking with the slider while long.avi plays: the thumb dragged with the mouse, then moved
with a key, then dragged fast back and forth; each time the next tick shows the new position,
the graph plays from there (one second after the slider's second), and the video area shows
the frames of that time (the clip's bar grows with its time). Through the fast drag the
player keeps answering."""

import os
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from marvolet_e2e import IDM_PLAY, Harness, clock_text  # noqa: E402

SECONDS = 75
WIDE = 700
# A seek shows its frames within half a second.
SEEK_FRAME_BOUND = 5
# The fast drag: this many pointer moves, one every few milliseconds, over the whole channel.
FAST_MOVES = 400
FAST_MOVE_MS = 5
# How long the player may take to answer while the drag goes on: it answers between two
# slider notifications, each of which seeks the graph.
ANSWER_BOUND = 5


def check_seek(h, player, what, accept):
    player.wait_display(what, accept)
    # A renderer left showing the frame of the moment of the seek fails here.
    player.wait_frames(f"the video area after {what}", timeout=SEEK_FRAME_BOUND)


def thumb_place(player, second):
    bar = player.seekbar()
    thumb, channel = bar["thumb"], bar["channel"]
    x = channel[0] + (channel[2] - channel[0]) * second // SECONDS
    return (thumb[0] + thumb[2]) // 2, (thumb[1] + thumb[3]) // 2, x


def drag_thumb(h, player, second):
    start, y, x = thumb_place(player, second)
    h.move_to(start, y)
    h.xdotool("mousedown", "1")
    for step in (1, 2, 3):
        h.move_to(start + (x - start) * step // 3, y)
    h.xdotool("mouseup", "1")


def fast_drag(h, player, last_second):
    """Drags the thumb to and fro across the channel in hundreds of small quick moves, ending on
    last_second; meanwhile asks the player for its clock again and again. Returns the longest
    wait for an answer."""
    start, y, end = thumb_place(player, last_second)
    channel = player.seekbar()["channel"]
    left, right = channel[0] + 2, channel[2] - 2
    xs = [left + (right - left) * abs((i % 100) - 50) // 50 for i in range(FAST_MOVES)] + [end]
    moves = [word for x in xs for word in ("mousemove", str(x), str(y), "sleep", str(FAST_MOVE_MS / 1000))]
    h.move_to(start, y)
    h.xdotool("mousedown", "1")
    drag = subprocess.Popen(["xdotool", *moves], env=dict(os.environ, DISPLAY=h.display))
    longest = 0.0
    try:
        while drag.poll() is None:
            asked = time.monotonic()
            player.clock()
            longest = max(longest, time.monotonic() - asked)
    finally:
        drag.wait(60)
    h.xdotool("mouseup", "1")
    return longest


with Harness("graph_seek") as h:
    player = h.start_player()
    player.open_media(h.media("long.avi"))
    player.widen(WIDE)
    h.expect("video area after widening", player.controls()["video"]["rect"], player.video_area())
    player.command(IDM_PLAY)
    player.wait_clock(clock_text(1), timeout=10)
    player.wait_playing("the video area while playing")
    drag_thumb(h, player, 40)
    check_seek(h, player, "the drag", lambda slider: 35 <= slider <= 50)
    # The drag gave the slider the keyboard focus: Home moves it to the start.
    h.expect("focus on the slider", player.info()["focus"], player.controls()["seekbar"]["hwnd"])
    player.key("Home")
    check_seek(h, player, "Home", lambda slider: slider <= 5)
    longest = fast_drag(h, player, 60)
    h.expect(f"the player answering within {ANSWER_BOUND} s through the fast drag (longest {longest:.2f} s)",
             longest <= ANSWER_BOUND, True)
    # The graph ends where the drag let go, and plays on from there.
    check_seek(h, player, "the fast drag", lambda slider: 58 <= slider <= 63)
    player.wait_playing("the video area after the fast drag")
    h.expect("diagnostics", player.debug_texts(), [])
