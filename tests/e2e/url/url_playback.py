"""The URL command of the real player with clip.avi (440 Hz left, 660 Hz right) in the graph
editor's history: the dialog offers it, OK plays it in the main window (the frames of the
graph's position, moving on) with its sound going into the WAV file, which after Close is a
valid WAV of the time played with each side's tone; a second, shorter command rewrites the
file; a screenshot during URL playback writes nothing, since the URL graph has no grabber; a
cancelled command leaves no graph and the ordinary open dialog follows."""

import os
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
sys.path.insert(0, str(Path(__file__).resolve().parent))
from marvolet_e2e import (IDM_FILE_CLOSE, OPEN_CANCELLED, OPEN_DIALOG_TITLE, TITLE,  # noqa: E402
                          Harness, seen_within, wait_until, wine_path)
from url_support import (History, Wav, choose_ok, combo_text, open_url_dialog,  # noqa: E402
                         wait_played)

WIDTH, HEIGHT = 320, 240
PCM, CHANNELS, RATE, BITS = 1, 2, 44100, 16
CLIP_TONES = [440, 660]  # hertz, left and right


def screenshot_writes_nothing(h, player):
    """Print Screen (a real key) while the URL plays: no notice, no file."""
    pictures = h.work / "pictures"
    before = sorted(p.name for p in pictures.glob("*"))
    player.key("Print")
    h.expect("a screenshot notice during URL playback",
             seen_within(lambda: [w for w in player.top_level_windows("#32770") if w["visible"]],
                         1.5), None)
    h.expect("files after a screenshot during URL playback",
             sorted(p.name for p in pictures.glob("*")), before)


def plays_url(h, player, url, seconds, screenshot=False):
    """The URL command with the history's entry, played for the given seconds and closed;
    returns the position played."""
    dialog, children = open_url_dialog(player)
    h.expect("the dialog's field", combo_text(player, children), url)
    choose_ok(h, dialog, children)
    wait_until("the URL graph in the running object table", player.rot_names)
    h.expect("caption", player.info()["text"], url)
    player.wait_playing("the video area")
    place, area = player.video_place(), player.video_area()
    h.expect("picture's size and the video area's height", [place[2] - place[0], place[3] - place[1], area[3] - area[1]],
             [WIDTH, HEIGHT, HEIGHT])
    wav_dest = player.filter("WAV Dest", "In", "Out")
    h.expect("WAV Dest connected on both sides",
             [wav_dest["pins"][p]["connection"].get("connected") for p in ("In", "Out")],
             [True, True])
    h.expect("no audio renderer", player.filter("Default DirectSound Device")["found"], False)
    h.expect("File Writer in the graph", player.filter("File Writer")["found"], True)
    if screenshot:
        screenshot_writes_nothing(h, player)
    played = wait_played(player, seconds)
    player.command(IDM_FILE_CLOSE)
    wait_until("the graph gone after Close", lambda: not player.rot_names())
    return played


def wav_of(h, path, played, what):
    wav = Wav.read(path)
    h.expect(f"{what}: parses", wav.error, None)
    if wav.error:
        return wav
    h.expect(f"{what}: sizes agree with the length {wav.size}", wav.complete(), True)
    h.expect(f"{what}: format", wav.fmt, (PCM, CHANNELS, RATE, RATE * 4, 4, BITS))
    h.expect(f"{what}: {wav.seconds():.2f} s of sound for {played:.2f} s played",
             abs(wav.seconds() - played) <= 1, True)
    h.expect(f"{what}: each channel's tone", wav.tone_mismatches(CLIP_TONES), [])
    return wav


def cancelled(h, player):
    dialog, children = open_url_dialog(player)
    h.cancel_dialog(dialog)
    # Play follows the command, and without a graph it asks for a file.
    h.cancel_dialog(player.wait_dialog(OPEN_DIALOG_TITLE))
    h.expect("no graph after the cancelled command", player.rot_names(), [])
    h.expect("caption after the cancelled command", player.info()["text"], TITLE)


with Harness("url_playback") as h:
    wav_path = h.work / "url.wav"
    os.environ["MARVOLET_WAV_OUTPUT_PATH"] = wine_path(wav_path)
    url = h.media("clip.avi")
    with History(h, ["Z:\\elsewhere\\older.avi", url]):
        player = h.start_player()
        played = plays_url(h, player, url, 3, screenshot=True)
        first = wav_of(h, wav_path, played, "first WAV")
        played = plays_url(h, player, url, 1.5)
        second = wav_of(h, wav_path, played, "second WAV")
        h.expect("the second, shorter stream replaced the first", second.size < first.size, True)
        cancelled(h, player)
        h.expect("diagnostics", player.debug_texts(), [OPEN_CANCELLED])
