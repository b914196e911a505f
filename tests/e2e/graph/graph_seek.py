"""Seeking with the slider while long.avi plays: the thumb dragged with the mouse, then moved
with a key; each time the next tick shows the new position, the graph plays from there (one
second after the slider's second), and the video area shows the frames of that time (the
clip's bar grows with its time)."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
import screen  # noqa: E402
from marvolet_e2e import IDM_PLAY, STEP_BOUND, UNITS_PER_SECOND, Harness, clock_text, wait_until  # noqa: E402

SECONDS = 75
WIDE = 700
# How far the time a frame's bar shows may stray from the graph's position: the bar's edge is
# blurred by the encoding and the scaling over about two of the clip's 160 columns.
BAR_SLACK = 1.5
# A seek shows its frames within half a second.
SEEK_FRAME_BOUND = 5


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
    # A renderer left showing the frame of the moment of the seek fails here.
    check_frames(h, player, what, timeout=SEEK_FRAME_BOUND)


def shown_frame(h, player):
    """The time of the frame on the screen, with the graph's position just before and after the
    screenshot and the places where the screen does not show the clip's picture."""
    position = lambda: round(player.graph_state()["position"] / UNITS_PER_SECOND, 2)  # noqa: E731
    before, shot, after = position(), h.screenshot(), position()
    rect = player.video_place()
    return {"before": before, "shown": round(screen.bar_fraction(shot, rect) * SECONDS, 2), "after": after,
            "wrong": screen.picture_mismatches(shot, rect)}


def check_frames(h, player, what, timeout=STEP_BOUND):
    """Waits until the video area shows the frame of the graph's position; returns its time."""
    seen = {}

    def shows():
        seen.update(shown_frame(h, player))
        return not seen["wrong"] and seen["before"] - BAR_SLACK <= seen["shown"] <= seen["after"] + BAR_SLACK
    try:
        wait_until(f"the frames of the graph's position in the video area after {what}", shows, timeout)
    except AssertionError as error:
        raise AssertionError(f"{error}; the screen and the graph: {seen}") from None
    return seen["shown"]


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
    started = check_frames(h, player, "Play")
    player.wait_clock(clock_text(3), timeout=10)
    h.expect("frames moving on while playing", check_frames(h, player, "two more ticks") > started, True)
    drag_thumb(h, player, 40)
    check_seek(h, player, "the drag", lambda slider: 35 <= slider <= 50)
    # The drag gave the slider the keyboard focus: Home moves it to the start.
    h.expect("focus on the slider", player.info()["focus"], player.controls()["seekbar"]["hwnd"])
    player.key("Home")
    check_seek(h, player, "Home", lambda slider: slider <= 5)
