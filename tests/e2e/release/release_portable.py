"""The zip, as a Windows user who installs nothing uses it, in a private copy of the test prefix
where nothing of ours is registered: unpacked into a folder whose path has spaces and
characters outside ASCII, the player runs from there, plays a clip, shows a still picture
through the still-picture source loaded from beside it, and with the URL command writes the
clip's sound into the WAV file through the WAV writer loaded from beside it; running it leaves
the registry as it was.

usage: release_portable.py ZIP WINPROBE_EXE
"""

import sys
import zipfile
from pathlib import Path, PureWindowsPath

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from marvolet_e2e import Harness  # noqa: E402
from private_prefix import PrivatePrefix  # noqa: E402
from release_common import (PLAYER, UserSetUp, plays_clip, quits, registry_changes_of_ours, shows_picture,  # noqa: E402
                            snapshot, writes_wav, zip_binaries)

NAME = "release_portable"
# Latin, Greek and Korean letters: outside every single ANSI code page at once.
FOLDER = "Portable apps/Tragbar ä ß – Φορητό 휴대용"


def main():
    zip_path = Path(sys.argv[1])
    binaries = zip_binaries(zip_path)
    with PrivatePrefix(Path.cwd() / f"{NAME}.wine") as wine:
        with Harness(NAME, wine_dir=wine.wine_dir) as h, UserSetUp(h) as user:
            folder = wine.drive_c / FOLDER
            with zipfile.ZipFile(zip_path) as archive:
                archive.extractall(folder)
            (top,) = [p for p in folder.iterdir() if p.is_dir()]
            h.expect("unpacked files", sorted(p.name for p in top.iterdir()), sorted(binaries))
            before = snapshot(wine)

            h.marvolet = str(top / PLAYER)
            player = h.start_player(cwd=top)
            windows_folder = PureWindowsPath("C:\\", *FOLDER.split("/"), top.name)
            h.expect("the player's own path", h.probe("modules", player.pid)["modules"][0],
                     str(windows_folder / PLAYER))
            plays_clip(h, player, h.media("clip.avi"))
            shows_picture(h, player, windows_folder)
            writes_wav(h, player, windows_folder, user.wav)
            quits(h, player)
            h.expect("registry changes made by running the player",
                     registry_changes_of_ours(before[0], snapshot(wine)[0]), [])


if __name__ == "__main__":
    main()
