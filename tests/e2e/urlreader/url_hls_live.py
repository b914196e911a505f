"""A live HLS presentation through the URL command of the real player, from the tests' own
server: clip.avi's fMP4 segments (2 s each, looped) in a window of five that moves on one
segment every 2 s, with no EXT-X-ENDLIST. It plays for a minute: the frames on the screen keep
the graph's position (one offset between the clip's time and the position throughout, across
the loop's joins), the WAV file holds the tones for as long as it played, and the player's
memory stays flat. A segment that answers 404 is skipped with the reader's diagnostic and
playback goes on. A master playlist of two live variants plays the one it starts with
throughout, with a moving picture."""

import os
import subprocess
import sys
import time
from pathlib import Path

here = Path(__file__).resolve().parent
sys.path.insert(0, str(here.parent / "support"))
sys.path.insert(0, str(here.parent / "url"))
sys.path.insert(0, str(here.parent.parent / "win" / "support"))
import screen  # noqa: E402
from loopback_http import LoopbackServer  # noqa: E402
from marvolet_e2e import STEP_BOUND, Harness, wait_until, wine_path  # noqa: E402
from url_steps import close, type_url  # noqa: E402
from url_support import Wav, wait_played  # noqa: E402

CLIP_SECONDS = 6
PLAY_SECONDS = 60
TONES = [440, 660]
GROWTH_KIB = 8 * 1024  # of the player's resident memory from 15 s to the end


def hls(h, folder, *video):
    folder.mkdir(parents=True)
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                    "-i", str(h.media_dir / "clip.avi"), "-c:v", "libx264", *video, "-g", "25",
                    "-c:a", "libmp3lame", "-f", "hls", "-hls_time", "2", "-hls_segment_type", "fmp4",
                    "-hls_playlist_type", "vod", str(folder / "index.m3u8")], check=True)


def make_site(h, root):
    hls(h, root / "live")
    # Two variants of the same, a starved one and a full one, each with its own init.
    hls(h, root / "var" / "lo", "-b:v", "40k", "-maxrate", "40k", "-bufsize", "80k")
    hls(h, root / "var" / "hi")
    (root / "var" / "master.m3u8").write_text(
        "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=100000\nlo/index.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=2000000\nhi/index.m3u8\n")


def linux_process(popen, exe):
    """The Linux process that runs the Windows program exe (a child of the one started)."""
    name = Path(exe).name.lower()

    def find():
        for entry in Path("/proc").iterdir():
            try:
                if not entry.name.isdigit() or int((entry / "stat").read_text().rsplit(")", 1)[1].split()[3]) != popen.pid:
                    continue
                first = (entry / "cmdline").read_bytes().split(b"\0")[0].decode(errors="replace")
            except OSError:
                continue
            if first.replace("\\", "/").lower().endswith("/" + name):
                return int(entry.name)
        return None
    return wait_until(f"the Linux process of {name}", find)


def resident_kib(pid):
    for line in (Path("/proc") / str(pid) / "status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    raise AssertionError(f"no VmRSS for process {pid}")


def sample(player):
    """The graph's position around a screenshot, the clip's time in the frame shown, and where
    the picture is not the clip's."""
    before, shot, after = player.graph_state(), player.harness.screenshot(), player.graph_state()
    rect = player.video_place()
    position = (before["position"] + after["position"]) / 2 / 10_000_000
    return {"position": round(position, 2), "spread": (after["position"] - before["position"]) / 1e7,
            "shown": round(screen.bar_fraction(shot, rect) * CLIP_SECONDS, 2),
            "wrong": screen.picture_mismatches(shot, rect)}


def circular_spread(values, period):
    """How far apart values on a circle of the given period are, at most."""
    values = sorted(v % period for v in values)
    gaps = [b - a for a, b in zip(values, values[1:])] + [values[0] + period - values[-1]]
    return period - max(gaps)


def plays_live(h, player, server, wav_path, pid):
    url = server.base + "/~hlslive=5/live/index.m3u8"
    opened = time.monotonic()
    type_url(h, player, url)
    wait_until("the live graph in the running object table", player.rot_names)
    wait_until("the clip's picture in the video area",
               lambda: not screen.picture_mismatches(h.screenshot(), player.video_place()))
    print(f"live HLS: OK to the first frame {time.monotonic() - opened:.2f} s", flush=True)
    samples, memory = [], {}
    while True:
        s = sample(player)
        if s["spread"] < 0.2:  # a screenshot between two close looks at the position
            samples.append(s)
        if s["position"] >= 15 and "early" not in memory:
            memory["early"] = resident_kib(pid)
        if s["position"] >= PLAY_SECONDS:
            break
        h.expect(f"live HLS: playing at {s['position']} s, within {PLAY_SECONDS + STEP_BOUND} s",
                 time.monotonic() - opened < PLAY_SECONDS + 2 * STEP_BOUND, True)
        if time.monotonic() - opened > PLAY_SECONDS + 2 * STEP_BOUND:
            break
        time.sleep(1)
    memory["late"] = resident_kib(pid)
    wrong = [s for s in samples if s["wrong"]]
    h.expect(f"live HLS: the clip's picture in every look ({len(samples)}): {wrong[:2]}", wrong, [])
    # The clip's time in the frame against the position: one offset throughout, so the picture
    # moved with the playback, across segments and the loop's joins.
    offsets = [(s["shown"] - s["position"]) % CLIP_SECONDS for s in samples if not s["wrong"]]
    spread = circular_spread(offsets, CLIP_SECONDS) if offsets else None
    h.expect(f"live HLS: the frames keep one offset to the position, spread {spread} s over "
             f"{len(offsets)} looks", spread is not None and len(offsets) >= 20 and spread <= 0.5,
             True)
    growth = memory["late"] - memory["early"]
    print(f"live HLS: resident memory {memory['early']} KiB at 15 s, {memory['late']} KiB at "
          f"{PLAY_SECONDS} s", flush=True)
    h.expect(f"live HLS: the player's memory grew by {growth} KiB from 15 s to {PLAY_SECONDS} s, "
             f"at most {GROWTH_KIB}", growth <= GROWTH_KIB, True)
    close(player)
    wav = Wav.read(wav_path)
    h.expect("live HLS: the WAV parses", wav.error, None)
    if wav.error:
        return
    h.expect(f"live HLS: {wav.seconds():.1f} s of sound for {PLAY_SECONDS} s played",
             wav.seconds() >= PLAY_SECONDS - 2, True)
    fractions = [0.1, 0.25, 0.4, 0.55, 0.7, 0.85]
    wrong = [(f, m) for f in fractions if (m := wav.tone_mismatches(TONES, at=f))]
    # A join of the loop decodes as a few hundredths of a second of the encoder's padding.
    h.expect(f"live HLS: each side's tone across the WAV, {len(wrong)} of {len(fractions)} "
             f"stretches wrong (at most 1): {wrong}", len(wrong) <= 1, True)


def moves_on(h, player, what):
    """The clip's picture, then another frame of it."""
    first = sample(player)
    h.expect(f"{what}: the clip's picture {first['wrong'][:2]}", first["wrong"], [])
    seen = []

    def later():
        seen.append(sample(player))
        return seen[-1]["shown"] != first["shown"] and not seen[-1]["wrong"]
    try:
        wait_until(f"{what}: a later frame", later)
    except AssertionError as error:
        raise AssertionError(f"{error}; first {first}, then {seen[-3:]}") from None


def skips_missing(h, player, server):
    """Segment 5 (the first after the three the stream starts with) answers 404."""
    before = len(player.debug_texts())
    type_url(h, player, server.base + "/~hlslive=5/~gone=5/live/index.m3u8")
    wait_until("the live graph in the running object table", player.rot_names)
    wait_until("the reader's diagnostic of the skipped segment",
               lambda: any("live segment 5 failed 3 times and is skipped" in t
                           for t in player.debug_texts()[before:]), timeout=30)
    # Past the segment that was skipped (2 s after the three before it) and on.
    played = wait_played(player, 12)
    moves_on(h, player, "after the skip")
    print(f"live HLS with a missing segment: played {played:.1f} s", flush=True)
    close(player)


def stays_on_one_variant(h, player, server):
    """A master playlist of two live variants whose encoder settings differ: the platform's
    splitter keeps the first initialization section's decoder set-up through the stream, so a
    switch would freeze the picture (the sound goes on). Playback stays on the variant it
    starts with, the lower of the two middles, and the picture moves on."""
    logged = len(server.log)
    type_url(h, player, server.base + "/~hlslive=5/var/master.m3u8")
    wait_until("the graph of the variants in the running object table", player.rot_names)
    wait_played(player, 8)
    moves_on(h, player, "variants")

    def asked(variant):
        return [line for line in server.log[logged:] if f"/var/{variant}/_seq/" in line]
    h.expect(f"variants: segments of the lower asked ({len(asked('lo'))})", len(asked("lo")) >= 4,
             True)
    h.expect("variants: segments of the higher asked", asked("hi"), [])
    close(player)


with Harness("url_hls_live") as h:
    root = h.work / "site"
    make_site(h, root)
    wav_path = h.work / "url.wav"
    os.environ["MARVOLET_WAV_OUTPUT_PATH"] = wine_path(wav_path)
    with LoopbackServer(str(root)) as server:
        player = h.start_player()
        pid = linux_process(player.process, h.marvolet)
        plays_live(h, player, server, wav_path, pid)
        skips_missing(h, player, server)
        stays_on_one_variant(h, player, server)
