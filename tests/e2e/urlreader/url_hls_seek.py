"""Seeking in a finished HLS presentation through the URL command: long.avi (75 s) as fMP4
segments of 2 s. The graph has the playlist's length. The URL command sets up no length for
its slider, whose thumb is dragged (in its own range) while the clip plays: the seek asks for
the second after the thumb's, the graph lands in the segment that holds it or just before
(where the platform's splitter starts from a sync frame), the screen shows the frames of the
graph's position there, and playback goes on."""

import os
import subprocess
import sys
from pathlib import Path

here = Path(__file__).resolve().parent
sys.path.insert(0, str(here.parent / "support"))
sys.path.insert(0, str(here.parent / "url"))
sys.path.insert(0, str(here.parent.parent / "win" / "support"))
from loopback_http import LoopbackServer  # noqa: E402
from marvolet_e2e import UNITS_PER_SECOND, Harness, wait_until, wine_path  # noqa: E402
from url_steps import close, type_url  # noqa: E402

SECONDS = 75
SEGMENT_SECONDS = 2
WIDE = 700
TARGET = 40  # the thumb's value dragged to


def drag_thumb(h, player, value):
    """The slider's thumb dragged to value of its range, in three moves as a hand does."""
    bar = player.seekbar()
    thumb, channel = bar["thumb"], bar["channel"]
    x = channel[0] + (channel[2] - channel[0]) * (value - bar["min"]) // (bar["max"] - bar["min"])
    start, y = (thumb[0] + thumb[2]) // 2, (thumb[1] + thumb[3]) // 2
    h.move_to(start, y)
    h.xdotool("mousedown", "1")
    for step in (1, 2, 3):
        h.move_to(start + (x - start) * step // 3, y)
    # The thumb follows the pointer while it is held; let go once it is there.
    wait_until(f"the thumb following the pointer to {value}",
               lambda: abs(player.seekbar()["pos"] - value) <= 2)
    h.xdotool("mouseup", "1")


with Harness("url_hls_seek") as h:
    site = h.work / "site"
    site.mkdir()
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                    "-i", str(h.media_dir / "long.avi"), "-c:v", "libx264", "-g", "25",
                    "-c:a", "libmp3lame", "-f", "hls", "-hls_time", str(SEGMENT_SECONDS),
                    "-hls_segment_type", "fmp4", "-hls_playlist_type", "vod",
                    str(site / "index.m3u8")], check=True)
    os.environ["MARVOLET_WAV_OUTPUT_PATH"] = wine_path(h.work / "url.wav")
    with LoopbackServer(str(site)) as server:
        player = h.start_player()
        type_url(h, player, server.base + "/index.m3u8")
        wait_until("the HLS graph in the running object table", player.rot_names)
        player.wait_playing("the video area of the HLS stream")
        player.widen(WIDE)
        h.expect("the length is the playlist's",
                 round(player.graph_state()["duration"] / UNITS_PER_SECOND), SECONDS)
        before = player.position()
        drag_thumb(h, player, TARGET)
        slider = player.seekbar()["pos"]
        h.expect(f"the thumb at {slider}, near the {TARGET} dragged to",
                 abs(slider - TARGET) <= 3, True)
        asked = slider + 1
        low, high = asked - SEGMENT_SECONDS - 0.5, asked + 3
        h.expect(f"the graph at {before:.2f} s before the seek, outside where it is to land",
                 before < low, True)
        def landed():
            p = player.position()
            return p if low <= p <= high else None
        position = wait_until(f"the graph in the segment of {asked} s or the one before", landed)
        print(f"seek: thumb at {slider}, asked {asked} s, graph at {position:.2f} s", flush=True)
        shown = player.wait_frames("the video area after the seek")
        h.expect(f"the frame of {shown:.2f} s, from where the seek landed",
                 low - 0.5 <= shown <= high + 2, True)
        player.wait_frames("the video area later on", later_than=shown + 2)
        h.expect("diagnostics", player.debug_texts(), [])
        close(player)
