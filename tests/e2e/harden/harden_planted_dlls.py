"""DLLs planted where a media file lies are never loaded: copies of a DLL that leaves a marker
file when loaded, named like the WAV writer and like codecs, lie beside a clip and in the
folder the player starts in. The player opens the clip from there through its dialog (which
makes that folder the current one), plays it with its picture, and closes it: no marker
appears. (tests/win/harden/DllSearchTest.cpp shows that the same copies do load from the
current folder in a process that has not limited its search.)

usage: harden_planted_dlls.py MARVOLET_EXE WINPROBE_EXE PLANTED_DLL"""

import shutil
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from marvolet_e2e import (IDM_EXIT, IDM_FILE_CLOSE, IDM_PLAY, STATE_RUNNING, Harness, wait_until,  # noqa: E402
                          wine_path)

PLANTED = ["wavdest.dll", "ir50_32.dll", "l3codecx.ax", "marvolet_planted_filter.dll"]


def main():
    planted_dll = Path(sys.argv.pop(3))
    with Harness("harden_planted_dlls") as h:
        folder = h.work / "media"
        folder.mkdir()
        shutil.copy(h.media_dir / "clip.avi", folder / "clip.avi")
        for name in PLANTED:
            shutil.copy(planted_dll, folder / name)

        player = h.start_player(cwd=folder)
        player.open_media(wine_path(folder / "clip.avi"))
        player.command(IDM_PLAY)
        wait_until("the clip playing", lambda: player.graph_state()["state"] == STATE_RUNNING)
        player.wait_playing("the video area")
        player.command(IDM_FILE_CLOSE)
        wait_until("the graph gone", lambda: not player.rot_names())
        player.command(IDM_EXIT)
        h.expect("exit code", player.wait_exit(), 0)
        h.expect("planted DLLs loaded", sorted(p.name for p in folder.glob("*.loaded")), [])


if __name__ == "__main__":
    main()
