"""The transport buttons with long.avi open, clicked as a user would: after each seek the next
tick shows the new position, the graph plays from there, and the video area shows the frames
of that time (the clip's bar grows with its time); Pause halts the graph, the clock and the
picture, and a seek in the pause shows its frame at once; Next goes to the end, where the
clock stops on the length. Play brings the player to the front
from behind another program's window, and shows the title even after a seek before it;
after Stop, a seek to the end is where the next Play goes on from."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from marvolet_e2e import (IDM_FASTFORWARD, IDM_NEXT, IDM_PAUSE, IDM_PLAY, IDM_PREVIOUS,  # noqa: E402
                          IDM_REWIND, IDM_STOP, STATE_PAUSED, STATE_RUNNING, WM_CLOSE, Harness,
                          clock_seconds, clock_text, seen_within, wait_until)

SECONDS = 75
WIDE = 700
HELPER_TITLE = "Another program"


def click(h, player, command, times=1):
    """Real clicks on a toolbar button, a tenth of a second apart."""
    buttons = player.probe("toolbar", player.controls()["toolbar"]["hwnd"])["buttons"]
    rect = next(b for b in buttons if b["id"] == command)["rect"]
    h.move_to((rect[0] + rect[2]) // 2, (rect[1] + rect[3]) // 2)
    h.xdotool("click", "--repeat", str(times), "--delay", "100", "1")


def wait_state(player, state, what):
    wait_until(f"the graph {what}", lambda: player.graph_state()["state"] == state)


def play_comes_to_the_front(h, player):
    """Another program's window in front; Play reaches the player as a posted command, which
    activates nothing by itself: the player brings itself to the front."""
    # The pointer goes where no window is: no pointer input reaches either window meanwhile.
    screen = h.probe("screen")
    h.move_to(screen["width"] - 1, screen["height"] - 1)
    helper = h.other_program_window(HELPER_TITLE)
    # Each change of foreground reaches the window it leaves as a message, which the player
    # takes in after the helper has settled: taken in only after Play, it would deactivate the
    # player again. Answering the probe, the player has taken in the messages sent before.
    wait_until("the player's thread without an active window",
               lambda: (lambda info: not info["foreground"] and info["active"] == 0)(player.info()))
    player.command(IDM_PLAY)
    seen = {}

    def in_front():
        seen.update(player=player.info(), helper=h.probe("info", helper["hwnd"]))
        return seen["player"]["foreground"] and seen["player"]["focus"] == player.hwnd
    try:
        wait_until("the player in the foreground with the keyboard focus after Play", in_front)
    except AssertionError as error:
        raise AssertionError(f"{error}; {seen}") from None
    h.expect("other program's window in the foreground after Play", h.probe("info", helper["hwnd"])["foreground"],
             False)
    h.probe("post", helper["hwnd"], WM_CLOSE, 0, 0)


def seeks_while_playing(h, player):
    start = player.position()
    click(h, player, IDM_FASTFORWARD, 10)
    forward = player.wait_display("ten Fast Forwards", lambda s: s >= start + 8)
    player.wait_playing("the video area after ten Fast Forwards")
    click(h, player, IDM_REWIND, 5)
    player.wait_display("five Rewinds", lambda s: forward - 7 <= s <= forward - 2)
    player.wait_playing("the video area after five Rewinds")
    click(h, player, IDM_PREVIOUS)
    player.wait_display("Previous", lambda s: s <= 3)
    player.wait_playing("the video area after Previous")


def pause_halts_and_a_seek_in_it_shows_its_frame(h, player):
    click(h, player, IDM_PAUSE)
    wait_state(player, STATE_PAUSED, "paused")
    halted, position = player.clock(), player.position()
    h.expect("clock ticking in the pause", seen_within(lambda: player.clock() != halted, 1.5), None)
    h.expect("graph moving in the pause", player.position(), position)
    player.wait_frames("the video area in the pause")
    click(h, player, IDM_FASTFORWARD, 3)
    wait_until("the graph three seconds on in the pause", lambda: player.position() >= position + 2.5)
    h.expect("graph state after seeking in the pause", player.graph_state()["state"], STATE_PAUSED)
    player.wait_frames("the video area after seeking in the pause")
    click(h, player, IDM_PLAY)
    player.wait_display("Play after the pause", lambda s: s >= position + 2)
    player.wait_playing("the video area after the pause")


def next_goes_to_the_end(h, player):
    click(h, player, IDM_NEXT)
    player.wait_display("Next", lambda s: s == SECONDS)
    h.expect("graph position after Next", player.position(), SECONDS)
    h.expect("clock counting past the end", seen_within(lambda: player.clock() != clock_text(SECONDS), 1.5), None)
    # The end has no frame of its own: the graph delivers none there, and the picture stays.
    h.expect("the clip's picture after Next", player.shown_frame()["wrong"], [])


def play_goes_on_from_a_seek_after_stop(h, player):
    click(h, player, IDM_STOP)
    wait_until("the graph paused at 0", lambda: (lambda s: s["state"] == STATE_PAUSED and s["position"] == 0)(
        player.graph_state()))
    click(h, player, IDM_NEXT)
    wait_until("the graph at the end after Stop and Next", lambda: player.position() >= SECONDS - 0.1)
    click(h, player, IDM_PLAY)
    wait_state(player, STATE_RUNNING, "running after Stop, Next and Play")
    player.wait_display("Stop, Next and Play", lambda s: s == SECONDS)
    h.expect("clock restarting after Stop, Next and Play",
             seen_within(lambda: clock_seconds(player.clock()) != SECONDS, 1.5), None)


with Harness("graph_transport") as h:
    player = h.start_player()
    player.open_media(h.media("long.avi"))
    player.widen(WIDE)
    # A seek before the first Play: Play still shows the title, and plays on from the seek.
    click(h, player, IDM_FASTFORWARD)
    wait_until("the graph a second on before the first Play", lambda: player.position() >= 1)
    play_comes_to_the_front(h, player)
    wait_state(player, STATE_RUNNING, "running")
    h.expect("title label after a seek and Play", player.labels()["title_label"], "long.avi")
    player.wait_display("the first Play", lambda s: s >= 2)
    player.wait_playing("the video area after the first Play")
    seeks_while_playing(h, player)
    pause_halts_and_a_seek_in_it_shows_its_frame(h, player)
    next_goes_to_the_end(h, player)
    play_goes_on_from_a_seek_after_stop(h, player)
    h.expect("diagnostics", player.debug_texts(), [])
