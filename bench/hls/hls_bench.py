"""HLS benchmark: OK to the first frame for a finished HLS presentation (fMP4, 4 s segments)
through the URL command, its server's every reply held back by 50 ms, against the same stream
as one local file (the initialization section and the segments one after the other) opened
with File > Open and played, in one Wine session, in alternating order.

- URL: the URL typed into the player's dialog, from the click on OK until the screen shows the
  clip's colour; the requests the server got meanwhile are kept.
- file: the path typed into the open dialog, from the click on OK until the screen shows the
  clip's colour (Play pressed as soon as the graph is there, as a user would).
- live: the same presentation served as a live playlist (a moving window of 5 segments, no
  EXT-X-ENDLIST), every reply 50 ms late: from the click on OK until the WAV file the URL
  graph writes holds its first sound (aim: one target duration and 4 round trips).
Prints a line per round, the requests of the first URL round, and the medians: the URL's time
over the file's, and the extra time in round trips of the server's delay (aim: at most 4).

usage: hls_bench.py MARVOLET_EXE WINPROBE_EXE [ROUNDS]
(with MARVOLET_WINE_DIR, MARVOLET_MEDIA_DIR and MARVOLET_SOURCE_DIR set, as bench/run does)
"""

import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

root = Path(os.environ["MARVOLET_SOURCE_DIR"])
sys.path.insert(0, str(root / "tests" / "e2e" / "support"))
sys.path.insert(0, str(root / "tests" / "e2e" / "url"))
sys.path.insert(0, str(root / "tests" / "win" / "support"))
sys.path.insert(0, str(root / "bench" / "playback"))
from loopback_http import LoopbackServer  # noqa: E402
from marvolet_e2e import (IDM_EXIT, IDM_FILE_OPEN, IDM_PLAY, IDOK, OPEN_DIALOG_TITLE,  # noqa: E402
                          STEP_BOUND, Harness, wait_until, wine_path)
from url_support import URL_COMBO, History, open_url_dialog  # noqa: E402
import display  # noqa: E402

DELAY_MS = 50
SEGMENT_SECONDS = 4
COLOUR = (0x30, 0xC0, 0x50)
TOLERANCE = 40
BM_CLICK = 0x00F5


def make_media(folder):
    """The presentation under folder/hls and the same stream as folder/local.mp4."""
    hls = folder / "hls"
    if not (hls / "index.m3u8").exists():
        hls.mkdir(parents=True, exist_ok=True)
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                        "-f", "lavfi", "-i", "color=c=0x30c050:s=640x360:r=25:d=20",
                        "-f", "lavfi", "-i", "sine=frequency=440:duration=20:sample_rate=44100",
                        "-c:v", "libx264", "-g", "25", "-pix_fmt", "yuv420p", "-c:a", "libmp3lame",
                        "-f", "hls", "-hls_time", str(SEGMENT_SECONDS), "-hls_segment_type", "fmp4",
                        "-hls_playlist_type", "vod", str(hls / "index.m3u8")], check=True)
    with open(folder / "local.mp4", "wb") as out:
        out.write((hls / "init.mp4").read_bytes())
        for segment in sorted(hls.glob("*.m4s"), key=lambda p: int(p.stem[5:])):
            out.write(segment.read_bytes())
    return len(list(hls.glob("*.m4s")))


def painted(screen, point):
    return all(abs(c - e) <= TOLERANCE for c, e in zip(screen.pixel(*point), COLOUR))


def probe_point(player):
    left, top, right, bottom = player.video_area()
    return (left + right) // 2, (top + bottom) // 2


def measure_url(h, screen, url, shown_mark=None):
    """The time from OK to the first frame; shown_mark, if given, is called as it shows."""
    player = h.start_player()
    point = probe_point(player)
    with History(h, []):
        dialog, children = open_url_dialog(player)
        combo = next(c for c in children if c["id"] == URL_COMBO)
        ok = next(c for c in children if c["id"] == IDOK and c["class"] == "Button")
        player.probe("settext", combo["hwnd"], url)
        clicked = time.monotonic()
        h.probe("post", ok["hwnd"], BM_CLICK, 0, 0)
        wait_until("the clip's colour", lambda: painted(screen, point), STEP_BOUND * 2, interval=0)
        shown = time.monotonic()
        if shown_mark:
            shown_mark()
    player.command(IDM_EXIT)
    player.wait_exit()
    return (shown - clicked) * 1000


def sounded(wav):
    """Whether the WAV file holds a sample that is not silence, past any header."""
    try:
        data = wav.read_bytes()[128:]
    except FileNotFoundError:
        return False
    return any(data)


def measure_live(h, url, wav):
    """The time from OK to the first sound in the WAV file."""
    wav.unlink(missing_ok=True)
    player = h.start_player()
    with History(h, []):
        dialog, children = open_url_dialog(player)
        combo = next(c for c in children if c["id"] == URL_COMBO)
        ok = next(c for c in children if c["id"] == IDOK and c["class"] == "Button")
        player.probe("settext", combo["hwnd"], url)
        clicked = time.monotonic()
        h.probe("post", ok["hwnd"], BM_CLICK, 0, 0)
        wait_until("the first sound in the WAV file", lambda: sounded(wav), STEP_BOUND * 2,
                   interval=0.005)
        heard = time.monotonic()
    player.command(IDM_EXIT)
    player.wait_exit()
    return (heard - clicked) * 1000


def measure_file(h, screen, path):
    player = h.start_player()
    point = probe_point(player)
    player.command(IDM_FILE_OPEN)
    dialog = player.wait_dialog(OPEN_DIALOG_TITLE)
    children = h.probe("children", dialog["hwnd"])["children"]
    name_box = next(c for c in children if c["class"] == "Edit" and c["visible"])
    ok = next(c for c in children if c["id"] == IDOK and c["class"] == "Button")
    h.probe("settext", name_box["hwnd"], wine_path(path))
    clicked = time.monotonic()
    h.probe("post", ok["hwnd"], BM_CLICK, 0, 0)
    wait_until("the file's graph", player.rot_names, STEP_BOUND * 2, interval=0.001)
    player.command(IDM_PLAY)
    wait_until("the clip's colour", lambda: painted(screen, point), STEP_BOUND * 2, interval=0)
    shown = time.monotonic()
    player.command(IDM_EXIT)
    player.wait_exit()
    return (shown - clicked) * 1000


def main():
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    with Harness("hls_bench") as h, display.Display(h.display) as screen:
        folder = Path(os.environ["MARVOLET_MEDIA_DIR"]) / "hls-bench"
        segments = make_media(folder)
        wav = h.work / "hls.wav"
        os.environ["MARVOLET_WAV_OUTPUT_PATH"] = wine_path(wav)
        with LoopbackServer(str(folder)) as server:
            url = f"{server.base}/~delay={DELAY_MS}/hls/index.m3u8"
            results = []
            first_requests = None
            for n in range(rounds):
                order = ["url", "file"] if n % 2 == 0 else ["file", "url"]
                times = {}
                for side in order:
                    if side == "url":
                        server.log.clear()
                        times["url"] = measure_url(h, screen, url)
                        if first_requests is None:
                            first_requests = list(server.log)
                    else:
                        times["file"] = measure_file(h, screen, folder / "local.mp4")
                extra = (times["url"] - times["file"]) / DELAY_MS
                results.append((times["url"], times["file"], extra))
                print(f"round {n + 1}: URL {times['url']:.0f} ms, file {times['file']:.0f} ms, "
                      f"ratio {times['url'] / times['file']:.2f}, extra {extra:.1f} round trips",
                      flush=True)
            live_url = f"{server.base}/~delay={DELAY_MS}/~hlslive=5/hls/index.m3u8"
            live = []
            for n in range(rounds):
                live.append(measure_live(h, live_url, wav))
                print(f"live round {n + 1}: OK to first sound {live[-1]:.0f} ms", flush=True)
        print(f"requests of the first URL round, {segments} segments in the presentation "
              f"(the player ends each round at its first frame):")
        for line in first_requests or []:
            print("  " + line)
        ratio = statistics.median(u / f for u, f, _ in results)
        extra = statistics.median(e for _, _, e in results)
        print(f"hls: OK to first frame, URL ({DELAY_MS} ms a reply) over local file: "
              f"median ratio {ratio:.2f}; extra time {extra:.1f} round trips (aim <= 4)")
        aim = SEGMENT_SECONDS * 1000 + 4 * DELAY_MS
        print(f"hls live: OK to first sound ({DELAY_MS} ms a reply, {SEGMENT_SECONDS} s target "
              f"duration): median {statistics.median(live):.0f} ms (aim <= {aim} ms)")


if __name__ == "__main__":
    main()
