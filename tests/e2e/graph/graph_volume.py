"""The Up, Down, Left and Right keys, released through X into the player while long.avi plays
with its sound: the audio renderer of the player's graph takes each step along the ladder
(five steps down give -7823, the sixth -10000; balance steps leave the volume alone), and the
clip plays on: after the keys (which the long clip outlasts) the graph runs, and its position
and the picture move on. The graph's IBasicAudio has no proxy in another process, so the
levels are read where the platform reports them: Wine's trace of the renderer's put_Volume and
put_Balance."""

import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from marvolet_e2e import IDM_PLAY, STATE_RUNNING, Harness, clock_text, wait_until  # noqa: E402

# The DirectSound renderer's trace line for a level it is given (the graph's own line, which
# passes it on, says "graph" instead of "filter").
RENDERER_LEVEL = re.compile(r"trace:quartz:\w+_put_(Volume|Balance) filter [0-9A-Fa-f]+, \w+ (-?\d+)\.")

# Key, then the level each release gives: volume from the platform's default, and balance from
# its own start level.
STEPS = [("Down", "Volume", [-397, -522, -698, -999, -7823, -10000, -10000]),
         ("Right", "Balance", [176, 367, 602, 954, 10000]),
         ("Up", "Volume", [-999, -698]),
         ("Left", "Balance", [954, 602])]


def renderer_levels(player):
    text = player.stderr_path.read_text(errors="replace")
    return [(m.group(1), int(m.group(2))) for m in RENDERER_LEVEL.finditer(text)]


with Harness("graph_volume") as h:
    player = h.start_player(trace=["+quartz"])
    player.open_media(h.media("long.avi"))
    player.command(IDM_PLAY)
    player.wait_clock(clock_text(1), timeout=10)
    expected = []
    for key, what, levels in STEPS:
        for count, level in enumerate(levels, 1):
            player.key(key)
            expected.append((what, level))
            seen = wait_until(f"the renderer's level after {key} released {count} times",
                              lambda: (lambda got: got if len(got) >= len(expected) else None)(renderer_levels(player)))
            h.expect(f"levels the renderer took after {key} released {count} times", seen, expected)
    h.expect("graph state after the keys", player.graph_state()["state"], STATE_RUNNING)
    after_keys = player.position()
    wait_until("the graph's position moving on after the keys", lambda: player.position() > after_keys + 1)
    player.wait_playing("the video area after the keys")
    h.expect("diagnostics", player.debug_texts(), [])
