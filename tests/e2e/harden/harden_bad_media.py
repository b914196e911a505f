"""A corpus of bad media, made here from the test clips, each chosen in the real dialog with
Open and with Filter1, then Play, a screenshot, F, the four arrows, F and Close, all to one
player: after every step the player must still answer within a few seconds (a hung one is
killed and a new one started), and it must not die. Valid files in the corpus (an audio-only
file, still pictures) go the same way. The table of inputs, crashes and hangs is printed, and
afterwards the player opens and plays a good clip."""

import os
import random
import signal
import struct
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "capture"))
from marvolet_e2e import (IDM_EXIT, IDM_FILE_CLOSE, IDM_FILE_OPEN, IDM_FILTER1, IDM_PLAY,  # noqa: E402
                          OPEN_DIALOG_TITLE, Harness, ProbeError, seen_within, wait_until, wine_path)
from capture_files import IDM_TOOLBAR_SCREENSHOT, notices  # noqa: E402

WM_KEYUP = 0x0101
VK_F = 0x46
ARROWS = (0x25, 0x26, 0x27, 0x28)
# The noise goes out under every name the open dialog lists, and the still-picture ones.
NOISE_EXTENSIONS = ("avi", "asf", "wmv", "mpg", "mpe", "mp1", "mp2", "mpv", "ivf", "qt",
                    "bmp", "jpg", "gif", "png", "tif")
# How long the player may take to answer a message: past this it counts as hung.
ANSWER_BOUND = 8
# An open gives up a render that has not ended within 15 s.
OPEN_BOUND = 15 + ANSWER_BOUND
# Every diagnostic is one of the player's own forms.
RENDER_GIVEN_UP = "FAILED(hr=0x800705b4) in m_pGB->RenderFile"
DIAGNOSTIC_STARTS = ("FAILED(hr=0x", "ERROR: ", "SaveBitmapFile: ", "LoadBitmapFile: ")


def chunks(data, start, end):
    """(fourcc, offset of the data, size) of each RIFF chunk in data[start:end], lists opened."""
    at = start
    while at + 8 <= end:
        fourcc, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        if fourcc in (b"RIFF", b"LIST"):
            yield from chunks(data, at + 12, min(end, at + 8 + size))
        else:
            yield fourcc, at + 8, size
        at += 8 + size + (size & 1)


def corrupt_index(clip):
    """Every index entry pointing far beyond the file, with flags and sizes scrambled."""
    data = bytearray(clip)
    rng = random.Random(12)
    for fourcc, at, size in chunks(data, 0, len(data)):
        if fourcc == b"idx1":
            for entry in range(at, at + size - 15, 16):
                struct.pack_into("<III", data, entry + 4, rng.getrandbits(32), 0x7FFFFFF0 - entry,
                                 rng.getrandbits(32))
    return bytes(data)


def huge_frame(clip):
    """The main header and the video format claiming a 65535x65535 frame."""
    data = bytearray(clip)
    for fourcc, at, _size in chunks(data, 0, len(data)):
        if fourcc == b"avih":
            struct.pack_into("<II", data, at + 32, 65535, 65535)
        elif fourcc == b"strf" and data[at + 16:at + 20] == b"MJPG":
            struct.pack_into("<iiHH", data, at + 4, 65535, 65535, 1, 24)
            struct.pack_into("<I", data, at + 20, 65535 * 65535 * 3 & 0xFFFFFFFF)
    return bytes(data)


def corpus(h):
    """(what, file) for every input, written into the test's folder."""
    folder = h.work / "corpus"
    folder.mkdir()
    clip = (h.media_dir / "clip.avi").read_bytes()
    rng = random.Random(20261221)
    made = [("empty file", "empty.avi", b"")]
    made += [(f"random bytes as .{ext}", f"noise.{ext}", rng.randbytes(48 * 1024)) for ext in NOISE_EXTENSIONS]
    made += [(f"clip cut at {share}%", f"cut{share}.avi", clip[:len(clip) * share // 100])
             for share in (1, 10, 50, 90)]
    made += [("clip with a corrupt index", "badindex.avi", corrupt_index(clip)),
             ("clip claiming a 65535x65535 frame", "hugeframe.avi", huge_frame(clip)),
             ("audio only", "tone.wav", (h.media_dir / "tone.wav").read_bytes())]
    for ext in ("bmp", "jpg", "png", "gif", "tif"):
        picture = (h.media_dir / "still" / f"quad.{ext}").read_bytes()
        made += [(f"valid .{ext}", f"quad.{ext}", picture),
                 (f"corrupt .{ext}", f"bad.{ext}", picture[:16] + rng.randbytes(len(picture) // 2))]
    for what, name, data in made:
        (folder / name).write_bytes(data)
        yield what, folder / name


class Hung(Exception):
    pass


class Died(Exception):
    pass


def answers(player, step):
    """Waits for the player's window procedure to answer a sent message; raises Died or Hung."""
    try:
        wait_until("the player to answer", lambda: player.process.poll() is not None or
                   player.probe("text", player.hwnd, timeout=ANSWER_BOUND + 2) is not None,
                   timeout=ANSWER_BOUND)
    except AssertionError:
        raise Hung(f"after {step}") from None
    if player.process.poll() is not None:
        raise Died()


def dismiss(h, player, within=0.0):
    """Closes what a step may have put up: the screenshot notice, an open dialog (Play without a
    graph asks for a file)."""
    def shown():
        return [w for w in player.top_level_windows("#32770")
                if w["visible"] and (w["text"] == OPEN_DIALOG_TITLE or w in notices(player))]
    for window in seen_within(shown, within) or shown():
        h.mark_managed(window)
        player.probe("post", window["hwnd"], 0x0010, 0, 0)  # WM_CLOSE
        player.probe("waitgone", window["hwnd"], ANSWER_BOUND * 1000, timeout=ANSWER_BOUND + 2)


def try_input(h, player, command, path):
    """The steps over one input; raises Died or Hung."""
    diagnostics = len(player.debug_texts())
    player.command(command)
    h.choose_file(player.wait_dialog(OPEN_DIALOG_TITLE), wine_path(path))
    def ended():
        # With a graph in the table or with a diagnostic; the player answers meanwhile.
        answers(player, "the start of the open")
        return player.rot_names() or len(player.debug_texts()) > diagnostics
    try:
        wait_until(f"the end of the open of {path.name}", ended, timeout=OPEN_BOUND)
    except AssertionError:
        raise Hung("the open never ended") from None
    answers(player, "the open")
    dismiss(h, player)
    steps = [("command", IDM_PLAY), ("command", IDM_TOOLBAR_SCREENSHOT), ("key", VK_F)]
    steps += [("key", vk) for vk in ARROWS] + [("key", VK_F), ("command", IDM_FILE_CLOSE)]
    for kind, value in steps:
        if kind == "command":
            player.command(value)
        else:
            player.probe("post", player.hwnd, WM_KEYUP, value, 0)
        answers(player, f"{kind} {value:#x}")
        dismiss(h, player, within=0.3 if value in (IDM_PLAY, IDM_TOOLBAR_SCREENSHOT) else 0.0)
    # Close was posted: the answer to a sent message may come before it has run.
    h.expect(f"{path.name}: graph entry after Close",
             seen_within(lambda: not player.rot_names(), ANSWER_BOUND) or player.rot_names(), True)


def diagnostics_in_form(h, player):
    odd = [t for t in player.debug_texts() if not t.startswith(DIAGNOSTIC_STARTS)]
    h.expect("diagnostics not in the player's forms", odd, [])


with Harness("harden_bad_media") as h:
    inputs = list(corpus(h))
    player = h.start_player()
    table = []
    for command, entry in ((IDM_FILE_OPEN, "Open"), (IDM_FILTER1, "Filter1")):
        crashes, hangs = [], []
        for what, path in inputs:
            try:
                try_input(h, player, command, path)
                continue
            except (Died, Hung, ProbeError) as error:
                if player.process.poll() is not None:
                    crashes.append(f"{what} (exit {player.process.returncode})")
                else:
                    hangs.append(f"{what} ({type(error).__name__} {error})")
                    os.killpg(player.process.pid, signal.SIGKILL)
            player.process.wait()
            diagnostics_in_form(h, player)
            player = h.start_player()
        table.append((entry, len(inputs), crashes, hangs))
    print(f"\n{'bad media':<10} {'inputs':>7} {'crashes':>8} {'hangs':>6}")
    for entry, tried, crashes, hangs in table:
        print(f"{entry:<10} {tried:>7} {len(crashes):>8} {len(hangs):>6}")
        h.expect(f"{entry}: inputs that crashed the player", crashes, [])
        h.expect(f"{entry}: inputs that hung the player", hangs, [])
    print()
    # Still usable: a good clip opens and plays.
    player.open_media(h.media("clip.avi"))
    player.command(IDM_PLAY)
    player.wait_playing("the video area after the corpus")
    player.command(IDM_FILE_CLOSE)
    wait_until("the good clip's graph gone", lambda: not player.rot_names())
    diagnostics_in_form(h, player)
    # The player must exit within the bound. With a render given up still running inside
    # Wine's GStreamer bridge, Wine's own teardown of the process can fault after the player
    # has ended (exit code 139 on some runs); the code is printed, and must be 0 otherwise.
    given_up = sum(t.startswith(RENDER_GIVEN_UP) for t in player.debug_texts())
    player.command(IDM_EXIT)
    code = player.wait_exit()
    print(f"exit code after the corpus: {code} ({given_up} renders given up in this player)")
    if not given_up:
        h.expect("the player's exit code after the corpus", code, 0)
