"""DLLs planted where a media file lies are never loaded: copies of a DLL that leaves a marker
file when loaded, named like the WAV writer and like codecs, lie beside a clip in the folder the
open dialog shows first, which is also the folder the player starts in. In a private copy of
the prefix the WAV writer's class is registered under its bare name, as a registration that a
removed copy of the player left may be, and the player runs from a folder of its own: neither
its folder nor the system's holds a wavdest.dll, so the platform's search for that name goes
on to the current folder. The probe, whose search is the platform's own, creates the class in
the clip's folder and loads the plant: the plant is reachable here. The player's URL command
plays the clip with its sound routed to the WAV writer, whose creation must fail; then the
player opens the clip through its dialog (which leaves that folder the current one), plays it
with its picture and closes it, and the URL command runs once more. No marker of the player's
appears. (tests/win/harden/DllSearchTest.cpp shows the same with LoadLibrary in one process,
before and after the player's start-up.)

usage: harden_planted_dlls.py MARVOLET_EXE WINPROBE_EXE PLANTED_DLL"""

import json
import os
import re
import shutil
import subprocess
import sys
from contextlib import contextmanager
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "url"))
from marvolet_e2e import (IDM_EXIT, IDM_FILE_CLOSE, IDM_PLAY, START_BOUND, STATE_RUNNING, Harness,  # noqa: E402
                          wait_until, wine_path)
from private_prefix import PrivatePrefix  # noqa: E402
from url_support import History, choose_ok, open_url_dialog  # noqa: E402

PLANTED = ["wavdest.dll", "ir50_32.dll", "l3codecx.ax", "marvolet_planted_filter.dll"]
WAV_WRITER = "{1BFB34C5-5BE3-4153-800C-395FF8F6E3D4}"
# The URL command's report of a failed creation of the WAV writer (under Wine, COM answers a
# server DLL it cannot load with E_ACCESSDENIED).
WAV_WRITER_FAILED = re.compile(r"^FAILED\(hr=0x[0-9a-f]+\) in CoCreateInstance\(CLSID_Z907_WAVDest,")


def register_by_bare_name(wine):
    """The WAV writer's class, in both registry views, served by a DLL named without a path."""
    key = f"HKCR\\CLSID\\{WAV_WRITER}\\InprocServer32"
    for view in ("/reg:32", "/reg:64"):
        wine.run("wine64", "reg", "add", key, "/ve", "/d", "wavdest.dll", "/f", view)
        wine.run("wine64", "reg", "add", key, "/v", "ThreadingModel", "/d", "Both", "/f", view)


def markers(folder):
    return sorted(p.name for p in folder.glob("*.loaded"))


def created_by_probe(h, folder):
    """The WAV writer's class created by a one-off probe started in the folder."""
    probe = h.spawn("control", [h.winprobe, "create", WAV_WRITER], cwd=folder, stdout=subprocess.PIPE)
    try:
        reply = json.loads(probe.communicate(timeout=START_BOUND)[0] or b"{}")
    except subprocess.TimeoutExpired:
        raise AssertionError("the probe's creation did not end") from None
    return reply


def url_command_fails_to_create_the_writer(h, player):
    """The URL command with the clip from the history: COM looks the WAV writer's DLL up by its
    bare name, and the creation fails."""
    reported = len(player.debug_texts())
    dialog, children = open_url_dialog(player)
    choose_ok(h, dialog, children)
    wait_until("the URL graph in the running object table", player.rot_names)
    wait_until("the WAV writer's creation failing", lambda: any(
        map(WAV_WRITER_FAILED.match, player.debug_texts()[reported:])))
    player.command(IDM_FILE_CLOSE)
    wait_until("the URL graph gone", lambda: not player.rot_names())


@contextmanager
def planted_folder(planted_dll):
    """(harness, folder): the private prefix with the bare registration, the plants beside the
    clip in the folder the open dialog shows first, the clip in the URL history, the player
    copied alone into a folder of its own, and the probe's control done."""
    with PrivatePrefix(Path.cwd() / "harden_planted_dlls.wine") as wine:
        register_by_bare_name(wine)
        with Harness("harden_planted_dlls", wine_dir=wine.wine_dir) as h:
            folder = h.work / "pictures"
            shutil.copy(h.media_dir / "clip.avi", folder / "clip.avi")
            for name in PLANTED:
                shutil.copy(planted_dll, folder / name)
            alone = h.work / "player"
            alone.mkdir()
            h.marvolet = str(shutil.copy(h.marvolet, alone / "marvolet.exe"))

            reply = created_by_probe(h, folder)
            result = f"hr {reply['hr']:#010x}" if "hr" in reply else reply
            h.expect(f"markers after the probe's creation ({result})", markers(folder), ["wavdest.dll.loaded"])
            for marker in folder.glob("*.loaded"):
                marker.unlink()

            os.environ["MARVOLET_WAV_OUTPUT_PATH"] = wine_path(h.work / "url.wav")
            with History(h, [wine_path(folder / "clip.avi")]):
                yield h, folder


def main():
    planted_dll = Path(sys.argv.pop(3))
    with planted_folder(planted_dll) as (h, folder):
        player = h.start_player(cwd=folder)
        url_command_fails_to_create_the_writer(h, player)
        player.open_media(wine_path(folder / "clip.avi"))
        player.command(IDM_PLAY)
        wait_until("the clip playing", lambda: player.graph_state()["state"] == STATE_RUNNING)
        player.wait_playing("the video area")
        player.command(IDM_FILE_CLOSE)
        wait_until("the graph gone", lambda: not player.rot_names())
        url_command_fails_to_create_the_writer(h, player)
        player.command(IDM_EXIT)
        h.expect("exit code", player.wait_exit(), 0)
        h.expect("planted DLLs loaded", markers(folder), [])


if __name__ == "__main__":
    main()
