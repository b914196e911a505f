"""The URL command of the real player on streams as servers send them, from the tests' own
server: live MP3 and ADTS AAC radio streams (no length, icy- headers) write their sound into
the WAV file at the real-time rate, the file stating no more than it holds at every moment and
exactly what it holds after Close, with each side's tone (440 Hz left, 660 Hz right); a live
stream whose connection breaks is joined again at the live point and the file goes on, short
of what the server sent meanwhile; an AVI sent chunked, and one whose connection breaks at
30 %, play with a moving picture and their tones."""

import os
import sys
import time
from pathlib import Path

here = Path(__file__).resolve().parent
sys.path.insert(0, str(here.parent / "support"))
sys.path.insert(0, str(here.parent / "url"))
sys.path.insert(0, str(here.parent.parent / "win" / "support"))
from loopback_http import LoopbackServer  # noqa: E402
from marvolet_e2e import STEP_BOUND, Harness, wait_until, wine_path  # noqa: E402
from url_steps import close, plays, tone_in, type_url  # noqa: E402
from url_support import Wav  # noqa: E402

TONES = [440, 660]  # hertz, left and right
LOOP_SECONDS = 10  # the live sources' length: each join of their loop decodes as ~30 ms of silence
MEASURED = 4  # seconds of sound over which the file's growth is timed
BURST = 65536  # bytes of the past a live reply starts with
CUT_AFTER = 131072  # body bytes of each live reply: its burst and 4 s more

# (path, what, bytes per second the server sends, cut). The server sends a burst of the last
# 64 KiB at the start, as radio servers do (Icecast's default): without one, Wine's splitter
# reads some 256 KB of an MP3 stream before its render ends, 16 s at this rate, past the
# player's bound on an open.
LIVE = [
    (f"/~live=16000/~burst={BURST}/~icy/streams/livelr.mp3", "live MP3", 16000, False),
    (f"/~live=16400/~burst={BURST}/~icy/~chunked/streams/livelr.aac", "live AAC, chunked", 16400,
     False),
    (f"/~live=16000/~burst={BURST}/~icy/~cut={CUT_AFTER}/streams/livelr.mp3",
     "live MP3 cut after 8 s", 16000, True),
]
# (path, what, the reader's diagnostic of its reconnect, or None for none at all)
FILES = [
    ("/~chunked/clip.avi", "chunked AVI", None),
    ("/~cut=0.3/clip.avi", "AVI cut at 30 %", "reconnected at byte {cut} with a range"),
]


def readable(path):
    """The WAV file once it parses, else None."""
    if not path.exists():
        return None
    wav = Wav.read(path)
    return None if wav.error else wav


def wav_holding(h, path, seconds, what):
    """Waits until the WAV file holds the given seconds of sound, checking at each look that
    its header states no more than it holds; returns the moment and the file."""
    def holds():
        wav = readable(path)
        if wav is None:
            return None
        if not wav.states_no_more_than_it_holds():
            h.expect(f"{what}: states no more than it holds (RIFF {wav.riff_size}, data "
                     f"{wav.data_size} at {wav.data_offset}, {wav.size} bytes)", False, True)
        return (time.monotonic(), wav) if wav.seconds() >= seconds else None
    return wait_until(f"{what}: {seconds:.1f} s of sound in the WAV file", holds,
                      timeout=seconds + STEP_BOUND)


def tones_across(h, wav, what, disturbances):
    """Each side's tone in stretches across the file: all but one for each disturbance (a join
    of the server's loop, a rejoin after a cut: a few hundredths of a second each, never in
    two stretches)."""
    fractions = [0.2, 0.35, 0.5, 0.65, 0.8]
    wrong = [(f, m) for f in fractions if (m := wav.tone_mismatches(TONES, at=f))]
    h.expect(f"{what}: stretches without each side's tone, of {len(fractions)} (at most "
             f"{disturbances}): {wrong}", len(wrong) <= disturbances, True)


def records_live(h, player, server, wav_path, path, what, rate, cut):
    url = server.base + path
    replies_before = sum(1 for p, _ in server.live if p == path)
    reconnect_texts = len(player.debug_texts())
    type_url(h, player, url)
    wait_until(f"{what}: the graph in the running object table", player.rot_names)
    h.expect(f"{what}: caption", player.info()["text"], url)
    wav_dest = player.filter("WAV Dest", "In", "Out")
    h.expect(f"{what}: WAV Dest connected on both sides",
             [wav_dest["pins"][p]["connection"].get("connected") for p in ("In", "Out")],
             [True, True])
    if cut:
        wait_until(f"{what}: the reader joining the stream again",
                   lambda: any(": a live stream" in t
                               for t in player.debug_texts()[reconnect_texts:]),
                   timeout=CUT_AFTER / rate + STEP_BOUND)
    first_at, first = wav_holding(h, wav_path, (CUT_AFTER / rate + 1) if cut else 1, what)
    second_at, second = wav_holding(h, wav_path, first.seconds() + MEASURED, what)
    growth = (second.seconds() - first.seconds()) / (second_at - first_at)
    h.expect(f"{what}: the file grew by {growth:.2f} s of sound a second, at the real-time "
             "rate", 0.8 <= growth <= 1.25, True)
    close(player)
    wav = Wav.read(wav_path)
    h.expect(f"{what}: parses after Close", wav.error, None)
    if wav.error:
        return
    h.expect(f"{what}: sizes agree with the length {wav.size} after Close", wav.complete(), True)
    h.expect(f"{what}: {wav.seconds():.2f} s after Close, at least the {second.seconds():.2f} s "
             "seen while playing", wav.seconds() >= second.seconds(), True)
    replies = [start for p, start in server.live if p == path][replies_before:]
    joins = int(wav.seconds() / LOOP_SECONDS) + 1
    tones_across(h, wav, what, joins + max(0, len(replies) - 1))
    if not cut:
        h.expect(f"{what}: live replies", len(replies), 1)
        return
    # Each reply is cut after as many bytes, so the reader joins the stream again and again.
    h.expect(f"{what}: {len(replies)} live replies, more than one", len(replies) > 1, True)
    if len(replies) > 1:
        # The reply after the cut starts at the live point less its burst: what the server
        # sent between the cut and then never comes, what the burst sends again comes twice.
        gap = (replies[1] - (replies[0] + CUT_AFTER)) / rate
        print(f"{what}: the rejoined stream starts {gap:+.2f} s from the cut "
              f"({'lost' if gap > 0 else 'sent again'})", flush=True)
        h.expect(f"{what}: the rejoin {gap:+.2f} s from the cut, within the burst before it and "
                 "the reconnect's pause and a connection after it",
                 -BURST / rate <= gap <= 2, True)


def plays_file(h, player, server, wav_path, path, what, diagnostic):
    url = server.base + path
    before = len(player.debug_texts())
    tone_in(h, wav_path, plays(h, player, url, url, 3), what)
    reader = [t for t in player.debug_texts()[before:] if t.startswith("URL Reader: ")]
    if diagnostic is None:
        h.expect(f"{what}: the reader's diagnostics", reader, [])
        return
    size = (h.media_dir / "clip.avi").stat().st_size
    expected = diagnostic.format(cut=int(0.3 * size))
    h.expect(f"{what}: a diagnostic with {expected!r} in {reader}",
             any(expected in t for t in reader), True)


with Harness("url_streams") as h, LoopbackServer(os.environ["MARVOLET_MEDIA_DIR"]) as server:
    wav_path = h.work / "url.wav"
    os.environ["MARVOLET_WAV_OUTPUT_PATH"] = wine_path(wav_path)
    player = h.start_player()
    for path, what, rate, cut in LIVE:
        records_live(h, player, server, wav_path, path, what, rate, cut)
    for path, what, diagnostic in FILES:
        plays_file(h, player, server, wav_path, path, what, diagnostic)
