"""Playback benchmark: the real player against same_graph, a bare program that builds the same
graph for the same file with the platform's calls alone (SameGraph.h), both driven and read
from outside in the same ways, in one Wine session.

Each round starts each program fresh, in an order that alternates, and walks it through what
a user does: the Open command, the file chosen in the dialog and OK, Play once the length
shows, then a fast drag of the slider while it plays, and more Opens of the same file.
Taken on the way, for both:
- the Open command to the dialog on screen (its X window viewable);
- open to ready: from the dialog's return (the caption takes the path) to the length label
  showing the length, cold (the first open of the process) and warm (the later ones);
- the dialog's OK to the first frame painted: the clip's colour on the display where the
  video shows, Play posted the moment the length shows;
- Play to the clock's first tick (its label reading "0: 0: 1");
- resident memory with the window up, with the dialog on screen (its libraries loaded) and
  while playing: the graph's share is what playing adds over the dialog;
- the time per slider notification while playing (winprobe's slide: the thumb moved and
  WM_HSCROLL sent, each handled before the next), which stops, seeks and restarts the graph.
Both graphs are checked to be the same: from the running object table, the same filters by
name with the same connections, the video passing the Sample Grabber in RGB24 on its way from
the decoder to the GDI renderer. Every dialog and window is marked as a window manager would
mark it, so that no close waits for one.

usage: playback_bench.py MARVOLET_EXE WINPROBE_EXE SAME_GRAPH_EXE CLIP WIDTH HEIGHT [ROUNDS]
(with MARVOLET_WINE_DIR, MARVOLET_MEDIA_DIR and MARVOLET_SOURCE_DIR set, as bench/run does;
the clip shows one flat colour, CLIP_COLOUR, for the first frame to be seen by)
"""

import os
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(os.environ["MARVOLET_SOURCE_DIR"]) / "tests" / "e2e" / "support"))
from marvolet_e2e import (DIALOG_CLASS, IDM_FILE_OPEN, IDM_PLAY, IDOK, OPEN_DIALOG_TITLE,  # noqa: E402
                          RGB_SUBTYPES, START_BOUND, STEP_BOUND, WM_CLOSE, Harness, ProbeError,
                          clock_text, wait_until, wine_path)
import display  # noqa: E402

BM_CLICK = 0x00F5
WM_COMMAND = 0x0111
CLIP_COLOUR = (0x30, 0xC0, 0x50)
COLOUR_TOLERANCE = 40
STATE_RUNNING = 2
AIM = 1.10
SAMPLE_SECONDS = 1.5
SAMPLE_INTERVAL = 0.1
DRAG_NOTIFICATIONS = 60
WARM_OPENS = 3
FRAME_MS = 40  # the clip's 25 frames a second
GDI_RENDERER = "{70E102B0-5556-11CE-97C0-00AA0055595A}"  # CLSID_VideoRenderer
AUDIO_RENDERER, AUDIO_PIN = "Default DirectSound Device", "Audio Input pin (rendered)"
BASELINE_CLASS, BASELINE_STRIP = "MarvoletSameGraph", 28


def resident_kib(pid):
    for line in (Path("/proc") / str(pid) / "status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    raise AssertionError(f"no VmRSS for process {pid}")


def windows_process(popen, exe):
    """The Linux process that runs the Windows program exe, started by Harness.spawn in a
    session of its own (wine-run's shell and Wine's loader are not it)."""
    name = Path(exe).name.lower()

    def find():
        for entry in Path("/proc").iterdir():
            try:
                if not entry.name.isdigit() or int((entry / "stat").read_text().rsplit(")", 1)[1].split()[3]) != popen.pid:
                    continue
                first = (entry / "cmdline").read_bytes().split(b"\0")[0].decode(errors="replace")
            except OSError:
                continue
            first = first.replace("\\", "/").lower()
            if first.endswith("/" + name) or first == name:
                return int(entry.name)
        return None
    return wait_until(f"the Linux process of {name}", find)


def wait_fast(what, check, timeout=STEP_BOUND):
    """wait_until without a pause between looks: each look is a probe round trip already."""
    return wait_until(what, check, timeout, interval=0)


class Program:
    """One program under the bench, player or baseline, started fresh; what differs between
    the two is only where their windows are."""

    def __init__(self, h, name):
        self.h, self.name = h, name
        self.hwnd = self.pid = self.linux_pid = self.process = None

    def caption(self):
        return self.h.probe("info", self.hwnd)["text"]

    def stored_text(self, hwnd):
        # "info" reads the stored text, without waiting for the program's busy thread.
        return self.h.probe("info", hwnd)["text"]

    def post(self, command):
        self.h.probe("post", self.hwnd, WM_COMMAND, command, 0)

    def rot_item(self):
        suffix = f" pid {self.pid:08x}"
        names = [n for n in self.h.probe("rot")["names"] if n.startswith("FilterGraph ") and n.endswith(suffix)]
        return names[0] if len(names) == 1 else None

    def close(self):
        self.h.probe("post", self.hwnd, WM_CLOSE, 0, 0)
        try:
            self.process.wait(STEP_BOUND)
        except Exception:
            raise AssertionError(f"{self.name} did not exit") from None


class Player(Program):
    def __init__(self, h):
        super().__init__(h, "player")

    def start(self):
        player = self.h.start_player()
        self.process, self.hwnd, self.pid = player.process, player.hwnd, player.pid
        self.linux_pid = windows_process(self.process, self.h.marvolet)
        controls = player.controls()
        self.length, self.clock = controls["length_label"]["hwnd"], controls["time_label"]["hwnd"]
        self.slider = controls["seekbar"]["hwnd"]
        self.video_top = controls["toolbar"]["rect"][3]


class Baseline(Program):
    def __init__(self, h, exe):
        super().__init__(h, "same_graph")
        self.exe = exe

    def start(self):
        self.process = self.h.spawn("same_graph", [self.exe])
        window = wait_until("same_graph's window", lambda: next(
            (w for w in self.h.probe("list", BASELINE_CLASS)["windows"] if w["visible"]), None), START_BOUND)
        self.hwnd, self.pid = window["hwnd"], window["pid"]
        self.h.mark_managed(window)
        self.linux_pid = windows_process(self.process, self.exe)
        children = {c["id"]: c["hwnd"] for c in self.h.probe("children", self.hwnd)["children"]}
        self.slider, self.length, self.clock = children[1], children[2], children[3]
        self.video_top = self.h.probe("info", self.hwnd)["client"][1] + BASELINE_STRIP


class Bench:
    def __init__(self, h, screen, clip, width, height):
        self.h, self.screen, self.clip = h, screen, clip
        self.path = wine_path(clip)
        self.width, self.height = width, height
        self.length_text = None  # read from the player's first open

    def dialog(self, program):
        """The open dialog of the program, once it is on the screen."""
        def shown():
            info = self.h.probe("find", DIALOG_CLASS, OPEN_DIALOG_TITLE)
            return info if info["hwnd"] and info["pid"] == program.pid and info["visible"] \
                and self.screen.viewable(info["xwin"]) else None
        return wait_fast(f"{program.name}'s open dialog on the screen", shown)

    def choose(self, program, dialog):
        """Fills in the path and marks the dialog managed; returns its OK button."""
        children = self.h.probe("children", dialog["hwnd"])["children"]
        name_box = next(c for c in children if c["class"] == "Edit" and c["visible"])
        self.h.probe("settext", name_box["hwnd"], self.path)
        self.h.mark_managed(dialog)
        return next(c for c in children if c["id"] == IDOK and c["class"] == "Button")

    def open(self, program, result, key):
        """Open command to dialog, then OK to ready; returns the moment OK was clicked."""
        command_at = time.monotonic()
        program.post(IDM_FILE_OPEN)
        dialog = self.dialog(program)
        result.setdefault(f"dialog_{key}", []).append((time.monotonic() - command_at) * 1000)
        result.setdefault("dialog_kib", [resident_kib(program.linux_pid)])
        ok = self.choose(program, dialog)
        if program.caption() == self.path or program.stored_text(program.length):
            raise AssertionError(f"{program.name} shows the file before it was chosen")
        clicked_at = time.monotonic()
        self.h.probe("post", ok["hwnd"], BM_CLICK, 0, 0)
        wait_fast("the path in the caption", lambda: program.caption() == self.path)
        returned_at = time.monotonic()
        length = wait_fast("the length label", lambda: program.stored_text(program.length))
        result.setdefault(f"ready_{key}", []).append((time.monotonic() - returned_at) * 1000)
        if self.length_text is None:
            self.length_text = length
        elif length != self.length_text:
            raise AssertionError(f"{program.name} shows the length {length!r}, not {self.length_text!r}")
        return clicked_at

    def video_points(self, program):
        """Screen points inside where the video shows, away from its edges."""
        left = self.h.probe("info", program.hwnd)["client"][0]
        return [(left + self.width * fx // 4, program.video_top + self.height * fy // 4)
                for fx, fy in ((1, 1), (2, 2), (3, 3))]

    def painted(self, points):
        return all(all(abs(c - e) <= COLOUR_TOLERANCE for c, e in zip(self.screen.pixel(x, y), CLIP_COLOUR))
                   for x, y in points)

    def play(self, program, points, clicked_at, result):
        """Play posted as the length shows; the first frame and the clock's first tick."""
        tick = clock_text(1)
        if program.stored_text(program.clock) == tick:
            raise AssertionError(f"{program.name}'s clock shows {tick!r} before Play")
        play_at = time.monotonic()
        program.post(IDM_PLAY)
        frame_at = tick_at = None
        deadline = play_at + STEP_BOUND
        while frame_at is None or tick_at is None:
            if time.monotonic() > deadline:
                raise AssertionError(f"{program.name}: no frame ({frame_at}) or no clock tick ({tick_at})")
            if frame_at is None and self.painted(points):
                frame_at = time.monotonic()
            if tick_at is None and program.stored_text(program.clock) == tick:
                tick_at = time.monotonic()
        result["ok_to_frame"] = [(frame_at - clicked_at) * 1000]
        result["play_to_tick"] = [(tick_at - play_at) * 1000]

    def graph(self, program):
        """What matters of the program's graph, read from the running object table."""
        item = wait_until(f"{program.name}'s graph in the running object table", program.rot_item)

        def filter_(name, *pins):
            found = self.h.probe("filter", item, name, *pins)
            return found.get("clsid"), {p["name"]: p.get("connection", {}) for p in found.get("pins", [])}
        grabber_clsid, grabber = filter_("SampleGrabber", "In", "Out")
        renderer_clsid, renderer = filter_("Video Renderer", "In")
        _, sound = filter_(AUDIO_RENDERER, AUDIO_PIN)
        seen = {
            "grabber's input": [grabber["In"].get(k) for k in ("connected", "peer_filter", "subtype")],
            "grabber's output": grabber["Out"].get("peer_filter"),
            "renderer": [renderer_clsid, renderer["In"].get("peer_filter")],
            "sound": sound.get(AUDIO_PIN, {}).get("connected"),
        }
        if seen["grabber's input"][2] not in RGB_SUBTYPES or RGB_SUBTYPES[seen["grabber's input"][2]] != "RGB24" \
                or seen["grabber's output"] != "Video Renderer" or seen["renderer"] != [GDI_RENDERER, "SampleGrabber"]:
            raise AssertionError(f"{program.name}'s video does not pass the Sample Grabber in RGB24 "
                                 f"to the GDI renderer: {seen}")
        return seen

    def playing_peak_kib(self, program, item):
        def running():
            try:
                return self.h.probe("graphstate", item)["state"] == STATE_RUNNING
            except ProbeError:
                return False
        wait_until(f"{program.name}'s graph running", running)
        peak = 0
        deadline = time.monotonic() + SAMPLE_SECONDS
        while time.monotonic() < deadline:
            if program.process.poll() is not None:
                raise AssertionError(f"{program.name} stopped while its memory was being sampled")
            peak = max(peak, resident_kib(program.linux_pid))
            time.sleep(SAMPLE_INTERVAL)
        return peak

    def measure(self, program):
        program.start()
        result = {"idle_kib": [resident_kib(program.linux_pid)]}
        clicked_at = self.open(program, result, "cold")
        points = self.video_points(program)
        self.play(program, points, clicked_at, result)
        result["graph"] = self.graph(program)
        result["playing_kib"] = [self.playing_peak_kib(program, program.rot_item())]
        drag = self.h.probe("slide", program.hwnd, program.slider, DRAG_NOTIFICATIONS, timeout=STEP_BOUND * 4)
        result["drag_ms"], result["drag_max_ms"] = [drag["median_us"] / 1000], [drag["max_us"] / 1000]
        for _ in range(WARM_OPENS):
            self.open(program, result, "warm")
        program.close()
        return result


def median(results, key):
    """The median of one measure over every round's values."""
    return statistics.median(v for r in results for v in r[key])


def paired_ratio(player, baseline, key):
    """The median over the rounds of each round's player over same_graph: the two ran one
    after the other, so a load on the machine that comes and goes moves both sides alike."""
    return statistics.median(statistics.median(p[key]) / statistics.median(b[key])
                             for p, b in zip(player, baseline))


def report(player, baseline, rounds):
    def line(what, key, figures, against="same_graph"):
        print(f"{what}, player over {against}: ratio {paired_ratio(player, baseline, key):.3f} "
              f"(aim <= {AIM:.2f})  {figures(median(player, key), median(baseline, key))}")

    def times(p, b):
        return f"medians: player {p:.0f} ms, same_graph {b:.0f} ms"
    line("open to ready, cold (the first open of a fresh process)", "ready_cold", times)
    line(f"open to ready, warm (the next {WARM_OPENS} opens in the same process)", "ready_warm", times)
    line("wait from the Open command to the dialog on screen", "dialog_cold", times)
    line("wait from the dialog's OK to the first frame painted", "ok_to_frame", times)
    line("wait from Play to the clock's first tick", "play_to_tick", times)
    for r in player + baseline:
        r["graph_kib"] = [r["playing_kib"][0] - r["dialog_kib"][0]]
    line("memory of the graph while playing", "graph_kib",
         lambda p, b: f"{p / 1024:.1f} MiB against {b / 1024:.1f} MiB, resident, over each program's own "
                      f"with the dialog on screen")
    line("slider notification while playing", "drag_ms",
         lambda p, b: f"player {p:.1f} ms a notification ({p / FRAME_MS:.2f} of a frame's {FRAME_MS} ms), "
                      f"same_graph {b:.1f} ms; medians of each drag's {DRAG_NOTIFICATIONS} notifications",
         against="same_graph's stop-seek-run of the same graph")
    print(f"(each ratio is the median over {rounds} rounds of the round's player over same_graph)")

    def mib(results, key):
        return median(results, key) / 1024
    print(f"(memory apart from the graph: the player {mib(player, 'idle_kib'):.1f} MiB with its window up, "
          f"{mib(player, 'dialog_kib') - mib(player, 'idle_kib'):+.1f} MiB with the open dialog and its "
          f"libraries; same_graph {mib(baseline, 'idle_kib'):.1f} MiB, "
          f"{mib(baseline, 'dialog_kib') - mib(baseline, 'idle_kib'):+.1f} MiB)")
    print(f"(the later dialogs: player {median(player, 'dialog_warm'):.0f} ms, same_graph "
          f"{median(baseline, 'dialog_warm'):.0f} ms; the longest slider notification: player "
          f"{max(r['drag_max_ms'][0] for r in player):.0f} ms, same_graph "
          f"{max(r['drag_max_ms'][0] for r in baseline):.0f} ms)")


def main():
    if len(sys.argv) < 7:
        raise SystemExit(__doc__)
    same_graph, clip = sys.argv[3], Path(sys.argv[4]).resolve()
    width, height = int(sys.argv[5]), int(sys.argv[6])
    rounds = int(sys.argv[7]) if len(sys.argv) > 7 else 6
    results = {"player": [], "same_graph": []}
    with Harness("playback_bench") as h, display.Display(h.display) as screen:
        bench = Bench(h, screen, clip, width, height)
        for round_number in range(1, rounds + 1):
            programs = [Player(h), Baseline(h, same_graph)]
            if round_number % 2 == 0:
                programs.reverse()
            for program in programs:
                results[program.name].append(bench.measure(program))
            p, b = results["player"][-1], results["same_graph"][-1]
            if p["graph"] != b["graph"]:
                raise AssertionError(f"the graphs differ: player {p['graph']}, same_graph {b['graph']}")
            print(f"round {round_number}: open to ready cold/warm: player {p['ready_cold'][0]:.0f}/"
                  f"{statistics.median(p['ready_warm']):.0f} ms, same_graph {b['ready_cold'][0]:.0f}/"
                  f"{statistics.median(b['ready_warm']):.0f} ms; dialog {p['dialog_cold'][0]:.0f} / "
                  f"{b['dialog_cold'][0]:.0f} ms; OK to frame {p['ok_to_frame'][0]:.0f} / {b['ok_to_frame'][0]:.0f} ms; "
                  f"Play to tick {p['play_to_tick'][0]:.0f} / {b['play_to_tick'][0]:.0f} ms; slider "
                  f"{p['drag_ms'][0]:.1f} / {b['drag_ms'][0]:.1f} ms", flush=True)
    report(results["player"], results["same_graph"], rounds)


if __name__ == "__main__":
    main()
