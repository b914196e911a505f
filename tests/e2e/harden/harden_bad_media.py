"""A corpus of bad media, made here from the test clips, each chosen in the real dialog with
Open and with Filter1, then Play, a screenshot, F, the four arrows, F and Close: after every
step the player must still answer within a few seconds (a hung one is killed and a new one
started), and it must not die. Valid files in the corpus (an audio-only file, still pictures)
go the same way. Several players, each in a quarter of the screen with a pictures folder of
its own, take the inputs from one queue at once (both entries of an input go to the same
player). The table of inputs, crashes and hangs is printed. Afterwards each player opens and
plays a good clip, with its picture, and exits: with 0 unless a render was given up in it
(then Wine's own teardown of the process can fault after the player has ended, with the wedged
GStreamer pipeline still running, seen as 139 on x86_64), in which case its code is printed;
and some player that took inputs must have had none given up."""

import os
import queue
import random
import signal
import struct
import sys
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "capture"))
from marvolet_e2e import (IDM_EXIT, IDM_FILE_CLOSE, IDM_FILE_OPEN, IDM_FILTER1, IDM_PLAY,  # noqa: E402
                          OPEN_DIALOG_TITLE, START_BOUND, TITLE, Harness, ProbeError, StartEnded, seen_within,
                          wait_until, wine_path)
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
# Players at once, each in a quarter of the screen.
PLAYERS = 4
ENTRIES = ((IDM_FILE_OPEN, "Open"), (IDM_FILTER1, "Filter1"))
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
    """(what, file) for every input, written into the test's folder; the damaged clips first,
    since a render given up at its bound takes longest and the players share the queue."""
    folder = h.work / "corpus"
    folder.mkdir()
    clip = (h.media_dir / "clip.avi").read_bytes()
    rng = random.Random(20261221)
    made = [("clip with a corrupt index", "badindex.avi", corrupt_index(clip)),
            ("clip claiming a 65535x65535 frame", "hugeframe.avi", huge_frame(clip))]
    made += [(f"clip cut at {share}%", f"cut{share}.avi", clip[:len(clip) * share // 100])
             for share in (1, 10, 50, 90)]
    made += [("empty file", "empty.avi", b"")]
    made += [(f"random bytes as .{ext}", f"noise.{ext}", rng.randbytes(48 * 1024)) for ext in NOISE_EXTENSIONS]
    made += [("audio only", "tone.wav", (h.media_dir / "tone.wav").read_bytes())]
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
    h.choose_file(player.wait_dialog(OPEN_DIALOG_TITLE), wine_path(path), click=False)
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


def renders_given_up(player):
    return sum(t.startswith(RENDER_GIVEN_UP) for t in player.debug_texts())


def place(h, player, index):
    """The player's window moved into the index's quarter of the screen."""
    screen = h.probe("screen")
    rect = player.info()["rect"]
    h.probe("place", player.hwnd, index % 2 * screen["width"] // 2, index // 2 % 2 * screen["height"] // 2,
            rect[2] - rect[0], rect[3] - rect[1])


def start_player(h, index):
    """A player for the index's thread, with a pictures folder of its own, in its quarter, under
    a title of its own until its first open: a player with the plain title and nothing open is
    what the single-instance rule finds, and a start beside it would bring it forward and end.
    A start while another player is between two inputs is tried again for that reason."""
    pictures = h.work / f"pictures{index + 1}"
    pictures.mkdir(exist_ok=True)
    deadline = time.monotonic() + START_BOUND
    while True:
        try:
            player = h.start_player(pictures=pictures)
            break
        except StartEnded as ended:
            if ended.code != 0 or time.monotonic() > deadline:
                raise
    place(h, player, index)
    h.probe("settext", player.hwnd, f"{TITLE} (corpus player {index + 1})")
    return player


class Share:
    """One thread's part: inputs from the shared queue, each with both entries, to its player
    (a new one after a crash or a hang); then the good clip and the exit."""

    def __init__(self, h, index, player):
        self.h, self.index, self.player = h, index, player
        self.runs = []  # (entry, what, "crash" | "hang" | None, detail, seconds)
        self.inputs = 0
        self.exit = None

    def take(self, inputs):
        try:
            while True:
                try:
                    what, path = inputs.get_nowait()
                except queue.Empty:
                    return
                self.inputs += 1
                for command, entry in ENTRIES:
                    self.run(command, entry, what, path)
        except BaseException:
            # The test fails: the other threads stop after their current input.
            while not inputs.empty():
                inputs.get_nowait()
            raise

    def run(self, command, entry, what, path):
        started = time.monotonic()
        player = self.player
        try:
            try_input(self.h, player, command, path)
            self.runs.append((entry, what, None, None, time.monotonic() - started))
            return
        except (Died, Hung, ProbeError) as error:
            if player.process.poll() is not None:
                self.runs.append((entry, what, "crash", f"exit {player.process.returncode}",
                                  time.monotonic() - started))
            else:
                self.runs.append((entry, what, "hang", f"{type(error).__name__} {error}", time.monotonic() - started))
                os.killpg(player.process.pid, signal.SIGKILL)
        player.process.wait()
        diagnostics_in_form(self.h, player)
        self.inputs = 0
        self.player = start_player(self.h, self.index)

    def finish(self):
        """Still usable: a good clip opens and plays in the player's quarter; then it exits."""
        h, player = self.h, self.player
        place(h, player, self.index)
        player.open_media(h.media("clip.avi"), click=False)
        player.command(IDM_PLAY)
        player.wait_playing(f"player {self.index + 1}'s video area after its inputs")
        player.command(IDM_FILE_CLOSE)
        wait_until("the good clip's graph gone", lambda: not player.rot_names())
        diagnostics_in_form(h, player)
        given_up = renders_given_up(player)
        player.command(IDM_EXIT)
        self.exit = (player.wait_exit(), given_up)


def main():
    with Harness("harden_bad_media") as h:
        inputs = queue.Queue()
        for entry in corpus(h):
            inputs.put(entry)
        shares = [Share(h, index, start_player(h, index)) for index in range(PLAYERS)]
        started = time.monotonic()
        with ThreadPoolExecutor(PLAYERS) as pool:
            for done in [pool.submit(share.take, inputs) for share in shares]:
                done.result()
            corpus_seconds = time.monotonic() - started
            for done in [pool.submit(share.finish) for share in shares]:
                done.result()

        runs = [run for share in shares for run in share.runs]
        print(f"\n{'bad media':<10} {'inputs':>7} {'crashes':>8} {'hangs':>6}")
        for _, entry in ENTRIES:
            tried = [r for r in runs if r[0] == entry]
            crashes = [f"{what} ({detail})" for _, what, kind, detail, _ in tried if kind == "crash"]
            hangs = [f"{what} ({detail})" for _, what, kind, detail, _ in tried if kind == "hang"]
            print(f"{entry:<10} {len(tried):>7} {len(crashes):>8} {len(hangs):>6}")
            h.expect(f"{entry}: inputs that crashed the player", crashes, [])
            h.expect(f"{entry}: inputs that hung the player", hangs, [])
        slowest = sorted(runs, key=lambda r: -r[4])[:4]
        print(f"\n{len(runs)} runs in {corpus_seconds:.0f} s on {PLAYERS} players; slowest: "
              + ", ".join(f"{what} with {entry} {seconds:.1f} s" for entry, what, _, _, seconds in slowest))
        clean = 0
        for share in shares:
            code, given_up = share.exit
            print(f"player {share.index + 1}: {share.inputs} inputs, {given_up} renders given up, exit code {code}")
            if not given_up:
                clean += share.inputs > 0
                h.expect(f"player {share.index + 1}'s exit code after its inputs", code, 0)
        print()
        h.expect("players that took inputs and had no render given up", clean > 0, True)


if __name__ == "__main__":
    main()
