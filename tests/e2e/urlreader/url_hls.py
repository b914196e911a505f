"""HLS through the URL command of the real player, from the tests' own server on 127.0.0.1: a
finished fMP4 presentation of clip.avi (2 s segments after an initialization section), named
without an .m3u8 extension, plays as one stream for its whole length: the frames of the
graph's position move on, the length is the playlist's, and the tones reach the WAV file.
So does a 75 s presentation in 75 segments of 1 s, whose every segment the splitter looks
into while it opens.
The same encrypted with AES-128 plays the same way (its key from its URI, each IV from the
media sequence). A playlist that redirects to another folder plays from there: its URIs are
relative to where the redirect led. Playlists the reader cannot play are refused with its diagnostic and leave
the player usable:
SAMPLE-AES, a garbage playlist, a master playlist whose variant is itself, a segment outside
http and https."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

here = Path(__file__).resolve().parent
sys.path.insert(0, str(here.parent / "support"))
sys.path.insert(0, str(here.parent / "url"))
sys.path.insert(0, str(here.parent.parent / "win" / "support"))
from loopback_http import LoopbackServer  # noqa: E402
from marvolet_e2e import UNITS_PER_SECOND, Harness, wait_until, wine_path  # noqa: E402
from url_steps import close, refused, tone_in, type_url  # noqa: E402
from url_support import wait_played  # noqa: E402

CLIP_SECONDS = 6


def make_site(h, root):
    """The presentation (ffmpeg's HLS muxer) and the bad playlists, under root."""
    fmp4 = root / "fmp4"
    fmp4.mkdir(parents=True)
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                    "-i", str(h.media_dir / "clip.avi"), "-c:v", "libx264", "-g", "25",
                    "-c:a", "libmp3lame", "-f", "hls", "-hls_time", "2", "-hls_segment_type", "fmp4",
                    "-hls_playlist_type", "vod", str(fmp4 / "index.m3u8")], check=True)
    # Recognised by its first line, whatever the name says.
    shutil.copy(fmp4 / "index.m3u8", fmp4 / "presentation")
    # The same with its media segments encrypted with AES-128 (openssl, as ffmpeg's muxer does
    # not encrypt fMP4), the key from its URI, each IV the segment's media sequence number.
    aes = root / "aes"
    aes.mkdir()
    key = bytes(range(16))
    (aes / "key.bin").write_bytes(key)
    shutil.copy(fmp4 / "init.mp4", aes / "init.mp4")
    lines = []
    for line in (fmp4 / "index.m3u8").read_text().splitlines():
        if line.endswith(".m4s"):
            sequence = int(line[len("index"):-len(".m4s")])
            subprocess.run(["openssl", "enc", "-aes-128-cbc", "-K", key.hex(),
                            "-iv", "%032x" % sequence, "-in", str(fmp4 / line),
                            "-out", str(aes / line)], check=True)
        lines.append(line)
        if line.startswith("#EXT-X-MAP"):
            lines.append('#EXT-X-KEY:METHOD=AES-128,URI="key.bin"')
    (aes / "index.m3u8").write_text("\n".join(lines) + "\n")
    # long.avi in 1 s segments: the splitter looks at the start of every one while it opens.
    short = root / "short"
    short.mkdir()
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                    "-i", str(h.media_dir / "long.avi"), "-c:v", "libx264", "-g", "25",
                    "-c:a", "libmp3lame", "-f", "hls", "-hls_time", "1", "-hls_segment_type", "fmp4",
                    "-hls_playlist_type", "vod", str(short / "index.m3u8")], check=True)
    (root / "sample-aes.m3u8").write_text("#EXTM3U\n#EXT-X-TARGETDURATION:2\n"
                                          "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"aes/key.bin\"\n"
                                          "#EXTINF:2,\naes/index3.m4s\n#EXT-X-ENDLIST\n")
    (root / "garbage.m3u8").write_text("#EXTM3U\n#EXT-X-TARGETDURATION:two\n#EXTINF:2,\na.ts\n")
    (root / "loop.m3u8").write_text("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=100000\nloop.m3u8\n")
    (root / "ftp.m3u8").write_text("#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\n"
                                   "ftp://127.0.0.1/seg0.ts\n#EXT-X-ENDLIST\n")


def plays_hls(h, player, url, seconds, length=CLIP_SECONDS):
    """The presentation plays with the frames of the graph's position, for its whole length;
    returns the seconds played."""
    type_url(h, player, url)
    wait_until("the HLS graph in the running object table", player.rot_names)
    player.wait_playing("the video area of the HLS stream")
    h.expect("the URL reader in the graph", player.filter("URL Reader")["found"], True)
    h.expect("the length is the playlist's",
             round(player.graph_state()["duration"] / UNITS_PER_SECOND, 1), float(length))
    # Past the first segments: the stream goes on across segment boundaries.
    played = wait_played(player, seconds)
    player.wait_frames("the video area in the last segment", later_than=4.2)
    close(player)
    return played


with Harness("url_hls") as h:
    root = h.work / "site"
    make_site(h, root)
    wav_path = h.work / "url.wav"
    os.environ["MARVOLET_WAV_OUTPUT_PATH"] = wine_path(wav_path)
    with LoopbackServer(str(root)) as server:
        player = h.start_player()
        presentation = server.base + "/fmp4/presentation"
        tone_in(h, wav_path, plays_hls(h, player, presentation, 4.5), "the WAV of the HLS stream")
        # 75 short segments: the splitter's walk through the start of each while it opens
        # has more of them on the network at once than the reader has transfer threads.
        plays_hls(h, player, server.base + "/short/index.m3u8", 4.5, length=75)
        # A playlist that redirects to another folder: its segments are found beside where
        # it led, not beside the name typed (which has none).
        plays_hls(h, player, server.base + "/~goto=fmp4/nowhere/index.m3u8", 4.5)
        # Each URL playback writes the WAV file anew.
        tone_in(h, wav_path, plays_hls(h, player, server.base + "/aes/index.m3u8", 4.5),
                "the WAV of the AES-128 stream")
        for name, diagnostic in [("sample-aes.m3u8", "SAMPLE-AES"),
                                 ("garbage.m3u8", "HLS playlist refused: "),
                                 ("loop.m3u8", "a variant's playlist is a master playlist too"),
                                 ("ftp.m3u8", "a URI that is not http or https")]:
            url = server.base + "/" + name
            refused(h, player, url, url, diagnostic)
        # Still usable: the presentation plays again.
        plays_hls(h, player, presentation, 4.5)
