"""Harness for the end-to-end tests: the real marvolet.exe under the test session's Xvfb and
wineserver, looked at through winprobe and driven with real input through xdotool.

A test script is run as `python3 test.py MARVOLET_EXE WINPROBE_EXE` by CTest, which also sets
MARVOLET_WINE_DIR, MARVOLET_MEDIA_DIR and MARVOLET_SOURCE_DIR. Every process the harness
starts is ended when the Harness context exits, whatever the outcome. Several threads may
drive players of one harness at once: each thread has a probe of its own, and player starts
take turns.
"""

import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

import screen
import window_manager

IDM_EXIT = 40001
IDM_FILE_OPEN = 40002
IDM_FILE_CLOSE = 40003
IDM_PLAY = 40011
IDM_PAUSE = 40012
IDM_STOP = 40013
IDM_REWIND = 40014
IDM_FASTFORWARD = 40015
IDM_PREVIOUS = 40016
IDM_NEXT = 40017
IDM_FILTER1 = 40027
TOOLBAR_IDS = [40016, 40014, 40011, 40012, 40013, 40015, 40017, 40025]

WM_CLOSE = 0x0010
WM_SETTEXT = 0x000C
WM_COMMAND = 0x0111
WM_SYSCOMMAND = 0x0112
SC_CLOSE = 0xF060
SW_MINIMIZE = 6
BM_CLICK = 0x00F5

TITLE = "Marvolet"
OPEN_DIALOG_TITLE = "Open Media File..."
OPEN_CANCELLED = "FAILED(hr=0x80004004) in OnFileOpen()\n"
# IMediaControl::GetState; positions in 100-ns units.
STATE_STOPPED, STATE_PAUSED, STATE_RUNNING = 0, 1, 2
UNITS_PER_SECOND = 10_000_000
MEDIATYPE_VIDEO = "{73646976-0000-0010-8000-00AA00389B71}"
RGB_SUBTYPES = {"{E436EB7D-524F-11CE-9F53-0020AF0BA770}": "RGB24", "{E436EB7E-524F-11CE-9F53-0020AF0BA770}": "RGB32",
                "{E436EB7C-524F-11CE-9F53-0020AF0BA770}": "RGB555", "{E436EB7B-524F-11CE-9F53-0020AF0BA770}": "RGB565",
                "{E436EB7A-524F-11CE-9F53-0020AF0BA770}": "RGB8"}
DIALOG_CLASS = "#32770"
IDOK = 1
IDCANCEL = 2

# Bounds: a player under a warm wineserver starts in about a second; building a graph with
# GStreamer takes a few.
START_BOUND = 30
STEP_BOUND = 15


def _button(children, control_id):
    """A dialog's button by id; the open-file dialog's file list has id 1 (IDOK) as well."""
    return next(c for c in children if c["id"] == control_id and c["class"] == "Button")


_HEAP_ERROR = re.compile(r"^[0-9a-f]+:(?:err|warn):heap:")


def heap_errors(stderr_text):
    """The heap errors that Wine's heap checks (WINEDEBUG warn+heap) reported in a stderr."""
    return [line for line in stderr_text.splitlines() if _HEAP_ERROR.match(line)]


class ProbeError(Exception):
    pass


class StartEnded(AssertionError):
    """A started player ended before showing a window of its own."""

    def __init__(self, code):
        super().__init__(f"the player exited with {code} before showing a window")
        self.code = code


def wait_until(what, check, timeout=STEP_BOUND, interval=0.05):
    """Polls check() until it returns something truthy, which is returned; fails after timeout
    seconds with the last value or probe error seen."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        try:
            last = check()
            if last:
                return last
        except ProbeError as error:
            last = error
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}; last seen: {last!r}")
        time.sleep(interval)


def seen_within(check, seconds, interval=0.05):
    """The first truthy value of check() within the given time, or None: for something that
    must not happen and has no moment at which it would have happened."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        seen = check()
        if seen:
            return seen
        time.sleep(interval)
    return None


def clock_text(seconds):
    """The player's clock format for a count of seconds."""
    return f"{seconds // 3600}: {seconds // 60 % 60}: {seconds % 60}"


def frame_slack(length):
    """How far the time a frame's bar shows may stray from the graph's position, in seconds, for
    a clip of the given length: the bar's edge is blurred by the encoding and the scaling over
    about two of the clip's columns (160 or more), and the screen shows a frame a moment late."""
    return 0.5 + length / 80


def clock_seconds(text):
    """The count of seconds a clock text shows; None for any other text."""
    parts = text.split(": ")
    return int(parts[0]) * 3600 + int(parts[1]) * 60 + int(parts[2]) if len(parts) == 3 else None


def wine_path(path):
    """A Linux path as Wine's Z: drive shows it."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def wine_environment():
    """This process's environment, with wine64 on PATH: Debian keeps it out, and wine-run calls it
    by name for 64-bit programs."""
    env = dict(os.environ)
    if not shutil.which("wine64") and Path("/usr/lib/wine/wine64").exists():
        env["PATH"] = env["PATH"] + ":/usr/lib/wine"
    return env


_DEBUG_LINE = re.compile(r':OutputDebugStringA "(.*)"(?:\.\.\.)?$')
_ESCAPE = re.compile(r"\\(x[0-9a-fA-F]{2}|.)")
_ESCAPES = {"n": "\n", "r": "\r", "t": "\t", '"': '"', "\\": "\\"}


def debug_texts(stderr_text):
    """The OutputDebugStringA texts in a Wine process's stderr under WINEDEBUG=+debugstr, where
    each appears as `warn:debugstr:OutputDebugStringA "..."` with C-style escapes."""
    def unescape(match):
        code = match.group(1)
        return chr(int(code[1:], 16)) if code[0] == "x" and len(code) == 3 else _ESCAPES.get(code, code)
    return [_ESCAPE.sub(unescape, m.group(1))
            for m in map(_DEBUG_LINE.search, stderr_text.splitlines()) if m]


class Probe:
    """One long-running winprobe: a tab-separated command per line, a JSON reply per line."""

    def __init__(self, harness):
        self._process = harness.spawn(harness.label("winprobe"), [harness.winprobe],
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self._pending = b""

    def running(self):
        return self._process.poll() is None

    def __call__(self, *words, timeout=STEP_BOUND):
        reply = self.reply(*words, timeout=timeout)
        if "error" in reply:
            raise ProbeError(f"{' '.join(map(str, words))}: {reply['error']}")
        return reply

    def reply(self, *words, timeout=STEP_BOUND):
        """The reply as it is, errors included."""
        self._process.stdin.write(("\t".join(map(str, words)) + "\n").encode())
        self._process.stdin.flush()
        return json.loads(self._read_line(timeout + 10))

    def _read_line(self, timeout):
        deadline = time.monotonic() + timeout
        out = self._process.stdout.fileno()
        while b"\n" not in self._pending:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([out], [], [], left)[0]:
                raise AssertionError("winprobe did not answer")
            chunk = os.read(out, 65536)
            if not chunk:
                raise AssertionError("winprobe ended")
            self._pending += chunk
        line, self._pending = self._pending.split(b"\n", 1)
        return line.decode()


class Player:
    """One marvolet.exe process and its main window."""

    def __init__(self, harness, process, stderr_path):
        self.harness = harness
        self.process = process
        self.stderr_path = stderr_path
        self.hwnd = None
        self.pid = None  # the Windows process id, as GetWindowThreadProcessId gives it

    @property
    def probe(self):
        return self.harness.probe

    def info(self):
        return self.probe("info", self.hwnd)

    def wait_exit(self, timeout=STEP_BOUND):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the player did not exit within {timeout} s") from None

    def debug_texts(self):
        return debug_texts(self.stderr_path.read_text(errors="replace"))

    def wait_debug(self, text, timeout=STEP_BOUND):
        wait_until(f"the debug text {text!r}", lambda: text in self.debug_texts(), timeout)

    def command(self, command_id):
        """Posts the command as the menu would; posted, since some open modal dialogs."""
        self.probe("post", self.hwnd, WM_COMMAND, command_id, 0)

    def children(self):
        return self.probe("children", self.hwnd)["children"]

    def controls(self):
        """The main window's controls by role: toolbar, seekbar, the title, time and length
        labels (told apart by their order on the toolbar, left to right, whatever the DPI makes
        of their places), and the video window if any."""
        children = self.children()
        toolbar = next(c for c in children if c["class"] == "ToolbarWindow32")
        found = {"toolbar": toolbar, "video": None}
        labels = []
        for child in children:
            if child["class"] == "msctls_trackbar32":
                found["seekbar"] = child
            elif child["class"].lower() == "static" and child["parent"] == toolbar["hwnd"]:
                labels.append(child)
            elif child["parent"] == self.hwnd and child["hwnd"] != toolbar["hwnd"]:
                found["video"] = child
        labels.sort(key=lambda label: label["rect"][0])
        if len(labels) != 3:
            raise AssertionError(f"expected three labels on the toolbar: {labels}")
        found.update(zip(("title_label", "time_label", "length_label"), labels))
        return found

    def text(self, window):
        return self.probe("text", window["hwnd"])["text"]

    def top_level_windows(self, class_name=None):
        words = ["list"] + ([class_name] if class_name else [])
        return [w for w in self.probe(*words)["windows"] if w["pid"] == self.pid]

    def wait_dialog(self, title):
        return wait_until(f"the dialog {title!r}", lambda: next(
            (w for w in self.top_level_windows(DIALOG_CLASS) if w["text"] == title and w["visible"]), None))

    def open_media(self, path, command=IDM_FILE_OPEN, click=True):
        """Chooses path in the dialog that command shows (click: as Harness.choose_file) and
        waits until the open has run to its end (the graph's entry in the running object table
        is its last step); returns the dialog's starting folder."""
        self.command(command)
        dialog = self.wait_dialog(OPEN_DIALOG_TITLE)
        folder = self.dialog_folder(dialog)
        self.harness.choose_file(dialog, path, click)
        wait_until(f"the graph of {path} in the running object table", self.rot_names)
        return folder

    def dialog_folder(self, dialog):
        return self.probe("dlgfolder", dialog["hwnd"])["folder"]

    def graph(self):
        """The graph's item name in the running object table; fails unless there is one."""
        names = self.rot_names()
        if len(names) != 1:
            raise AssertionError(f"expected one graph of the player in the running object table: {names}")
        return names[0]

    def graph_state(self):
        """State, position and duration of the player's graph, read from this process."""
        return self.probe("graphstate", self.graph())

    def filter(self, name, *pins):
        """A filter of the player's graph found by name from this process, with the given pins:
        {"found", "clsid", "pins": {name: {"found", "direction", "connection": {...}}}}."""
        found = self.probe("filter", self.graph(), name, *pins)
        found["pins"] = {pin["name"]: pin for pin in found.get("pins", [])}
        return found

    def labels(self):
        controls = self.controls()
        return {name: self.text(controls[name]) for name in ("title_label", "time_label", "length_label")}

    def clock(self):
        return self.text(self.controls()["time_label"])

    def wait_clock(self, text, timeout=STEP_BOUND):
        wait_until(f"the clock to show {text!r}", lambda: self.clock() == text, timeout)

    def seekbar(self):
        return self.probe("trackbar", self.controls()["seekbar"]["hwnd"])

    def widen(self, width):
        """The window fits the video, which for a narrow clip leaves the slider and some buttons
        out of sight on the toolbar: widened, as a user would, until the slider shows."""
        rect = self.info()["rect"]
        self.probe("place", self.hwnd, rect[0], rect[1], width, rect[3] - rect[1])
        wait_until("the slider inside the widened window",
                   lambda: self.controls()["seekbar"]["rect"][2] < self.info()["client"][2])

    def position(self):
        return self.graph_state()["position"] / UNITS_PER_SECOND

    def shown_frame(self, rect_of=None, mismatches=screen.picture_mismatches):
        """The time of the frame on the screen, read from the bar of a playback clip, with the
        graph's position just before and after the screenshot and the places where the screen
        does not show the clip's picture (as mismatches(shot, rect) finds them)."""
        before, shot, after = self.graph_state(), self.harness.screenshot(), self.graph_state()
        rect = (rect_of or self.video_place)()
        length = before["duration"] / UNITS_PER_SECOND
        return {"before": round(before["position"] / UNITS_PER_SECOND, 2),
                "shown": round(screen.bar_fraction(shot, rect) * length, 2),
                "after": round(after["position"] / UNITS_PER_SECOND, 2),
                "slack": round(frame_slack(length), 2), "wrong": mismatches(shot, rect)}

    def wait_frames(self, what, rect_of=None, later_than=None, timeout=STEP_BOUND,
                    mismatches=screen.picture_mismatches):
        """Waits until the area (the video area unless given) shows the clip's picture with the
        frame of the graph's position, and, when later_than is given, a frame later than that
        time; returns the frame's time. A frozen picture fails as soon as the graph moves on."""
        seen = {}

        def shows():
            seen.update(self.shown_frame(rect_of, mismatches))
            slack = seen["slack"]
            return (not seen["wrong"] and seen["before"] - slack <= seen["shown"] <= seen["after"] + slack
                    and (later_than is None or seen["shown"] > later_than))
        try:
            wait_until(f"the frames of the graph's position in {what}", shows, timeout)
        except AssertionError as error:
            raise AssertionError(f"{error}; the screen and the graph: {seen}") from None
        return seen["shown"]

    def wait_playing(self, what, rect_of=None, mismatches=screen.picture_mismatches):
        """The frames of the graph's position twice, the second later than the first: the
        picture moves on with the playback. mismatches tells where a screenshot does not show
        the picture (the clip's known picture unless given)."""
        first = self.wait_frames(what, rect_of, mismatches=mismatches)
        return self.wait_frames(f"{what}, later on", rect_of, later_than=first + 0.2, mismatches=mismatches)

    def wait_display(self, what, accept, timeout=STEP_BOUND):
        """The slider's position once the clock shows it (the first tick after a seek) and accept
        takes it, with the graph's position then; checks that the two agree."""
        def settled():
            before = self.seekbar()["pos"]
            clock, position = self.clock(), self.position()
            after = self.seekbar()["pos"]
            return (after, position) if before == after and clock == clock_text(after) and accept(after) else None
        slider, position = wait_until(f"the clock showing the slider after {what}", settled, timeout)
        # The display counts whole seconds from the seek's target, the graph plays on from it.
        self.harness.expect(f"graph position {position:.2f} s after {what}, clock at {slider}",
                            abs(position - slider) <= 1.5, True)
        return slider

    def click_button(self, command_id):
        """A real click on the toolbar button of the command."""
        buttons = self.probe("toolbar", self.controls()["toolbar"]["hwnd"])["buttons"]
        self.harness.click(next(b for b in buttons if b["id"] == command_id)["rect"])

    def video_area(self):
        """Where the video window must be: the client area below the toolbar, on the screen."""
        client = self.info()["client"]
        return [client[0], self.controls()["toolbar"]["rect"][3], client[2], client[3]]

    def picture_size(self):
        """The display size of the picture the video renderer is given: its input's size,
        widened by the aspect ratio its type states; None without a graph or a connected
        renderer."""
        if len(self.rot_names()) != 1:
            return None
        connection = self.filter("Video Renderer", "In")["pins"]["In"].get("connection", {})
        if "width" not in connection:
            return None
        width, height = connection["width"], abs(connection["height"])
        if connection.get("aspect_x", 0) > 0 and connection.get("aspect_y", 0) > 0:
            width = round(height * connection["aspect_x"] / connection["aspect_y"])
        return width, height

    def video_place(self, area=None):
        """Where the picture must be: the largest rectangle of its shape in the area (the video
        area unless given), centred, the rest bars."""
        left, top, right, bottom = area or self.video_area()
        size = self.picture_size()
        if not size:
            return [left, top, right, bottom]
        return screen.fitted([left, top, right, bottom], *size)

    def rot_names(self):
        suffix = f" pid {self.pid:08x}"
        return [n for n in self.probe("rot")["names"] if n.startswith("FilterGraph ") and n.endswith(suffix)]

    def focus(self):
        """Makes the main window the one that real keys reach: the foreground window for Wine
        and the input focus for X. Wine leaves activation to a window manager (WM_TAKE_FOCUS),
        which the test display has not, so Wine is asked directly."""
        def focused():
            info = self.info()
            if not info["foreground"]:
                self.probe("activate", self.hwnd)
                return False
            # X refuses the focus until the window is mapped, a moment after Wine shows it.
            return self.harness.xdotool("windowfocus", "--sync", str(info["xwin"]), check=False)
        wait_until("the player in the foreground with the input focus", focused)

    def key(self, name):
        """A real key press and release, to the player's main window."""
        self.focus()
        self.harness.xdotool("key", name)

    def open_menu(self, menus_after_file):
        """Opens a menu of the menu bar with real keys: Alt+F opens the File menu, then Right
        moves menu by menu through the named ones; returns once the last one shows."""
        def popup():
            return next((w for w in self.top_level_windows("#32768") if w["visible"]), None)
        self.key("alt+f")
        shown = wait_until("the File menu", popup)
        for menu in menus_after_file:
            self.harness.xdotool("key", "Right")
            shown = wait_until(f"the {menu} menu",
                               lambda before=shown["rect"]: (lambda p: p and p["rect"] != before and p)(popup()))


class Harness:
    def __init__(self, name, wine_dir=None):
        """wine_dir: a prefix of the test's own (private_prefix.py) instead of the session's."""
        if len(sys.argv) < 3:
            raise SystemExit(f"usage: {sys.argv[0]} MARVOLET_EXE WINPROBE_EXE")
        self.marvolet, self.winprobe = sys.argv[1], sys.argv[2]
        self.wine_dir = Path(wine_dir or os.environ["MARVOLET_WINE_DIR"])
        self.media_dir = Path(os.environ["MARVOLET_MEDIA_DIR"])
        self.wine_run = Path(os.environ["MARVOLET_SOURCE_DIR"]) / "scripts" / "wine-run"
        self.display = (self.wine_dir / "session" / "display").read_text().strip()
        self.work = Path.cwd() / name
        shutil.rmtree(self.work, ignore_errors=True)
        (self.work / "pictures").mkdir(parents=True)
        self._processes = []
        self._local = threading.local()
        self._labels = {}
        self._lock = threading.Lock()
        self._start_turn = threading.Lock()
        self._mismatches = []

    def __enter__(self):
        # CTest ends a test that overruns with a signal: end the players with it.
        signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))
        others = self.probe("list", TITLE)["windows"]
        if others:
            raise AssertionError(f"a player from elsewhere is running: {others}")
        return self

    def __exit__(self, exc_type, *_):
        killed = False
        for process in self._processes:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGKILL)
                killed = True
            process.wait()
        if killed:
            # The wineserver takes a killed player's windows away after the process has gone:
            # the next test must not find them.
            wait_until("the killed players' windows gone",
                       lambda: not self.probe("list", TITLE)["windows"], STEP_BOUND)
        for stderr in sorted(self.work.glob("*.stderr")):
            for line in heap_errors(stderr.read_text(errors="replace")):
                self._mismatches.append(f"{stderr.name}: Wine reported a heap error: {line}")
        if self._mismatches:
            report = "\n".join(self._mismatches)
            if exc_type:
                print(f"also wrong before that:\n{report}", file=sys.stderr)
            else:
                raise AssertionError(f"{len(self._mismatches)} checks failed:\n{report}")
        return False

    def expect(self, what, actual, expected):
        """A check that lets the test go on, so that one run reports every wrong property."""
        if actual != expected:
            self._mismatches.append(f"{what}: {actual!r}, expected {expected!r}")

    def media(self, name):
        return wine_path(self.media_dir / name)

    def label(self, base, numbered=False):
        """A name for a program's stderr file that no other program of the harness has: base
        itself the first time (unless numbered), then base2, base3, ..."""
        with self._lock:
            count = self._labels[base] = self._labels.get(base, 0) + 1
        return f"{base}{count}" if numbered or count > 1 else base

    def environment(self, trace=(), pictures=None):
        """The Windows programs' environment; trace names Wine debug channels to trace besides
        the debugger output; pictures is the pictures folder (the test's own unless given).
        Programs run under Wine's heap checks, whose reports the harness reads from each
        program's stderr at the end (wine-run would read them too, but its pipe would outlive a
        killed player)."""
        env = dict(wine_environment(), DISPLAY=self.display,
                   WINEDEBUG=",".join(["+debugstr", "warn+heap", *trace]),
                   MARVOLET_PICTURE_FOLDER=wine_path(pictures or self.work / "pictures") + "\\")
        env.pop("MARVOLET_HEAP_CHECK", None)
        return env

    def spawn(self, label, program_args, trace=(), cwd=None, pictures=None, **streams):
        """Starts a Windows program in a process group of its own, so that ending the group
        ends Wine's processes under wine-run as well; cwd becomes its current folder."""
        streams.setdefault("stdin", subprocess.DEVNULL)
        streams.setdefault("stdout", subprocess.DEVNULL)
        stderr_path = self.work / f"{label}.stderr"
        with open(stderr_path, "wb") as stderr:
            process = subprocess.Popen([str(self.wine_run), "--wine-dir", str(self.wine_dir)] + program_args,
                                       env=self.environment(trace, pictures), start_new_session=True, stderr=stderr,
                                       cwd=cwd, **streams)
        self._processes.append(process)
        return process

    @property
    def probe(self):
        """The calling thread's probe; a new one when its last has ended (a test that stops its
        own prefix's wineserver)."""
        probe = getattr(self._local, "probe", None)
        if probe is None or not probe.running():
            probe = self._local.probe = Probe(self)
        return probe

    def launch_player(self, trace=(), cwd=None, pictures=None):
        """Starts a player without waiting for a window (for starts that must not make one);
        cwd is the folder it starts in, pictures its pictures folder."""
        label = self.label("player", numbered=True)
        return Player(self, self.spawn(label, [self.marvolet], trace, cwd=cwd, pictures=pictures),
                      self.work / f"{label}.stderr")

    def start_player(self, trace=(), cwd=None, pictures=None):
        """Starts a player and waits for its main window to show; raises StartEnded if it ends
        first. Starts take turns, so that the new window is the one started."""
        with self._start_turn:
            return self._start_player(trace, cwd, pictures)

    def _start_player(self, trace, cwd, pictures):
        before = {w["hwnd"] for w in self.probe("list", TITLE)["windows"]}
        player = self.launch_player(trace, cwd, pictures)

        def new_window():
            if player.process.poll() is not None:
                raise StartEnded(player.process.returncode)
            return next((w for w in self.probe("list", TITLE)["windows"]
                         if w["hwnd"] not in before and w["visible"]), None)
        window = wait_until("the player's main window", new_window, START_BOUND)
        player.hwnd, player.pid = window["hwnd"], window["pid"]
        # So that hiding it, at exit for one, does not wait for a window manager.
        self.mark_managed(window)
        return player

    def other_program_window(self, title):
        """A top-level window of another program (the probe's helper window), in the foreground
        and settled; its description once the helper has said so."""
        process = self.spawn(self.label("helper"), [self.winprobe, "window", title], stdout=subprocess.PIPE)
        if not select.select([process.stdout], [], [], START_BOUND)[0]:
            raise AssertionError("the helper window did not come up")
        reply = json.loads(process.stdout.readline() or "{}")
        if "hwnd" not in reply:
            raise AssertionError(f"the helper window failed: {reply}")
        return reply

    def xdotool(self, *args, check=True):
        done = subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.display),
                              capture_output=True, text=True, timeout=30)
        if check and done.returncode:
            raise AssertionError(f"xdotool {' '.join(args)} failed: {done.stderr.strip()}")
        return done.returncode == 0

    def pointer(self):
        done = subprocess.run(["xdotool", "getmouselocation", "--shell"], env=dict(os.environ, DISPLAY=self.display),
                              capture_output=True, text=True, timeout=30, check=True)
        where = dict(line.split("=", 1) for line in done.stdout.split())
        return int(where["X"]), int(where["Y"])

    def move_to(self, x, y):
        # --sync waits for the pointer to move, which it does not when it is there already.
        if self.pointer() != (x, y):
            self.xdotool("mousemove", "--sync", str(x), str(y))

    def click(self, rect):
        """A real left click in the middle of a screen rectangle [left, top, right, bottom]."""
        self.move_to((rect[0] + rect[2]) // 2, (rect[1] + rect[3]) // 2)
        self.xdotool("click", "1")

    def screenshot(self):
        return screen.take(self.display)

    def wait_picture(self, what, rect_of, mismatches=screen.picture_mismatches):
        """Waits until the screen area rect_of() shows the known picture: until
        mismatches(screenshot, rect) finds no wrong sample."""
        wrong = []

        def shows():
            wrong[:] = mismatches(self.screenshot(), rect_of())
            return not wrong
        try:
            wait_until(f"the clip's picture in {what}", shows)
        except AssertionError as error:
            raise AssertionError(f"{error}; wrong samples: {wrong[:6]}") from None

    def choose_file(self, dialog, path, click=True):
        """Types a path into an open-file dialog's file name box and clicks its Open button;
        without click, the button's notice is posted to the dialog instead, for a dialog that
        other windows may cover (several players at once)."""
        children = self.probe("children", dialog["hwnd"])["children"]
        name_box = next(c for c in children if c["class"] == "Edit" and c["visible"])
        self.probe("settext", name_box["hwnd"], path)
        button = _button(children, IDOK)
        if click:
            self.click_to_close(dialog, button)
            return
        self.mark_managed(dialog)
        self.probe("post", button["parent"], WM_COMMAND, IDOK, button["hwnd"])  # BN_CLICKED
        self.probe("waitgone", dialog["hwnd"], STEP_BOUND * 1000, timeout=STEP_BOUND)

    def cancel_dialog(self, dialog):
        children = self.probe("children", dialog["hwnd"])["children"]
        self.click_to_close(dialog, _button(children, IDCANCEL))

    def mark_managed(self, window):
        """Spares a top-level window's hiding the wait for a window manager (window_manager.py)."""
        window_manager.mark_managed(self.display, window["xwin"])

    def click_to_close(self, dialog, button):
        """A real click on a button that ends the dialog; waits until the dialog is gone."""
        self.mark_managed(dialog)
        self.click(button["rect"])
        self.probe("waitgone", dialog["hwnd"], STEP_BOUND * 1000, timeout=STEP_BOUND)
