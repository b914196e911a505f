"""Long runs, in one Wine session, with one table at the end:
- in one process each (long_run_bench): the player's own handlers on real graphs, Open/Play/
  Close and Filter1 cycles of a short clip; the bare baseline program (the same graph with the
  GDI renderer, built, run and released); and the baseline's variants, each leaving one part
  out or adding one step, which tell where the platform's growth comes from. Handles, GDI and
  USER objects, threads and private bytes are counted inside the process; its Linux side (the
  resident size and the thread count, GStreamer's threads included) is read here after each
  cycle;
- end to end: the real marvolet.exe driven through its menu and open dialog for Open/Play/
  Close and Filter1 cycles, its working set (resident size) and Linux threads read from here;
- on the host, the same clip through GStreamer alone (gst_cycles), which tells the growth of
  GStreamer's own elements from that of Wine's graph around them;
- a ten-minute clip played through in the real player, with the clock and the slider checked
  at the end against the graph's own position.
Each slope is per cycle, from the cycles after the warm-up.

usage: long_run.py MARVOLET_EXE WINPROBE_EXE LONG_RUN_BENCH GST_CYCLES CLIP TEN_MINUTE_CLIP
           [--open N] [--filter N] [--baseline N] [--variants N] [--native N] [--e2e N]
           [--no-ten-minutes]
(a count of 0 leaves that run out; bench/run harden passes $MARVOLET_LONG_RUN_ARGS on)
(with MARVOLET_WINE_DIR, MARVOLET_MEDIA_DIR and MARVOLET_SOURCE_DIR set, as bench/run does)
"""

import argparse
import os
import select
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(os.environ["MARVOLET_SOURCE_DIR"]) / "tests" / "e2e" / "support"))
sys.path.insert(0, str(Path(os.environ["MARVOLET_SOURCE_DIR"]) / "bench" / "playback"))
from marvolet_e2e import (IDM_EXIT, IDM_FILE_CLOSE, IDM_FILE_OPEN, IDM_FILTER1, IDM_PLAY, STATE_RUNNING,  # noqa: E402
                          UNITS_PER_SECOND, Harness, clock_text, wait_until, wine_path)
from playback_bench import windows_process  # noqa: E402

VARIANTS = ["graph-only", "source-only", "no-run", "no-grabber", "no-audio", "no-video",
            "free-libraries", "clockless"]
# The bare program that the player's aims are set against: the baseline's graph with one audio
# renderer kept for the whole run, as the player keeps its own. The baseline proper makes a
# fresh renderer every cycle, and Wine's DirectSound renderer leaves memory behind each time,
# which the player avoids by design: set against that, the player could not miss.
LIKE_FOR_LIKE = "bare reuse-audio"
TEN_MINUTES = 600
# How far the end-of-clip clock may stand from the graph's own position, in seconds.
CLOCK_SLACK = 2


# What each program has printed past its last whole line.
_pending = {}


def read_line(process, timeout):
    """The program's next line, stripped of its indent; within timeout seconds."""
    deadline = time.monotonic() + timeout
    out = process.stdout.fileno()
    pending = _pending.pop(process, b"")
    while b"\n" not in pending:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([out], [], [], left)[0]:
            raise AssertionError(f"no line from the program within {timeout} s")
        chunk = os.read(out, 65536)
        if not chunk:
            raise AssertionError("the program ended before its report")
        pending += chunk
    line, _pending[process] = pending.split(b"\n", 1)
    return line.decode(errors="replace").strip()


def slope(ys):
    n = len(ys)
    if n < 2:
        return 0.0
    mean_x, mean_y = (n - 1) / 2, sum(ys) / n
    return sum((x - mean_x) * (y - mean_y) for x, y in enumerate(ys)) / sum((x - mean_x) ** 2 for x in range(n))


def linux_status(pid):
    fields = {}
    for line in (Path("/proc") / str(pid) / "status").read_text().splitlines():
        name, _, value = line.partition(":")
        fields[name] = value.split()
    return int(fields["VmRSS"][0]) / 1024, int(fields["Threads"][0])


def smaps_rss(pid):
    """Resident KiB of the process by mapping: "[heap]" (the Linux C library's heap, which
    GStreamer allocates from), "anonymous" (Wine's own memory for the Windows side among it),
    or the mapped file's name."""
    kinds, kind = {}, None
    for line in (Path("/proc") / str(pid) / "smaps").read_text(errors="replace").splitlines():
        fields = line.split()
        if len(fields) >= 5 and "-" in fields[0] and ":" in fields[3]:
            path = " ".join(fields[5:])
            kind = path if path.startswith("[") else (Path(path).name if path else "anonymous")
        elif fields and fields[0] == "Rss:" and kind:
            kinds[kind] = kinds.get(kind, 0) + int(fields[1])
    return kinds


def grown_mappings(before, after, cycles, top=4):
    grown = sorted(((after.get(k, 0) - before.get(k, 0), k) for k in after), reverse=True)
    return ", ".join(f"{k} {kib / 1024 / cycles:+.3f}" for kib, k in grown[:top] if kib > 0) or "none"


def in_process(h, bench, what, cycles, clip):
    """One long_run_bench run: its own row, plus the Linux side sampled after each cycle."""
    warm_up = max(cycles // 10, 5)
    process = h.spawn(what.replace(":", "-"), [bench, what, str(cycles), clip, str(warm_up)],
                      stdout=subprocess.PIPE)
    pid = windows_process(process, bench)
    rss, threads, report = [], [], []
    maps_before = maps_after = None
    while True:
        line = read_line(process, 120)
        if line.startswith("cycle "):
            done = int(line.split()[1])
            if done >= warm_up:
                sample = linux_status(pid)
                rss.append(sample[0])
                threads.append(sample[1])
                if done == warm_up:
                    maps_before = smaps_rss(pid)
                if done == cycles:
                    maps_after = smaps_rss(pid)
            continue
        report.append(line)
        if line.startswith("row "):
            break
    status = process.wait(60)
    if status:
        raise AssertionError(f"long_run_bench {what} exited with {status}")
    # (read_line strips the lines' indents: the report's first line heads the others)
    print("\n".join(report[:1] + ["  " + line for line in report[1:-1]]), flush=True)
    if maps_before and maps_after:
        print(f"  resident MiB a cycle by mapping: {grown_mappings(maps_before, maps_after, cycles - warm_up)}",
              flush=True)
    fields = report[-1].split()
    row = dict(zip(["ws", "private", "handles", "gdi", "user", "threads", "ms"], map(float, fields[2:])))
    row.update(cycles=cycles - warm_up, linux_rss=slope(rss), linux_threads=slope(threads))
    return row


def native_cycles(program, clip, cycles):
    """GStreamer alone on the host, the same clip: only the Linux side exists."""
    warm_up = max(cycles // 10, 5)
    process = subprocess.Popen([program, str(clip), str(cycles)], stdout=subprocess.PIPE)
    rss, threads = [], []
    start = None
    while True:
        line = read_line(process, 120)
        done = int(line.split()[1])
        if done == warm_up:
            start = time.monotonic()
        if done >= warm_up:
            sample = linux_status(process.pid)
            rss.append(sample[0])
            threads.append(sample[1])
        if done == cycles:
            break
    if process.wait(60):
        raise AssertionError("gst_cycles failed")
    ms = (time.monotonic() - start) * 1000 / max(len(rss) - 1, 1)
    print(f"GStreamer alone: {len(rss)} cycles after {warm_up}, {ms:.0f} ms a cycle, "
          f"resident {rss[0]:.1f} -> {rss[-1]:.1f} MiB, threads {threads[0]} -> {threads[-1]}", flush=True)
    return {"cycles": len(rss), "ms": ms, "linux_rss": slope(rss), "linux_threads": slope(threads)}


def e2e_cycles(h, clip, cycles, filtered):
    """Cycles of the real player through its menu and dialog; the Linux side read after each."""
    warm_up = max(cycles // 10, 3)
    player = h.start_player()
    pid = windows_process(player.process, h.marvolet)
    rss, threads = [], []
    start = None
    for i in range(cycles):
        if i == warm_up:
            start = time.monotonic()
        player.open_media(clip, IDM_FILTER1 if filtered else IDM_FILE_OPEN)
        if not filtered:
            player.command(IDM_PLAY)
        wait_until("the graph playing", lambda: (lambda s: s["state"] == STATE_RUNNING and
                                                 s["position"] >= UNITS_PER_SECOND // 3)(player.graph_state()))
        player.command(IDM_FILE_CLOSE)
        wait_until("the graph gone", lambda: not player.rot_names())
        if i >= warm_up:
            sample = linux_status(pid)
            rss.append(sample[0])
            threads.append(sample[1])
    player.command(IDM_EXIT)
    player.wait_exit()
    ms = (time.monotonic() - start) * 1000 / max(len(rss), 1)
    print(f"e2e {'Filter1' if filtered else 'Open'}: {len(rss)} cycles after {warm_up}, {ms:.0f} ms a cycle, "
          f"resident {rss[0]:.1f} -> {rss[-1]:.1f} MiB, Linux threads {threads[0]} -> {threads[-1]}", flush=True)
    return {"cycles": len(rss), "ms": ms, "linux_rss": slope(rss), "linux_threads": slope(threads)}


def ten_minutes(h, clip):
    """The clip played through: at the end the clock shows its length, the slider stands at its
    end, and the graph's position agrees with both."""
    player = h.start_player()
    player.open_media(clip)
    player.command(IDM_PLAY)
    began = time.monotonic()
    end = clock_text(TEN_MINUTES)
    player.wait_clock(end, timeout=TEN_MINUTES + 60)
    took = time.monotonic() - began
    position = player.graph_state()["position"] / UNITS_PER_SECOND
    slider = player.seekbar()
    time.sleep(3)  # the clock must stay at the end
    still = player.clock()
    player.command(IDM_FILE_CLOSE)
    player.command(IDM_EXIT)
    player.wait_exit()
    good = (slider["pos"] == slider["max"] == TEN_MINUTES and still == end and
            abs(position - TEN_MINUTES) <= CLOCK_SLACK)
    print(f"ten-minute clip: clock {end!r} after {took:.1f} s of playing, graph position {position:.1f} s, "
          f"slider {slider['pos']}/{slider['max']}, clock 3 s later {still!r}: {'right' if good else 'WRONG'}",
          flush=True)
    return good


def aims(rows):
    """The player's lines with their aims, against the like-for-like bare program's row; the
    baseline's working-set slope is printed beside it, for the platform's share."""
    base, fresh = rows.get(LIKE_FOR_LIKE), rows.get("bare baseline")
    lines = []
    for name in ("player Open/Play/Close", "player Filter1"):
        r = rows.get(name)
        if not r or not base:
            continue
        # A bare program that did not grow leaves no ratio to take.
        ratio = r["ws"] / base["ws"] if base["ws"] > 0 else float("nan")
        beside = f"; the baseline with a fresh audio renderer each cycle {fresh['ws']:+.3f}" if fresh else ""
        lines.append(f"{name}: working-set slope over the bare program's with one audio renderer kept: ratio "
                     f"{ratio:.3f} (aim <= 1.00)  {r['ws']:+.3f} against {base['ws']:+.3f} MiB a cycle{beside}")
        lines.append(f"{name}: handles a cycle over the same bare program's: {r['handles']:+.2f} against "
                     f"{base['handles']:+.2f} (aim <= baseline)")
        for key, what in (("gdi", "GDI objects"), ("user", "USER objects"), ("threads", "threads")):
            lines.append(f"{name}: {what} a cycle: {r[key]:+.3f} (aim 0)")
    return lines


def main():
    parser = argparse.ArgumentParser()
    for name in ("marvolet", "winprobe", "bench", "gst_cycles", "clip", "ten_minute_clip"):
        parser.add_argument(name)
    parser.add_argument("--open", type=int, default=500)
    parser.add_argument("--filter", type=int, default=200)
    parser.add_argument("--baseline", type=int, default=100)
    parser.add_argument("--variants", type=int, default=30)
    parser.add_argument("--native", type=int, default=100)
    parser.add_argument("--e2e", type=int, default=100)
    parser.add_argument("--no-ten-minutes", action="store_true")
    args = parser.parse_args()
    sys.argv[1:] = [args.marvolet, args.winprobe]  # what the harness reads
    rows, e2e = [], []
    with Harness("long_run") as h:
        clip = wine_path(args.clip)
        # A count of 0 leaves that run out.
        runs = [("player Open/Play/Close", "open", args.open), ("player Filter1", "filter", args.filter),
                (LIKE_FOR_LIKE, "bare:reuse-audio", args.baseline), ("bare baseline", "bare:baseline", args.baseline)]
        runs += [(f"bare {v}", f"bare:{v}", args.variants) for v in VARIANTS]
        for name, what, cycles in runs:
            if cycles:
                rows.append((name, in_process(h, args.bench, what, cycles, clip)))
        if args.native:
            e2e.append(("GStreamer alone (host)", native_cycles(args.gst_cycles, args.clip, args.native)))
        if args.e2e:
            e2e += [("e2e player Open", e2e_cycles(h, clip, args.e2e, False)),
                   ("e2e player Filter1", e2e_cycles(h, clip, max(args.e2e // 2, 10), True))]
        ten = None if args.no_ten_minutes else ten_minutes(h, wine_path(args.ten_minute_clip))

    print("\nslopes per cycle after the warm-up (in-process counts; working set and threads of the Linux side)")
    print(f"{'run':<24}{'cycles':>7}{'ms':>7}{'handles':>9}{'GDI':>6}{'USER':>6}{'threads':>9}"
          f"{'private':>9}{'WS MiB':>8}{'RSS MiB':>9}{'Linux thr':>10}")
    for name, r in rows:
        print(f"{name:<24}{r['cycles']:>7}{r['ms']:>7.0f}{r['handles']:>9.2f}{r['gdi']:>6.2f}{r['user']:>6.2f}"
              f"{r['threads']:>9.2f}{r['private']:>9.3f}{r['ws']:>8.3f}{r['linux_rss']:>9.3f}"
              f"{r['linux_threads']:>10.2f}")
    for name, r in e2e:
        print(f"{name:<24}{r['cycles']:>7}{r['ms']:>7.0f}{'':>9}{'':>6}{'':>6}{'':>9}{'':>9}{'':>8}"
              f"{r['linux_rss']:>9.3f}{r['linux_threads']:>10.2f}")
    # The player's growth over the like-for-like bare program's, on the same graph in the same
    # run; the counts that are exact in their own units.
    for line in aims(dict(rows)):
        print(line)
    if ten is not None:
        print(f"ten-minute clip: clock and slider at the end agree with the graph: {'yes' if ten else 'NO'} "
              f"(aim yes)")


if __name__ == "__main__":
    main()
