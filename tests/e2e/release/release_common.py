"""What the release tests share: the package's contents and architecture, and a user's first
use of a player that came from a package."""

import os
import re
import struct
import sys
import zipfile
from pathlib import Path, PurePosixPath, PureWindowsPath

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "capture"))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "stillsource"))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "url"))
import screen  # noqa: E402
from url_support import History, Wav, choose_ok, open_url_dialog, wait_played  # noqa: E402
from pictures import wait_picture_of  # noqa: E402
from capture_files import IDM_SCREENSHOT, Bitmap, wait_notice  # noqa: E402
from marvolet_e2e import IDM_EXIT, IDM_FILE_CLOSE, IDM_PLAY, IDOK, clock_text, wait_until, wine_path  # noqa: E402
from private_prefix import registry_changes  # noqa: E402

PLAYER = "marvolet.exe"
# Scratch space, left out of the comparisons of drive C: the installer unpacks its helpers in
# the user's Temp folder, and the uninstaller runs from a copy there that Windows deletes on
# the next restart, leaving the empty folder that held it.
SCRATCH = [re.compile(r"^users/[^/]+/Temp(/|$)", re.I), re.compile(r"^windows/temp(/|$)", re.I)]
IMAGE_FILE_MACHINE_AMD64 = 0x8664
# Common controls 6 lives in the side-by-side store, the older version in the system folder.
COMMON_CONTROLS_6 = "\\winsxs\\"


# The system's own record of what its dialogs did for each program (the folder the open dialog
# last showed, recent files), which it keeps for the user whether or not the program stays.
DIALOG_RECORDS = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ComDlg32\\"


# The system's font list, which Wine writes under the 32-bit view the first time a 32-bit
# program there lists fonts (the installer may be the first).
FONT_LIST = "\\Microsoft\\Windows\\CurrentVersion\\Fonts"
SYSTEM_RECORDS = (DIALOG_RECORDS, FONT_LIST)


def registry_changes_of_ours(before, after):
    """Registry changes between two snapshots but those the system makes for itself."""
    return [c for c in registry_changes(before, after) if not any(r in c for r in SYSTEM_RECORDS)]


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
    player.wait_playing("the video area")


class UserSetUp:
    """What the user's machine holds before the package comes: the graph editor's URL history
    with the test clip, and the WAV setting naming a file of the test's. Entered before the first
    snapshot, so that the comparisons see only what the package and the player do."""

    def __init__(self, h):
        self.h = h
        self.wav = h.work / "url.wav"
        self._history = History(h, [h.media("clip.avi")])

    def __enter__(self):
        os.environ["MARVOLET_WAV_OUTPUT_PATH"] = wine_path(self.wav)
        self._history.__enter__()
        return self

    def __exit__(self, *exc):
        return self._history.__exit__(*exc)


def loaded_from(h, player, folder, dll):
    modules = [m.lower() for m in h.probe("modules", player.pid)["modules"]]
    return str(PureWindowsPath(folder, dll)).lower() in modules


def writes_wav(h, player, folder, wav):
    """The URL command with the clip from the history plays it, through the WAV writer of the
    package's folder, into the WAV file: a whole file of the time played, with the clip's tone on
    each side (440 Hz left, 660 Hz right)."""
    dialog, children = open_url_dialog(player)
    choose_ok(h, dialog, children)
    wait_until("the URL graph in the running object table", player.rot_names)
    played = wait_played(player, 2)
    h.expect("the WAV writer loaded from the package's folder", loaded_from(h, player, folder, "wavdest.dll"), True)
    player.command(IDM_FILE_CLOSE)
    wait_until("the graph gone after Close", lambda: not player.rot_names())
    written = Wav.read(wav) if wav.exists() else Wav(b"")
    h.expect("the URL command's WAV file", [written.error, written.complete()], [None, True])
    if not written.error:
        h.expect(f"{written.seconds():.2f} s of sound for {played:.2f} s played", abs(written.seconds() - played) <= 1,
                 True)
        h.expect("each channel's tone in the WAV file", written.tone_mismatches([440, 660]), [])


def shows_picture(h, player, folder):
    """A still picture through the open dialog (a bitmap, which only our still-picture source
    opens) shows at once, through that filter's DLL from the package's folder: registered there
    by the installer, or loaded from beside the player when nothing is registered."""
    player.open_media(h.media("still/quad.bmp"))
    wait_picture_of(h, "the still picture", player.video_place(), "quad.bmp")
    h.expect("the still-picture source loaded from the package's folder",
             loaded_from(h, player, folder, "stillsource.dll"), True)


def takes_screenshot(h, player):
    """The Screenshot command while the clip plays: its notice, and picture1.bmp in the pictures
    folder holding the clip's frame."""
    player.command(IDM_SCREENSHOT)
    notice = wait_notice(player)
    children = player.probe("children", notice["hwnd"])["children"]
    h.click_to_close(notice, next(c for c in children if c["class"] == "Button" and c["id"] == IDOK))
    path = h.work / "pictures" / "picture1.bmp"
    if not path.exists():
        h.expect("the screenshot file", None, str(path))
        return
    picture = Bitmap(path.read_bytes())
    h.expect("screenshot's size", [picture.width, picture.height, picture.bit_count], [320, 240, 24])
    h.expect("screenshot's picture", screen.picture_mismatches(picture, [0, 0, picture.width, picture.height]), [])


def quits(h, player):
    """The Exit command ends the player, with exit code 0."""
    player.command(IDM_EXIT)
    h.expect("the player's exit code after Exit", player.wait_exit(), 0)
