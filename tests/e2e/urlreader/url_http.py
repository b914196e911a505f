"""The URL command of the real player over http, from the tests' own server on 127.0.0.1:
clip.avi's video plays in the main window (the frames of the graph's position, moving on) and
its tones (440 Hz left, 660 Hz right) go into the WAV file; Close while the splitter waits on a
server that stalls mid-stream returns within a second; a server that answers 404 and one that
never answers leave the player answering, and a good stream plays after them."""

import os
import sys
import time
from pathlib import Path

here = Path(__file__).resolve().parent
sys.path.insert(0, str(here.parent / "support"))
sys.path.insert(0, str(here.parent / "url"))
sys.path.insert(0, str(here.parent.parent / "win" / "support"))
from loopback_http import LoopbackServer  # noqa: E402
from marvolet_e2e import (IDM_FILE_CLOSE, UNITS_PER_SECOND, Harness, wait_until,  # noqa: E402
                          wine_path)
from url_steps import tone_in  # noqa: E402
from url_support import History, choose_ok, combo_text, open_url_dialog, wait_played  # noqa: E402

RENDER_FAILED = "FAILED(hr=0x80004005) in m_pGB->RenderFile(wFileName, NULL)\n"
CLOSE_BOUND = 1.0
CLIP_SECONDS = 6


def url_command(h, player, url):
    """The URL command with url as the history's one entry, up to its graph (or its end)."""
    with History(h, [url]):
        dialog, children = open_url_dialog(player)
        h.expect("the dialog's field", combo_text(player, children), url)
        choose_ok(h, dialog, children)


def close(player):
    """Close, timed from the command to the graph's entry leaving the running object table."""
    start = time.monotonic()
    player.command(IDM_FILE_CLOSE)
    wait_until("the graph gone after Close", lambda: not player.rot_names())
    return time.monotonic() - start


def plays(h, player, url, seconds):
    url_command(h, player, url)
    wait_until("the URL graph in the running object table", player.rot_names)
    h.expect("caption", player.info()["text"], url)
    player.wait_playing("the video area")
    h.expect("the URL reader in the graph", player.filter("URL Reader")["found"], True)
    wav_dest = player.filter("WAV Dest", "In", "Out")
    h.expect("WAV Dest connected on both sides",
             [wav_dest["pins"][p]["connection"].get("connected") for p in ("In", "Out")],
             [True, True])
    played = wait_played(player, seconds)
    close(player)
    return played


def closes_during_stall(h, player, server, url, stall_seconds):
    """Plays up to bytes the server never sends; once playback is past them (or stands still
    before them) with the server holding a connection silent, Close returns within the
    bound."""
    url_command(h, player, url)
    wait_until("the stalled URL's graph", player.rot_names)
    player.wait_playing("the video area before the stall")
    seen = []

    def stalled():
        seen.append((round(player.graph_state()["position"] / UNITS_PER_SECOND, 2), server.holds))
        positions = [position for position, _ in seen]
        standing = len(seen) > 4 and positions[-1] == positions[-5] > 0
        return server.holds > 0 and (positions[-1] > stall_seconds + 0.5 or standing)
    try:
        wait_until("playback at the stall", stalled, timeout=30, interval=0.25)
    except AssertionError as error:
        # The latest positions with the connections held then, and the reader's latest
        # diagnostics (it reconnects to a stalled server, and gives up after five tries).
        reader = [t for t in player.debug_texts() if t.startswith("URL Reader")]
        raise AssertionError(f"{error}; (position, held) {seen[-8:]}; {reader[-3:]}") from None
    took = close(player)
    h.expect(f"Close during a stalled read took {took:.2f} s, within {CLOSE_BOUND} s",
             took <= CLOSE_BOUND, True)


def fails_and_answers(h, player, url, diagnostic, bound):
    """The command fails with the reader's diagnostic and the render's message, the player
    answers within bound seconds, and Close takes the half-built graph away."""
    url_command(h, player, url)
    wait_until(f"a diagnostic with {diagnostic!r}",
               lambda: any(diagnostic in text for text in player.debug_texts()), timeout=bound)
    player.wait_debug(RENDER_FAILED, timeout=bound)
    h.expect(f"{url}: caption", player.info()["text"], url)
    close(player)


with Harness("url_http") as h, LoopbackServer(os.environ["MARVOLET_MEDIA_DIR"]) as server:
    wav_path = h.work / "url.wav"
    os.environ["MARVOLET_WAV_OUTPUT_PATH"] = wine_path(wav_path)
    size = (h.media_dir / "clip.avi").stat().st_size
    clip = server.base + "/clip.avi"
    player = h.start_player()

    tone_in(h, wav_path, plays(h, player, clip, 2), "the WAV of the http stream")
    # The head, the tail (with the index) and the middle (where the type finder looks) come;
    # bytes in the last part never do.
    closes_during_stall(h, player, server,
                        server.base + "/~stall=%d-%d/clip.avi" % (size * 3 // 4, size - 200000),
                        CLIP_SECONDS * 3 / 4)
    fails_and_answers(h, player, server.base + "/nothing-here.avi", "URL Reader: HTTP status 404",
                      15)
    # The render waits for the server's reply up to the reader's response timeout.
    fails_and_answers(h, player, server.base + "/~headstall/clip.avi", "timed out", 30)
    tone_in(h, wav_path, plays(h, player, clip, 1), "the WAV after the failures")
