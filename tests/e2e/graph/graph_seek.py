"""Seeking with the slider while long.avi plays: the thumb dragged with the mouse, then moved
with a key; each time the next tick shows the new position, and the graph plays from there
(one second after the slider's second)."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from marvolet_e2e import IDM_PLAY, UNITS_PER_SECOND, Harness, clock_text, wait_until  # noqa: E402

SECONDS = 75
WIDE = 700


def settled(player, accept):
    """The slider's position once the clock shows it again (the first tick after a seek), with
    the graph's position in seconds; None while the clock still shows something else."""
    before = player.seekbar()["pos"]
    clock = player.clock()
    position = player.graph_state()["position"] / UNITS_PER_SECOND
    after = player.seekbar()["pos"]
    if before != after or clock != clock_text(after) or not accept(after):
        return None
    return after, position


def check_seek(h, player, what, accept):
    slider, position = wait_until(f"the clock showing the slider after {what}", lambda: settled(player, accept))
    # The seek goes one second past the slider's second, and the graph plays on from there.
    h.expect(f"graph position {position:.2f} s after {what}, slider at {slider}", slider <= position <= slider + 2.5, True)


def drag_thumb(h, player, second):
    bar = player.seekbar()
    thumb, channel = bar["thumb"], bar["channel"]
    x = channel[0] + (channel[2] - channel[0]) * second // SECONDS
    y = (thumb[1] + thumb[3]) // 2
    h.move_to((thumb[0] + thumb[2]) // 2, y)
    h.xdotool("mousedown", "1")
    for step in (1, 2, 3):
        h.move_to((thumb[0] + thumb[2]) // 2 + (x - (thumb[0] + thumb[2]) // 2) * step // 3, y)
    h.xdotool("mouseup", "1")


def widen(h, player):
    """The window fits the 160-pixel video, which leaves the slider out of sight on the
    toolbar: widened, as a user would, until the slider shows; the video follows the size."""
    rect = player.info()["rect"]
    h.probe("place", player.hwnd, rect[0], rect[1], WIDE, rect[3] - rect[1])
    wait_until("the slider inside the widened window",
               lambda: player.controls()["seekbar"]["rect"][2] < player.info()["client"][2])
    h.expect("video area after widening", player.controls()["video"]["rect"], player.video_place())


with Harness("graph_seek") as h:
    player = h.start_player()
    player.open_media(h.media("long.avi"))
    widen(h, player)
    player.command(IDM_PLAY)
    player.wait_clock(clock_text(1), timeout=10)
    drag_thumb(h, player, 40)
    check_seek(h, player, "the drag", lambda slider: 35 <= slider <= 50)
    # The drag gave the slider the keyboard focus: Home moves it to the start.
    h.expect("focus on the slider", player.info()["focus"], player.controls()["seekbar"]["hwnd"])
    player.key("Home")
    check_seek(h, player, "Home", lambda slider: slider <= 5)
