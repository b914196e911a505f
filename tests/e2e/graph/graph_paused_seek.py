"""Seeks in a pause show the frame of where they went, without playing on: gop.mp4 has a
keyframe every 10 s only, so a frame far from the last one must be decoded from an earlier
keyframe. Paused near 1.8 s, a burst of slider notifications ending at 15 s (the thumb tracked,
set and released, as a click in the channel sends them), a drag of 50 notifications, Previous,
Next and Fast Forward each leave the frame of the graph's new position on the screen, and the
graph paused there."""

import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from marvolet_e2e import (IDM_FASTFORWARD, IDM_NEXT, IDM_PAUSE, IDM_PLAY, IDM_PREVIOUS,  # noqa: E402
                          STATE_PAUSED, Harness, seen_within, wait_until)

TBM_SETPOS = 0x0405
WM_HSCROLL = 0x0114
TB_THUMBPOSITION, TB_THUMBTRACK, TB_ENDTRACK = 4, 5, 8
SECONDS = 24
DRAG = 50


def burst(player, second):
    """The slider's thumb put on second, with the notifications a move of it sends its window."""
    slider = player.controls()["seekbar"]["hwnd"]
    player.probe("send", slider, TBM_SETPOS, 1, second)
    for code in (TB_THUMBTRACK, TB_THUMBPOSITION, TB_ENDTRACK):
        player.probe("send", player.hwnd, WM_HSCROLL, code | second << 16, slider)


def shows_paused_frame(h, player, what, target):
    """Waits for the frame of target seconds, the graph paused there, and prints how long it
    took; then checks that the graph does not play on."""
    started = time.monotonic()
    wait_until(f"the graph paused at {target} s after {what}", lambda: (lambda s: s["state"] == STATE_PAUSED and abs(
        s["position"] / 1e7 - target) < 0.05)(player.graph_state()))
    shown = player.wait_frames(f"the frame of {target} s after {what}")
    print(f"{what}: the frame of {shown} s on the screen {time.monotonic() - started:.2f} s after the seek")
    moved = seen_within(lambda: (lambda s: s["state"] != STATE_PAUSED or abs(s["position"] / 1e7 - target) >= 0.05)(
        player.graph_state()), 1.0)
    h.expect(f"the graph after {what}: still paused at {target} s", moved, None)


with Harness("graph_paused_seek") as h:
    player = h.start_player()
    player.open_media(h.media("size/gop.mp4"))
    player.click_button(IDM_PLAY)
    wait_until("the graph playing past 1.7 s", lambda: player.position() >= 1.7)
    player.click_button(IDM_PAUSE)
    wait_until("the graph paused", lambda: player.graph_state()["state"] == STATE_PAUSED)
    player.wait_frames("the paused frame")
    # The slider's second, and one on: where the slider seeks.
    burst(player, 15)
    shows_paused_frame(h, player, "a slider burst ending at 15", 16)
    low, high = player.seekbar()["min"], player.seekbar()["max"]
    player.probe("slide", player.hwnd, player.controls()["seekbar"]["hwnd"], DRAG)
    last = low + (DRAG - 1) % max(1, high - 1 - low)
    shows_paused_frame(h, player, f"a drag of {DRAG} notifications ending at {last}", last + 1)
    player.click_button(IDM_PREVIOUS)
    shows_paused_frame(h, player, "Previous", 1)
    player.click_button(IDM_FASTFORWARD)
    shows_paused_frame(h, player, "Fast Forward", 2)
    player.click_button(IDM_NEXT)
    shows_paused_frame(h, player, "Next", SECONDS)
    h.expect("diagnostics", player.debug_texts(), [])
