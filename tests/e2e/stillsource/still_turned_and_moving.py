"""Phone pictures and animations in the real player, as the user sees them on the screen: a
JPEG whose Exif orientation says it was taken turned shows upright, in a window of the upright
picture's shape; an animated GIF opens on its first frame, and once played its frames follow
one another on the screen over its plays, ending on its last frame; full screen and back, paused
or playing, keep the animation where it was."""

import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from marvolet_e2e import (IDM_PAUSE, IDM_PLAY, STATE_PAUSED, STEP_BOUND, UNITS_PER_SECOND, Harness,  # noqa: E402
                          wait_until, wine_path)
from pictures import picture_copy, screen_covering_window, wait_quadrants  # noqa: E402

# walk.gif (scripts/make-still-pictures), quadrant by quadrant and the bottom right's two
# halves: its four frames as composed, over a loop count of 2 (three plays of 1.8 s).
WALK = ["red red red red|red", "red lime red red|red", "red grey blue red|red", "red grey red red|white"]
WALK_SECONDS = 5.4
WALK_FRAME_SECONDS = [0.5, 0.4, 0.6, 0.3]


def name(rgb):
    r, g, b = rgb
    if r == g == b and 100 <= r <= 210:
        return "grey"  # the checkerboard behind transparency, whichever square
    if min(rgb) >= 200:
        return "white"
    for label, (main, others) in {"red": (r, (g, b)), "lime": (g, (r, b)), "blue": (b, (r, g))}.items():
        if main >= 180 and max(others) <= 70:
            return label
    return "other"


def look(shot, rect):
    """What the video area shows, as WALK writes it; points kept off the quadrants' edges and
    the checkerboard's squares' (scaling blends them)."""
    left, top, right, bottom = rect
    w, h = right - left, bottom - top

    def at(fx, fy):
        return name(shot.pixel(int(left + w * fx), int(top + h * fy)))
    return f"{at(0.25, 0.25)} {at(0.75, 0.25)} {at(0.25, 0.75)} {at(0.6, 0.75)}|{at(0.9, 0.75)}"


def walk_frame_at(seconds):
    """The frame of WALK shown at a position within the plays."""
    into_play = seconds % sum(WALK_FRAME_SECONDS)
    for frame, length in enumerate(WALK_FRAME_SECONDS):
        if into_play < length:
            return WALK[frame]
        into_play -= length
    return WALK[-1]


def turned_jpegs_show_upright(h, player):
    for tag in (6, 8, 3, 5):
        path = wine_path(picture_copy(h, f"orient{tag}.jpg", f"phone{tag}.jpg"))
        player.open_media(path)
        place = player.video_place()
        wait_quadrants(h, f"orientation {tag} upright", place)
        h.expect(f"orientation {tag}: a landscape video area", place[2] - place[0] > place[3] - place[1], True)


def animation_moves(h, player):
    player.open_media(wine_path(picture_copy(h, "walk.gif", "walk.gif")))
    place = player.video_place()
    wait_until("the first frame cued", lambda: look(h.screenshot(), place) == WALK[0])
    state = player.graph_state()
    h.expect("animation: cued, with the length of its plays",
             [state["state"], state["duration"]], [STATE_PAUSED, int(WALK_SECONDS * UNITS_PER_SECOND)])
    h.expect("animation: length label", player.labels()["length_label"], "0: 0: 5")
    player.click_button(IDM_PLAY)
    seen, changes, last = set(), 0, WALK[0]
    started = time.monotonic()
    # Only the screen is read while it plays. The plays take 5.4 s; then the last frame stays.
    while time.monotonic() - started < WALK_SECONDS + 3:
        now = look(h.screenshot(), place)
        if now != last:
            changes += 1
            last = now
        seen.add(now)
    h.expect("animation: every frame on the screen", sorted(seen & set(WALK)), sorted(WALK))
    h.expect("animation: nothing but its frames on the screen", sorted(seen - set(WALK)), [])
    # Each play shows four frames; more changes than one play has show it looping.
    h.expect("animation: frames changing over its plays", changes >= 5, True)
    h.expect("animation: its last frame after the end", last, WALK[3])
    wait_until("the last frame staying", lambda: look(h.screenshot(), place) == WALK[3], STEP_BOUND)


class PositionLog:
    """The graph's positions, read at each poll of the waits it wraps."""

    def __init__(self, player):
        self.player, self.seen = player, []

    def __call__(self, check):
        def sampled():
            self.seen.append(self.player.position())
            return check()
        return sampled

    def went_back(self):
        return [(round(a, 2), round(b, 2)) for a, b in zip(self.seen, self.seen[1:]) if b < a]


def enter_full_screen(h, player, log):
    """Presses F; the picture's place on the whole screen."""
    player.key("f")
    video = wait_until("the video covering the screen", log(lambda: screen_covering_window(h, player)))
    h.mark_managed(video)
    return player.video_place(video["rect"])


def leave_full_screen(h, player, log):
    h.xdotool("key", "f")
    wait_until("the video back below the toolbar",
               log(lambda: (player.controls()["video"] or {}).get("rect") == player.video_area()))


def full_screen_keeps_the_animation_going(h, player):
    """Full screen and back never start an animation again: paused, the frame of the position
    paused at shows on the whole screen and back, and the position stays; playing, the position
    never goes back and the frames go on changing, also for a looping animation past its first
    play; after the plays, the last frame shows on the whole screen and back, time and again."""
    log = PositionLog(player)
    player.open_media(wine_path(picture_copy(h, "walk.gif", "walk2.gif")))
    place = player.video_place()
    wait_until("the first frame cued", lambda: look(h.screenshot(), place) == WALK[0])
    player.click_button(IDM_PLAY)
    wait_until("the third frame", lambda: look(h.screenshot(), place) == WALK[2])
    player.command(IDM_PAUSE)
    wait_until("the animation paused", lambda: player.graph_state()["state"] == STATE_PAUSED)
    paused_at = player.position()
    frame = walk_frame_at(paused_at)
    whole = enter_full_screen(h, player, log)
    wait_until(f"the frame of {paused_at:.2f} s on the whole screen", lambda: look(h.screenshot(), whole) == frame)
    leave_full_screen(h, player, log)
    wait_until(f"the frame of {paused_at:.2f} s back in the window", lambda: look(h.screenshot(), place) == frame)
    h.expect("paused animation: position after full screen and back", round(player.position(), 2),
             round(paused_at, 2))

    player.click_button(IDM_PLAY)
    wait_until("the animation playing on", log(lambda: log.seen[-1] > paused_at + 0.2))
    enter_full_screen(h, player, log)
    shown = look(h.screenshot(), whole)
    wait_until("the next frame on the whole screen", log(lambda: look(h.screenshot(), whole) != shown))
    leave_full_screen(h, player, log)
    shown = look(h.screenshot(), place)
    wait_until("the next frame back in the window", log(lambda: look(h.screenshot(), place) != shown))
    h.expect("playing animation: the position never going back through full screen", log.went_back(), [])

    # Its plays over, nothing more comes to draw the new window with: the last frame is sent again.
    wait_until("the plays over", lambda: player.position() >= WALK_SECONDS, WALK_SECONDS + STEP_BOUND)
    for times in range(2):
        enter_full_screen(h, player, log)
        wait_until(f"the last frame on the whole screen ({times + 1})", lambda: look(h.screenshot(), whole) == WALK[3])
        leave_full_screen(h, player, log)
        wait_until(f"the last frame back in the window ({times + 1})", lambda: look(h.screenshot(), place) == WALK[3])

    # spin.gif loops forever: its position runs on past its one play's length, 0.9 s.
    log = PositionLog(player)
    player.open_media(wine_path(picture_copy(h, "spin.gif", "spin.gif")))
    player.click_button(IDM_PLAY)
    wait_until("the loop past its first play", log(lambda: log.seen[-1] > 1.2))
    enter_full_screen(h, player, log)
    leave_full_screen(h, player, log)
    left_at = log.seen[-1]
    wait_until("the loop playing on", log(lambda: log.seen[-1] > left_at + 0.5))
    h.expect("looping animation: the position never going back through full screen", log.went_back(), [])


with Harness("still_turned_and_moving") as h:
    player = h.start_player()
    turned_jpegs_show_upright(h, player)
    animation_moves(h, player)
    full_screen_keeps_the_animation_going(h, player)
    h.expect("diagnostics", player.debug_texts(), [])
