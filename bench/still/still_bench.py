"""Still-picture benchmark: the player opening a 4000x3000 JPEG against the Imaging Component
decoding the same file on its own, in one Wine session, in alternating order.

- the player, started fresh and sent the Open command; its dialog is filled and confirmed.
  Its time runs from the dialog's return (the caption takes the path) until the screen shows
  the picture: a point of the red box in the picture's top-left corner (where an untimed open
  before the rounds showed it: the window moves to fit the picture), read straight from the
  display as the user sees it;
- still_decode: the factory, the decoder and one copy of the whole picture in 24-bit BGR,
  timed inside a fresh process (so that, as in the player, the codec is loaded first).
Prints a line per round and the median of the rounds' ratios (each round's two sides are
measured moments apart, so load from other programs tends to touch both alike).

The line names the screen and the video area the picture was shown in, scaled or not: bench/run
runs it on a screen larger than the picture and its window (the aim is for that) and on the
tests' 1024x768 one (no aim).

usage: still_bench.py MARVOLET_EXE WINPROBE_EXE STILL_DECODE_EXE PICTURE AIM [ROUNDS]
(AIM a ratio or "none"; with MARVOLET_WINE_DIR, MARVOLET_MEDIA_DIR and MARVOLET_SOURCE_DIR set,
as bench/run does)
"""

import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

root = Path(os.environ["MARVOLET_SOURCE_DIR"])
sys.path.insert(0, str(root / "tests" / "e2e" / "support"))
sys.path.insert(0, str(root / "bench" / "playback"))
from marvolet_e2e import (IDM_EXIT, IDM_FILE_OPEN, IDOK, OPEN_DIALOG_TITLE, STEP_BOUND,  # noqa: E402
                          Harness, wait_until, wine_path)
import display  # noqa: E402

BM_CLICK = 0x00F5
# Inside the picture's red box (its top-left 800x600, a fifth of each side, whatever the
# scaling), below and right of the picture's corner.
PROBE_OFFSET = 40


def is_red(rgb):
    r, g, b = rgb
    return r >= 200 and g <= 60 and b <= 60


def open_picture(h, player, picture):
    """Opens the picture through the player's dialog; returns once the dialog has returned
    (the caption takes the path)."""
    player.command(IDM_FILE_OPEN)
    dialog = player.wait_dialog(OPEN_DIALOG_TITLE)
    children = h.probe("children", dialog["hwnd"])["children"]
    name_box = next(c for c in children if c["class"] == "Edit" and c["visible"])
    ok_button = next(c for c in children if c["id"] == IDOK and c["class"] == "Button")
    path = wine_path(picture)
    h.probe("settext", name_box["hwnd"], path)
    h.probe("post", ok_button["hwnd"], BM_CLICK, 0, 0)
    wait_until("the path in the caption", lambda: player.info()["text"] == path, STEP_BOUND, interval=0.001)


def picture_place(h, picture):
    """Where a fresh player shows the picture: the window moves to fit it (unscaled on a screen
    that holds it, scaled into the work area on one that does not), so the point to watch is
    learnt from an untimed open of the same picture."""
    player = h.start_player()
    open_picture(h, player, picture)
    wait_until("the picture's graph", player.rot_names)
    place = player.video_place()
    player.command(IDM_EXIT)
    player.wait_exit()
    return place


def measure_player(h, screen, picture, place):
    player = h.start_player()
    # Inside the picture's red box, near its corner on the screen.
    x, y = place[0] + PROBE_OFFSET, place[1] + PROBE_OFFSET
    if is_red(screen.pixel(x, y)):
        raise AssertionError("the probe point is red before the open")
    open_picture(h, player, picture)
    returned_at = time.monotonic()
    wait_until("the picture on the screen", lambda: is_red(screen.pixel(x, y)), STEP_BOUND * 2,
               interval=0)
    shown_at = time.monotonic()
    wait_until("the picture's graph", player.rot_names)
    shown_place = player.video_place()
    if shown_place != place:
        raise AssertionError(f"the picture shown at {shown_place}, not at {place} as before")
    player.command(IDM_EXIT)
    player.wait_exit()
    return (shown_at - returned_at) * 1000, f"{place[2] - place[0]}x{place[3] - place[1]}"


def measure_decode(h, exe, picture):
    process = h.spawn("still_decode", [exe, wine_path(picture)], stdout=subprocess.PIPE)
    try:
        out, _ = process.communicate(timeout=STEP_BOUND * 2)
    except subprocess.TimeoutExpired:
        raise AssertionError("still_decode did not finish") from None
    words = out.decode().split()
    if process.returncode != 0 or len(words) != 3 or words[0] != "decode_ms":
        raise AssertionError(f"still_decode said {words!r}, exit status {process.returncode}")
    return float(words[1]), words[2]


def main():
    if len(sys.argv) < 6:
        raise SystemExit(__doc__)
    decode_exe, picture = sys.argv[3], Path(sys.argv[4]).resolve()
    aim = "none" if sys.argv[5] == "none" else f"<= {float(sys.argv[5]):.2f}"
    rounds = int(sys.argv[6]) if len(sys.argv) > 6 else 7
    player_ms, decode_ms, areas = [], [], set()
    with Harness("still_bench") as h, display.Display(h.display) as screen:
        place = picture_place(h, picture)
        for round_number in range(1, rounds + 1):
            # Alternating, so that neither side always runs right after the other.
            if round_number % 2:
                shown, area = measure_player(h, screen, picture, place)
                decoded, size = measure_decode(h, decode_exe, picture)
            else:
                decoded, size = measure_decode(h, decode_exe, picture)
                shown, area = measure_player(h, screen, picture, place)
            player_ms.append(shown)
            decode_ms.append(decoded)
            areas.add(area)
            print(f"round {round_number}: player {shown:.0f} ms from the dialog's return to the picture "
                  f"on the screen ({area} video area); decoding {size} alone {decoded:.0f} ms", flush=True)
        desktop = h.probe("screen")
        where = f"{desktop['width']}x{desktop['height']} screen, {size} picture in a {'/'.join(sorted(areas))} video area"
    ratio = statistics.median(p / d for p, d in zip(player_ms, decode_ms))
    player, decode = statistics.median(player_ms), statistics.median(decode_ms)
    print(f"still open to shown ({where}), player over decoding alone: ratio {ratio:.3f} (aim {aim})  "
          f"median of {rounds} rounds' ratios; medians: player {player:.0f} ms, decoding {decode:.0f} ms")


if __name__ == "__main__":
    main()
