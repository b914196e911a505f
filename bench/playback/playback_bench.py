"""Playback benchmark: the real player against a program that only renders the same file.

For each round, in one Wine session:
- the player: started fresh, sent the Open command; its dialog is filled and confirmed, and
  the time runs from the confirmation until the length label shows the length (the graph is
  then built, sized and measured); then Play, and its resident memory is sampled while the
  graph runs;
- render_only: CoCreateInstance(CLSID_FilterGraph) plus RenderFile, timed inside that
  process, then Run, and its resident memory sampled on the same schedule.
Prints the median of each and the two ratios, player over baseline.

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
from marvolet_e2e import (DIALOG_CLASS, IDM_FILE_OPEN, IDM_PLAY, IDOK, OPEN_DIALOG_TITLE,  # noqa: E402
                          STEP_BOUND, WM_CLOSE, Harness, ProbeError, wait_until, wine_path)

BM_CLICK = 0x00F5
LENGTH_TEXT = re.compile(r"^\d+: \d+: \d+$")
STATE_RUNNING = 2
# Memory is sampled over this stretch of playing, the largest value kept.
SAMPLE_SECONDS = 3.0
SAMPLE_INTERVAL = 0.1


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
    player = h.start_player()
    linux_pid = windows_process(player.process, h.marvolet)
    command_at = time.monotonic()
    player.command(IDM_FILE_OPEN)
    dialog = player.wait_dialog(OPEN_DIALOG_TITLE)
    children = h.probe("children", dialog["hwnd"])["children"]
    name_box = next(c for c in children if c["class"] == "Edit" and c["visible"])
    # The file list has id 1 (IDOK) as well.
    ok_button = next(c for c in children if c["id"] == IDOK and c["class"] == "Button")
    h.probe("settext", name_box["hwnd"], wine_path(clip))
    length_label = player.controls()["length_label"]
    # Posted, so the probe is free at once; the label is read in a tight loop, each read
    # waiting for the player's thread, which answers once it has left the open sequence.
    confirmed_at = time.monotonic()
    h.probe("post", ok_button["hwnd"], BM_CLICK, 0, 0)
    wait_until("the length label", lambda: LENGTH_TEXT.match(player.text(length_label)),
               STEP_BOUND * 2, interval=0.002)
    ready_at = time.monotonic()
    if any(w["text"] == OPEN_DIALOG_TITLE for w in player.top_level_windows(DIALOG_CLASS)):
        raise AssertionError("the open dialog is still shown")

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
    return (ready_at - confirmed_at) * 1000, (ready_at - command_at) * 1000, memory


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


def measure_render_only(h, exe, clip):
    process = h.spawn("render_only", [exe, wine_path(clip)],
                      stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    linux_pid = windows_process(process, exe)
    words = read_line(process, STEP_BOUND * 2).split()
    if len(words) != 2 or words[0] != "render_ms":
        raise AssertionError(f"render_only said {words!r}")
    render_ms = float(words[1])
    if read_line(process, STEP_BOUND) != "playing":
        raise AssertionError("render_only did not start playing")
    memory = peak_resident_while(linux_pid, lambda: process.poll() is None)
    process.stdin.write(b"\n")
    process.stdin.close()
    if process.wait(STEP_BOUND) != 0:
        raise AssertionError(f"render_only exited with {process.returncode}")
    return render_ms, memory


def main():
    if len(sys.argv) < 5:
        raise SystemExit(__doc__)
    render_only, clip = sys.argv[3], Path(sys.argv[4]).resolve()
    rounds = int(sys.argv[5]) if len(sys.argv) > 5 else 3
    player_ms, command_ms, player_kib, base_ms, base_kib = [], [], [], [], []
    with Harness("playback_bench") as h:
        for round_number in range(1, rounds + 1):
            # Alternating order, so neither side always runs right after the other's start-up.
            order = ["player", "base"] if round_number % 2 else ["base", "player"]
            for side in order:
                if side == "player":
                    ok_ms, cmd_ms, kib = measure_player(h, clip)
                    player_ms.append(ok_ms)
                    command_ms.append(cmd_ms)
                    player_kib.append(kib)
                else:
                    ms, kib = measure_render_only(h, render_only, clip)
                    base_ms.append(ms)
                    base_kib.append(kib)
            print(f"round {round_number}: player open {player_ms[-1]:.0f} ms "
                  f"({command_ms[-1]:.0f} ms from the command), {player_kib[-1] / 1024:.1f} MiB; "
                  f"render_only {base_ms[-1]:.0f} ms, {base_kib[-1] / 1024:.1f} MiB", flush=True)
    med = statistics.median
    print(f"open to ready graph (median): player {med(player_ms):.0f} ms from the dialog's "
          f"confirmation ({med(command_ms):.0f} ms from the command, dialog included), "
          f"RenderFile alone {med(base_ms):.0f} ms, ratio {med(player_ms) / med(base_ms):.3f}")
    print(f"resident memory while playing (median of peaks): player "
          f"{med(player_kib) / 1024:.1f} MiB, RenderFile alone {med(base_kib) / 1024:.1f} MiB, "
          f"ratio {med(player_kib) / med(base_kib):.3f}")


if __name__ == "__main__":
    main()
