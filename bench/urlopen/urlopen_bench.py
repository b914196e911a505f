"""URL open benchmark: OK to the first frame through the URL command, the server's every reply
held back by 50 ms, against the same file opened with File > Open and played, in one Wine
session, in alternating order, for an MP4 with its index at the front (faststart), an MP4 with
its index at the end, and an AVI. The timing is the HLS benchmark's (bench/hls/hls_bench.py).

Prints a line per round (the first with the requests up to its frame), and per file the
medians: the URL's time over the file's, the extra time in round trips of the server's delay,
and the requests the reader made before the first frame (aims: at most 4 round trips for the
faststart MP4 and the AVI, 6 for the other MP4).

usage: urlopen_bench.py MARVOLET_EXE WINPROBE_EXE PLAY_AVI [ROUNDS]
(with MARVOLET_WINE_DIR, MARVOLET_MEDIA_DIR and MARVOLET_SOURCE_DIR set, as bench/run does;
PLAY_AVI is a clip in the colour the HLS benchmark looks for)
"""

import os
import shutil
import statistics
import subprocess
import sys
from pathlib import Path

root = Path(os.environ["MARVOLET_SOURCE_DIR"])
sys.path.insert(0, str(root / "bench" / "hls"))
from hls_bench import (DELAY_MS, Harness, LoopbackServer, display, measure_file,  # noqa: E402
                       measure_url, wine_path)

# name, aim in round trips
CASES = (("front.mp4", 4), ("end.mp4", 6), ("clip.avi", 4))


def make_media(folder, avi):
    """The AVI (the run's clip) and the two MP4s, alike but for where the index is."""
    folder.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(avi, folder / "clip.avi")
    for name, flags in (("front.mp4", ["-movflags", "+faststart"]), ("end.mp4", [])):
        if (folder / name).exists():
            continue
        tmp = folder / f"tmp.{name}"
        # A noisy moving strip on the left makes the file about 20 MB, far more than the
        # reader's first requests, so the index at the end is a jump away; the middle stays
        # the colour the first frame is seen by.
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                        "-f", "lavfi", "-i", "color=c=0x30c050:s=640x360:r=25:d=20",
                        "-f", "lavfi", "-i", "testsrc2=s=240x360:r=25:d=20,noise=alls=60:allf=t",
                        "-f", "lavfi", "-i", "sine=frequency=440:duration=20:sample_rate=44100",
                        "-filter_complex", "[0][1]overlay=0:0:shortest=1[v]",
                        "-map", "[v]", "-map", "2", "-c:v", "libx264", "-g", "25",
                        "-pix_fmt", "yuv420p", "-c:a", "libmp3lame", *flags, str(tmp)], check=True)
        tmp.rename(folder / name)


def main():
    avi = Path(sys.argv[3])
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    folder = Path(os.environ["MARVOLET_MEDIA_DIR"]) / "urlopen-bench"
    make_media(folder, avi)
    summary = []
    with Harness("urlopen_bench") as h, display.Display(h.display) as screen:
        os.environ["MARVOLET_WAV_OUTPUT_PATH"] = wine_path(h.work / "urlopen.wav")
        with LoopbackServer(str(folder)) as server:
            for name, aim in CASES:
                url = f"{server.base}/~delay={DELAY_MS}/{name}"
                results = []
                for n in range(rounds):
                    order = ["url", "file"] if n % 2 == 0 else ["file", "url"]
                    times = {}
                    requests = []
                    for side in order:
                        if side == "url":
                            server.log.clear()
                            times["url"] = measure_url(
                                h, screen, url, lambda: requests.append(list(server.log)))
                        else:
                            times["file"] = measure_file(h, screen, folder / name)
                    extra = (times["url"] - times["file"]) / DELAY_MS
                    results.append((times["url"], times["file"], extra, len(requests[0])))
                    print(f"{name} round {n + 1}: URL {times['url']:.0f} ms, "
                          f"file {times['file']:.0f} ms, extra {extra:.1f} round trips, "
                          f"{len(requests[0])} requests", flush=True)
                    if n == 0:
                        for line in requests[0]:
                            print("  " + line)
                ratio = statistics.median(u / f for u, f, _, _ in results)
                extra = statistics.median(e for _, _, e, _ in results)
                count = statistics.median(r for _, _, _, r in results)
                summary.append(f"urlopen {name}: OK to first frame, URL ({DELAY_MS} ms a reply) "
                               f"over local file: median ratio {ratio:.2f}; {count:.0f} requests; "
                               f"extra time {extra:.1f} round trips (aim <= {aim})")
    for line in summary:
        print(line)


if __name__ == "__main__":
    main()
