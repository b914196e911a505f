"""DPI benchmark: the player from the open dialog's OK to a 1920x1080 clip's first frame on the
screen at 96 and at 192 dpi, in one Wine session, the two alternated round by round.

Each DPI has a private copy of the session's prefix with LogPixels set (Wine reads it as each
program starts), and a wineserver of its own; both show on the session's display. The clip is
a moving test pattern with a red box in its top-left fifth, by which its first frame is seen:
the point watched is inside the box where an untimed open at that DPI showed the picture (the
window moves to fit the clip). Play is pressed as soon as the graph is there, as a user would.
Prints a line per round and the medians, and the ratio of the medians 192/96 (aim: at most
1.02, the DPI costs no more than 2 %).

usage: dpi_bench.py MARVOLET_EXE WINPROBE_EXE CLIP [ROUNDS]
(with MARVOLET_WINE_DIR, MARVOLET_MEDIA_DIR and MARVOLET_SOURCE_DIR set, as bench/run does)
"""

import contextlib
import os
import statistics
import sys
import time
from pathlib import Path

root = Path(os.environ["MARVOLET_SOURCE_DIR"])
sys.path.insert(0, str(root / "tests" / "e2e" / "support"))
sys.path.insert(0, str(root / "bench" / "playback"))
from marvolet_e2e import (IDM_EXIT, IDM_FILE_OPEN, IDM_PLAY, IDOK, OPEN_DIALOG_TITLE,  # noqa: E402
                          STEP_BOUND, Harness, wait_until, wine_path)
from private_prefix import PrivatePrefix  # noqa: E402
import display  # noqa: E402

DPIS = (96, 192)
AIM = 1.02
BM_CLICK = 0x00F5
# Inside the clip's red box (its top-left fifth each way, whatever the scaling).
PROBE_OFFSET = 20


def is_red(rgb):
    r, g, b = rgb
    return r >= 200 and g <= 60 and b <= 60


def clip_place(h, clip):
    """Where a fresh player at this DPI shows the clip, learnt from an untimed open."""
    player = h.start_player()
    player.open_media(wine_path(clip))
    place = player.video_place()
    player.command(IDM_EXIT)
    player.wait_exit()
    return place


def measure(h, screen, clip, place):
    """Milliseconds from the click on the dialog's OK to the clip's first frame on the screen."""
    player = h.start_player()
    x, y = place[0] + PROBE_OFFSET, place[1] + PROBE_OFFSET
    if is_red(screen.pixel(x, y)):
        raise AssertionError("the probe point is red before the open")
    player.command(IDM_FILE_OPEN)
    dialog = player.wait_dialog(OPEN_DIALOG_TITLE)
    children = h.probe("children", dialog["hwnd"])["children"]
    name_box = next(c for c in children if c["class"] == "Edit" and c["visible"])
    ok = next(c for c in children if c["id"] == IDOK and c["class"] == "Button")
    h.probe("settext", name_box["hwnd"], wine_path(clip))
    # No wait for a window manager in the span (window_manager.py).
    h.mark_managed(dialog)
    clicked = time.monotonic()
    h.probe("post", ok["hwnd"], BM_CLICK, 0, 0)
    wait_until("the clip's graph", player.rot_names, STEP_BOUND * 2, interval=0.001)
    player.command(IDM_PLAY)
    wait_until("the clip's first frame", lambda: is_red(screen.pixel(x, y)), STEP_BOUND * 2, interval=0)
    shown = time.monotonic()
    shown_place = player.video_place()
    if shown_place != place:
        raise AssertionError(f"the clip shown at {shown_place}, not at {place} as before")
    player.command(IDM_EXIT)
    player.wait_exit()
    return (shown - clicked) * 1000


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    clip = Path(sys.argv[3]).resolve()
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 11
    times = {dpi: [] for dpi in DPIS}
    with contextlib.ExitStack() as stack:
        harnesses, places = {}, {}
        for dpi in DPIS:
            wine = stack.enter_context(PrivatePrefix(Path.cwd() / f"dpi_bench_{dpi}.wine"))
            wine.run("wine", "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                     "/d", str(dpi), "/f")
            harnesses[dpi] = stack.enter_context(Harness(f"dpi_bench_{dpi}", wine_dir=wine.wine_dir))
        screen = stack.enter_context(display.Display(harnesses[DPIS[0]].display))
        for dpi in DPIS:
            places[dpi] = clip_place(harnesses[dpi], clip)
        for n in range(rounds):
            # Alternating, so that neither DPI always runs first.
            order = DPIS if n % 2 == 0 else DPIS[::-1]
            for dpi in order:
                times[dpi].append(measure(harnesses[dpi], screen, clip, places[dpi]))
            print(f"round {n + 1}: " + ", ".join(f"{dpi} dpi {times[dpi][-1]:.0f} ms" for dpi in DPIS), flush=True)
        desktop = harnesses[DPIS[0]].probe("screen")
    low, high = (statistics.median(times[dpi]) for dpi in DPIS)
    areas = ", ".join(f"{places[d][2] - places[d][0]}x{places[d][3] - places[d][1]} at {d}" for d in DPIS)
    print(f"dpi OK to first frame, 1920x1080 clip ({desktop['width']}x{desktop['height']} screen, picture {areas}): "
          f"median 96 dpi {low:.0f} ms, 192 dpi {high:.0f} ms, 192/96 ratio {high / low:.3f} (aim <= {AIM:.2f})  "
          f"medians of {rounds} alternated rounds")


if __name__ == "__main__":
    main()
