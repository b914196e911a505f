"""A user's round with clip.avi: opened through the real dialog, played with the clock and the
moving picture in the main window, stopped and played again from the start to the end, closed; its graph seen
from this process through the running object table while it is open, and gone after Close or
after an Open whose dialog is cancelled."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from marvolet_e2e import (IDM_FILE_OPEN, IDM_PLAY, IDM_STOP, OPEN_DIALOG_TITLE, RGB_SUBTYPES,  # noqa: E402
                          STATE_PAUSED, STATE_RUNNING, STATE_STOPPED, TITLE, UNITS_PER_SECOND, Harness,
                          clock_text, seen_within, wait_until)

RGB24 = next(guid for guid, name in RGB_SUBTYPES.items() if name == "RGB24")

WIDTH, HEIGHT, SECONDS = 320, 240, 6
AUDIO_RENDERER, AUDIO_PIN = "Default DirectSound Device", "Audio Input pin (rendered)"


def seconds(state):
    return state["position"] / UNITS_PER_SECOND


def opened(h, player, path):
    player.open_media(path)
    info, controls = player.info(), player.controls()
    place, area = player.video_place(), player.video_area()
    h.expect("caption", info["text"], path)
    h.expect("picture's size and the video area's height", [place[2] - place[0], place[3] - place[1], area[3] - area[1]],
             [WIDTH, HEIGHT, HEIGHT])
    h.expect("length label", player.text(controls["length_label"]), clock_text(SECONDS))
    slider = player.seekbar()
    h.expect("slider range and position", [slider["min"], slider["max"], slider["pos"]], [0, SECONDS, 0])
    h.expect("video window inside the main window", controls["video"] and controls["video"]["rect"],
             player.video_area())
    h.expect("graph state after open", player.graph_state()["state"], STATE_STOPPED)
    # Screenshots read the grabber: the video must pass through it as 24-bit RGB.
    grabber = player.filter("SampleGrabber", "In", "Out")
    h.expect("grabber's input connection", [grabber["pins"]["In"]["connection"].get(k) for k in ("connected", "subtype")],
             [True, RGB24])
    h.expect("grabber's output connected", grabber["pins"]["Out"]["connection"]["connected"], True)
    # The clip's sound is rendered too, by the audio renderer of the platform's sound set-up.
    sound = player.filter(AUDIO_RENDERER, AUDIO_PIN)
    h.expect("audio renderer's input connected",
             sound["found"] and sound["pins"][AUDIO_PIN]["connection"].get("connected"), True)


def clock_follows_graph(h, player, text):
    """Waits for the clock to show text, then compares it with the graph's own position."""
    player.wait_clock(text, timeout=10)
    shown = int(text.rsplit(":", 1)[1])
    state = player.graph_state()
    h.expect(f"graph running at clock {text!r}", state["state"], STATE_RUNNING)
    h.expect(f"graph position {seconds(state):.2f} s near the clock {text!r}",
             shown - 1 <= seconds(state) <= shown + 1.5, True)


def plays(h, player, path):
    player.click_button(IDM_PLAY)
    clock_follows_graph(h, player, clock_text(2))
    h.expect("title label", player.labels()["title_label"], Path(path.replace("\\", "/")).name)
    player.wait_playing("the video area")


def stops_and_plays_from_the_start(h, player):
    player.click_button(IDM_STOP)
    wait_until("the graph paused at 0", lambda: (lambda s: s["state"] == STATE_PAUSED and s["position"] == 0)(
        player.graph_state()))
    halted = player.clock()
    player.wait_frames("the video area after Stop")
    h.expect("clock ticking after Stop", seen_within(lambda: player.clock() != halted, 1.5), None)
    player.click_button(IDM_PLAY)
    clock_follows_graph(h, player, clock_text(1))


def clock_stops_at_the_end(h, player):
    player.wait_clock(clock_text(SECONDS), timeout=SECONDS + 5)
    h.expect("clock ticking past the end", seen_within(lambda: player.clock() != clock_text(SECONDS), 1.5), None)
    h.expect("slider at the end", player.seekbar()["pos"], SECONDS)
    player.wait_frames("the video area at the end")


def closes(h, player):
    player.key("alt+f")
    wait_until("the File menu", lambda: [w for w in player.top_level_windows("#32768") if w["visible"]])
    h.xdotool("key", "c")
    wait_until("the graph gone from the running object table", lambda: not player.rot_names())
    h.expect("caption after Close", player.info()["text"], TITLE)
    h.expect("labels after Close", player.labels(),
             {"title_label": "", "time_label": "", "length_label": ""})
    h.expect("slider after Close", player.seekbar()["pos"], 0)
    h.expect("video window after Close", player.controls()["video"], None)
    h.expect("clock ticking after Close", seen_within(lambda: player.clock() != "", 1.5), None)


def cancelled_open_closes(h, player, path):
    player.open_media(path)
    player.command(IDM_FILE_OPEN)
    h.cancel_dialog(player.wait_dialog(OPEN_DIALOG_TITLE))
    wait_until("the graph gone after the cancelled Open", lambda: not player.rot_names())
    h.expect("caption after the cancelled Open", player.info()["text"], TITLE)


with Harness("graph_playback") as h:
    player = h.start_player()
    clip = h.media("clip.avi")
    opened(h, player, clip)
    plays(h, player, clip)
    stops_and_plays_from_the_start(h, player)
    clock_stops_at_the_end(h, player)
    closes(h, player)
    cancelled_open_closes(h, player, clip)
    h.expect("diagnostics", player.debug_texts(), [])
