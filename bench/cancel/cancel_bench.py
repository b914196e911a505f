"""Cancel benchmark: how soon a command takes effect when given while a URL's render waits on
a server that sent its first 64 KiB and went quiet, against the one second the player aims
for (the render's bound, 15 s, is what it would take without the cancel).

Each round starts a fresh player (i686), opens the stalled URL through the URL command and,
once the server holds the connection silent, gives one command: Close from the menu, Esc,
Open, another URL command; its time runs from the giving until its effect shows (the plain
title, the process gone, the open dialog, the URL dialog), read from outside as the tests do.
Prints a line per round and per command the median of the rounds with its ratio to the aim.

usage: cancel_bench.py MARVOLET_EXE WINPROBE_EXE CLIP [ROUNDS]
(with MARVOLET_WINE_DIR, MARVOLET_MEDIA_DIR and MARVOLET_SOURCE_DIR set, as bench/run does;
CLIP a file name under the media folder)
"""

import os
import signal
import statistics
import sys
from pathlib import Path

root = Path(os.environ["MARVOLET_SOURCE_DIR"])
sys.path.insert(0, str(root / "tests" / "e2e" / "support"))
sys.path.insert(0, str(root / "tests" / "e2e" / "urlreader"))
sys.path.insert(0, str(root / "tests" / "win" / "support"))
from loopback_http import LoopbackServer  # noqa: E402
from marvolet_e2e import Harness, wine_path  # noqa: E402
from stalled_open import (close_from_menu, escape, exited, open_command, open_dialog,  # noqa: E402
                          plain_title, time_to_effect, url_command, url_dialog,
                          waiting_on_the_stall)

AIM_SECONDS = 1.0
COMMANDS = [
    ("Close from the menu", close_from_menu, plain_title),
    ("Esc", escape, exited),
    ("Open", open_command, open_dialog),
    ("another URL command", url_command, url_dialog),
]


def measure(h, server, url, name, command, effect):
    player = h.start_player()
    waiting_on_the_stall(h, player, server, url)
    took, _ = time_to_effect(player, name, command, effect, h, interval=0.01)
    # What follows the effect is the tests' to check: the player goes at once.
    if not exited(player):
        os.killpg(player.process.pid, signal.SIGKILL)
    player.process.wait()
    return took


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    clip = sys.argv[3]
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    with Harness("cancel_bench") as h, LoopbackServer(os.environ["MARVOLET_MEDIA_DIR"]) as server:
        os.environ["MARVOLET_WAV_OUTPUT_PATH"] = wine_path(h.work / "url.wav")
        url = f"{server.base}/~stall=65536/{clip}"
        times = {name: [] for name, _, _ in COMMANDS}
        for round_number in range(1, rounds + 1):
            for name, command, effect in COMMANDS:
                took = measure(h, server, url, name, command, effect)
                times[name].append(took)
                print(f"round {round_number}: {name} took effect {took * 1000:.0f} ms after it was given",
                      flush=True)
    for name, _, _ in COMMANDS:
        median = statistics.median(times[name])
        print(f"cancel: {name} while a URL's render waits on a quiet server, effect over the "
              f"{AIM_SECONDS:.0f} s target: ratio {median / AIM_SECONDS:.3f} (aim <= 1.00)  "
              f"median of {rounds} rounds {median * 1000:.0f} ms, slowest {max(times[name]) * 1000:.0f} ms")


main()
