"""What the release tests share: the package's contents and architecture, and a user's first
use of a player that came from a package."""

import re
import struct
import sys
import zipfile
from pathlib import Path, PurePosixPath

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from marvolet_e2e import IDM_EXIT, IDM_PLAY, clock_text, wait_until  # noqa: E402

PLAYER = "marvolet.exe"
# Scratch space, left out of the comparisons of drive C: the installer unpacks its helpers in
# the user's Temp folder, and the uninstaller runs from a copy there that Windows deletes on
# the next restart, leaving the empty folder that held it.
SCRATCH = [re.compile(r"^users/[^/]+/Temp(/|$)", re.I), re.compile(r"^windows/temp(/|$)", re.I)]
IMAGE_FILE_MACHINE_AMD64 = 0x8664
# Common controls 6 lives in the side-by-side store, the older version in the system folder.
COMMON_CONTROLS_6 = "\\winsxs\\"


def snapshot(wine):
    """The private prefix's registry and files of drive C, scratch space left out."""
    registry, files = wine.snapshot()
    return registry, {f for f in files if not any(p.search(f) for p in SCRATCH)}


def zip_binaries(zip_path):
    """{file name: bytes} of the package's binaries, which sit in one top folder."""
    with zipfile.ZipFile(zip_path) as archive:
        names = [n for n in archive.namelist() if not n.endswith("/")]
        tops = {PurePosixPath(n).parts[0] for n in archive.namelist()}
        if len(tops) != 1 or any(len(PurePosixPath(n).parts) != 2 for n in names):
            raise AssertionError(f"the zip does not hold one folder of files: {archive.namelist()}")
        return {PurePosixPath(n).name: archive.read(n) for n in names}


def is_64_bit(image):
    """Whether a PE image (bytes) is for x86_64."""
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    return struct.unpack_from("<H", image, pe + 4)[0] == IMAGE_FILE_MACHINE_AMD64


def servers(binaries):
    return sorted(name for name in binaries if name.lower().endswith(".dll"))


def plays_clip(h, player, clip):
    """Opens the clip through the open dialog, plays it, and sees its picture and clock move;
    the player runs with common controls 6, as its manifest asks."""
    modules = h.probe("modules", player.pid)["modules"]
    comctl = [m for m in modules if m.lower().endswith("\\comctl32.dll")]
    h.expect("common controls loaded from the side-by-side store (version 6)",
             [COMMON_CONTROLS_6 in m.lower() and "6.0" in m for m in comctl], [True])
    player.open_media(clip)
    player.click_button(IDM_PLAY)
    player.wait_clock(clock_text(1), timeout=10)
    h.wait_picture("the video area", player.video_place)


def quits(player):
    player.command(IDM_EXIT)
    wait_until("the player to exit", lambda: player.process.poll() is not None)
