"""2160p video in the player: 3840x2160 H.264 and HEVC clips open in a window scaled into the
work area at their shape, play (the picture moves), play mirrored through Filter1, and Print
Screen writes the whole decoded frame. The 32-bit player needs more than 2 GiB of address space
for such a graph (the platform's decoders take it), so it must be large-address-aware: the
test prints what the graph takes, and the player's PE header."""

import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "capture"))
from marvolet_e2e import IDM_FILE_CLOSE, IDM_FILTER1, IDM_PLAY, STATE_RUNNING, Harness, wait_until  # noqa: E402
from capture_files import Bitmap, wait_notice  # noqa: E402
import screen  # noqa: E402

WIDTH, HEIGHT = 3840, 2160
CLIPS = ("uhd264.mp4", "uhd265.mp4")
IDOK = 1


def mapped_mib(linux_pid):
    """The process's mapped address space that is not a placeholder (no access), in MiB: what
    Wine and the libraries it loads have taken, the GStreamer decoders included."""
    total = 0
    for line in Path(f"/proc/{linux_pid}/maps").read_text().splitlines():
        span, permissions = line.split()[:2]
        if permissions.startswith("---"):
            continue
        low, high = (int(x, 16) for x in span.split("-"))
        total += high - low
    return total >> 20


def linux_process(player):
    """The Linux process of the player's Windows program (the one whose command line names it)."""
    for entry in Path("/proc").iterdir():
        try:
            if entry.name.isdigit() and b"marvolet.exe" in (entry / "cmdline").read_bytes().split(b"\0")[0] and \
                    int((entry / "stat").read_text().rsplit(")", 1)[1].split()[3]) == player.process.pid:
                return int(entry.name)
        except OSError:
            continue
    return None


def mirrored_mismatches(shot, rect):
    """The mirror filter on a bottom-up frame: the upper half (red) above an upside-down copy."""
    left, top, right, bottom = rect
    wrong = []
    for fy in (0.12, 0.3, 0.4, 0.6, 0.7, 0.88):
        for fx in (0.1, 0.5, 0.9):
            x, y = left + int((right - left) * fx), top + int((bottom - top) * fy)
            if not screen.is_red(shot.pixel(x, y)):
                wrong.append(f"({x},{y}) is {shot.pixel(x, y)}, not red")
    return wrong


def plays_scaled(h, player, name):
    place, work = player.video_place(), h.probe("screen")["work"]
    rect = player.info()["rect"]
    h.expect(f"{name}: window {rect} inside the work area {work}",
             work[0] <= rect[0] and work[1] <= rect[1] and rect[2] <= work[2] and rect[3] <= work[3], True)
    width, height = place[2] - place[0], place[3] - place[1]
    h.expect(f"{name}: picture {width}x{height} at 16:9", abs(width * 9 - height * 16) <= 16, True)
    player.wait_playing(f"{name}'s picture")


def screenshot_of_the_frame(h, player, name, index):
    player.key("Print")
    box = wait_notice(player)
    children = player.probe("children", box["hwnd"])["children"]
    h.click_to_close(box, next(c for c in children if c["class"] == "Button" and c["id"] == IDOK))
    bmp = Bitmap((h.work / "pictures" / f"picture{index}.bmp").read_bytes())
    h.expect(f"{name}: screenshot's size", [bmp.width, abs(bmp.height), bmp.bit_count], [WIDTH, HEIGHT, 24])
    top, bottom = bmp.pixel(WIDTH // 10, HEIGHT // 8), bmp.pixel(WIDTH // 10, HEIGHT * 7 // 8)
    h.expect(f"{name}: screenshot's top {top} red and bottom {bottom} blue",
             screen.is_red(top) and screen.is_blue(bottom), True)


with Harness("graph_large_video") as h:
    header = subprocess.run(["objdump", "-p", h.marvolet], capture_output=True, text=True).stdout
    print("player's PE header:", next((line for line in header.splitlines() if "Characteristics" in line), "?"),
          "large address aware" if "large address aware" in header else "not large address aware")
    player = h.start_player()
    process = linux_process(player)
    idle = mapped_mib(process) if process else None
    shots = 0
    for clip in CLIPS:
        player.open_media(h.media(f"size/{clip}"))
        player.click_button(IDM_PLAY)
        plays_scaled(h, player, clip)
        if process:
            print(f"{clip}: address space mapped while playing {mapped_mib(process)} MiB, idle {idle} MiB")
        shots += 1
        screenshot_of_the_frame(h, player, clip, shots)
        player.open_media(h.media(f"size/{clip}"), IDM_FILTER1)
        wait_until(f"{clip} through Filter1 running", lambda: player.graph_state()["state"] == STATE_RUNNING)
        player.wait_playing(f"{clip} mirrored", mismatches=mirrored_mismatches)
        player.command(IDM_FILE_CLOSE)
        wait_until(f"{clip} closed", lambda: not player.rot_names())
    h.expect("the player running", player.process.poll(), None)
    h.expect("diagnostics", player.debug_texts(), [])
