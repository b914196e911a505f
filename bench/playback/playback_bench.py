"""Playback benchmark: the real player against a program that only renders the same file.

Each round, in one Wine session, in a rotating order:
- the player, started fresh and sent the Open command; its dialog is filled and confirmed.
  Its open time runs from the dialog's return (the caption takes the path) until the length
  label shows the length: the graph is then created, rendered, attached, sized and measured.
  The time from the command is printed too; it holds Wine's dialog opening and closing
  (not the time it waits for its user), which the baseline has not. Then Play, and its resident memory is sampled while the graph runs;
- render_only: CoCreateInstance(CLSID_FilterGraph) plus RenderFile, timed inside that
  process, then Run, and its resident memory sampled on the same schedule;
- render_only --like-player: the same with the player's Sample Grabber and GDI renderer
  added first, which tells the player's own cost from the platform's cost of those filters.
Prints a line per round, then one line per ratio of medians: open time and memory, each of
the player over both baselines.

usage: playback_bench.py MARVOLET_EXE WINPROBE_EXE RENDER_ONLY_EXE CLIP [ROUNDS]
(with MARVOLET_WINE_DIR, MARVOLET_MEDIA_DIR and MARVOLET_SOURCE_DIR set, as bench/run does)
"""

import os
import re
import select
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(os.environ["MARVOLET_SOURCE_DIR"]) / "tests" / "e2e" / "support"))
from marvolet_e2e import (IDM_FILE_OPEN, IDM_PLAY, IDOK, OPEN_DIALOG_TITLE, START_BOUND,  # noqa: E402
                          STEP_BOUND, WM_CLOSE, Harness, ProbeError, wait_until, wine_path)

BM_CLICK = 0x00F5
LENGTH_TEXT = re.compile(r"^\d+: \d+: \d+$")
STATE_RUNNING = 2
# Memory is sampled over this stretch of playing, the largest value kept.
SAMPLE_SECONDS = 3.0
SAMPLE_INTERVAL = 0.1
AIM = 1.10


def session_processes(session):
    """Linux process ids in the given session."""
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[3]) == session:
            found.append(int(entry.name))
    return found


def windows_process(popen, exe):
    """The Linux process that runs the Windows program exe, started by Harness.spawn in a
    session of its own (wine-run's shell and Wine's loader are not it)."""
    name = Path(exe).name.lower()

    def find():
        for pid in session_processes(popen.pid):
            try:
                argv = (Path("/proc") / str(pid) / "cmdline").read_bytes().split(b"\0")
            except OSError:
                continue
            first = argv[0].decode(errors="replace").replace("\\", "/").lower()
            if first.endswith("/" + name) or first == name:
                return pid
        return None
    return wait_until(f"the Linux process of {name}", find)


def resident_kib(pid):
    for line in (Path("/proc") / str(pid) / "status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    raise AssertionError(f"no VmRSS for process {pid}")


def peak_resident_while(pid, still_running):
    peak = 0
    deadline = time.monotonic() + SAMPLE_SECONDS
    while time.monotonic() < deadline:
        if not still_running():
            raise AssertionError("the program stopped while its memory was being sampled")
        peak = max(peak, resident_kib(pid))
        time.sleep(SAMPLE_INTERVAL)
    return peak


def measure_player(h, clip):
    """Times of one Open, in ms from the command (the time the dialog waits for its user
    left out) and from the dialog's return, and the peak resident memory while playing, of a
    freshly started player; then its memory before the command and once the dialog was
    gone."""
    player = h.start_player()
    linux_pid = windows_process(player.process, h.marvolet)
    idle_kib = resident_kib(linux_pid)
    command_at = time.monotonic()
    player.command(IDM_FILE_OPEN)
    dialog = player.wait_dialog(OPEN_DIALOG_TITLE)
    shown_at = time.monotonic()
    children = h.probe("children", dialog["hwnd"])["children"]
    name_box = next(c for c in children if c["class"] == "Edit" and c["visible"])
    # The file list has id 1 (IDOK) as well.
    ok_button = next(c for c in children if c["id"] == IDOK and c["class"] == "Button")
    path = wine_path(clip)
    h.probe("settext", name_box["hwnd"], path)
    length_label = player.controls()["length_label"]["hwnd"]
    # The stored captions are read without waiting for the player's thread, so both moments
    # are seen as they happen: the caption takes the path as soon as the dialog has returned
    # (Wine's dialog takes a while to close), the length label is filled once the graph is
    # built, sized and measured, just before the running-object-table entry.
    clicked_at = time.monotonic()
    h.probe("post", ok_button["hwnd"], BM_CLICK, 0, 0)
    wait_until("the path in the caption", lambda: player.info()["text"] == path,
               STEP_BOUND, interval=0.001)
    returned_at = time.monotonic()
    dialog_kib = resident_kib(linux_pid)
    wait_until("the length label", lambda: LENGTH_TEXT.match(h.probe("info", length_label)["text"]),
               STEP_BOUND * 2, interval=0.001)
    ready_at = time.monotonic()

    player.command(IDM_PLAY)
    names = wait_until("the graph in the running object table", player.rot_names)

    def running():
        try:
            return h.probe("graphstate", names[0])["state"] == STATE_RUNNING
        except ProbeError:
            return False
    wait_until("the player's graph running", running)
    memory = peak_resident_while(linux_pid, lambda: player.process.poll() is None)
    h.probe("post", player.hwnd, WM_CLOSE, 0, 0)
    player.wait_exit()
    # The user's time in the dialog (here, the bench filling it in) is left out.
    command_ms = ((shown_at - command_at) + (ready_at - clicked_at)) * 1000
    return command_ms, (ready_at - returned_at) * 1000, memory, idle_kib, dialog_kib


def read_line(process, timeout):
    deadline = time.monotonic() + timeout
    line = b""
    out = process.stdout.fileno()
    while not line.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([out], [], [], left)[0]:
            raise AssertionError("render_only did not answer")
        byte = os.read(out, 1)
        if not byte:
            raise AssertionError(f"render_only ended; exit status {process.wait()}")
        line += byte
    return line.decode().strip()


def measure_render_only(h, exe, clip, options):
    """RenderFile's time as render_only measured it, its peak memory while playing, and its
    memory before it did anything."""
    process = h.spawn("render_only", [exe, *options, wine_path(clip)],
                      stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    linux_pid = windows_process(process, exe)
    if read_line(process, START_BOUND) != "started":
        raise AssertionError("render_only did not start")
    started_kib = resident_kib(linux_pid)
    process.stdin.write(b"\n")
    process.stdin.flush()
    words = read_line(process, STEP_BOUND * 2).split()
    if len(words) != 4 or words[0] != "render_ms" or words[2] != "create_ms":
        raise AssertionError(f"render_only said {words!r}")
    render_ms = float(words[1])
    if read_line(process, STEP_BOUND) != "playing":
        raise AssertionError("render_only did not start playing")
    memory = peak_resident_while(linux_pid, lambda: process.poll() is None)
    process.stdin.write(b"\n")
    process.stdin.close()
    if process.wait(STEP_BOUND) != 0:
        raise AssertionError(f"render_only exited with {process.returncode}")
    return render_ms, memory, started_kib


def main():
    if len(sys.argv) < 5:
        raise SystemExit(__doc__)
    render_only, clip = sys.argv[3], Path(sys.argv[4]).resolve()
    rounds = int(sys.argv[5]) if len(sys.argv) > 5 else 5
    sides = {
        "player": lambda h: measure_player(h, clip),
        "base": lambda h: measure_render_only(h, render_only, clip, []),
        "like": lambda h: measure_render_only(h, render_only, clip, ["--like-player"]),
    }
    results = {side: [] for side in sides}
    with Harness("playback_bench") as h:
        for round_number in range(1, rounds + 1):
            # A different order each round, so no side always runs right after another's.
            order = list(sides)[round_number % 3:] + list(sides)[:round_number % 3]
            for side in order:
                results[side].append(sides[side](h))
            command_ms, build_ms, player_kib = results["player"][-1][:3]
            print(f"round {round_number}: player {build_ms:.0f} ms from the dialog's return "
                  f"({command_ms:.0f} ms from the command), {player_kib / 1024:.1f} MiB; "
                  f"RenderFile alone {results['base'][-1][0]:.0f} ms, "
                  f"{results['base'][-1][1] / 1024:.1f} MiB; with the player's filters "
                  f"{results['like'][-1][0]:.0f} ms, {results['like'][-1][1] / 1024:.1f} MiB",
                  flush=True)

    def median(side, field):
        return statistics.median(r[field] for r in results[side])
    command_ms, build_ms, player_kib = (median("player", i) for i in range(3))
    base_ms, base_kib = median("base", 0), median("base", 1)
    like_ms, like_kib = median("like", 0), median("like", 1)
    aim = f"(aim <= {AIM:.2f})"
    print(f"playback open to ready graph, player over RenderFile alone: ratio "
          f"{build_ms / base_ms:.3f} {aim}  medians of {rounds}: player {build_ms:.0f} ms from the "
          f"dialog's return, RenderFile alone {base_ms:.0f} ms")
    print(f"playback open to ready graph, player over RenderFile with the player's filters: ratio "
          f"{build_ms / like_ms:.3f} {aim}  {like_ms:.0f} ms with the Sample Grabber and GDI "
          f"renderer added first")
    print(f"playback memory while playing, player over RenderFile alone: ratio "
          f"{player_kib / base_kib:.3f} {aim}  {player_kib / 1024:.1f} MiB against "
          f"{base_kib / 1024:.1f} MiB")
    print(f"playback memory while playing, player over RenderFile with the player's filters: ratio "
          f"{player_kib / like_kib:.3f} {aim}  against {like_kib / 1024:.1f} MiB")
    print(f"(from the Open command the player takes {command_ms:.0f} ms, Wine's open dialog "
          f"included but not its user's time in it)")
    idle_kib, dialog_kib = median("player", 3), median("player", 4)
    like_started_kib = median("like", 2)
    print(f"(memory: the player holds {idle_kib / 1024:.1f} MiB with its window up, "
          f"{dialog_kib / 1024:.1f} MiB once the dialog is gone, and adds "
          f"{(player_kib - dialog_kib) / 1024:.1f} MiB for the graph; render_only holds "
          f"{like_started_kib / 1024:.1f} MiB before it starts and adds "
          f"{(like_kib - like_started_kib) / 1024:.1f} MiB for the graph with the player's "
          f"filters)")


if __name__ == "__main__":
    main()
