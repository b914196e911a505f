"""A Windows user's round with the installer, in a private copy of the test prefix: run silently,
it puts the player and every filter DLL of the package into Program Files with a Start-menu
shortcut and an entry in the installed programs, and registers each DLL; the player started
from the shortcut's target plays a clip, takes a screenshot of it, shows a still picture through
the installed still-picture source and, with the URL command, writes the clip's sound into the
WAV file through the installed WAV writer; the uninstaller, run silently as the entry says,
unregisters and removes everything, so that after a restart drive C and the registry are as
they were before the installation.

usage: release_installer.py SETUP_EXE WINPROBE_EXE ZIP [--servers-only] [--failing SETUP_EXE]
  ZIP is the same build's zip, whose binaries the installer must install unchanged.
  --servers-only: no player round (a package whose point is its servers).
  --failing: a package with a server whose registration fails: the installer must say so in
  its exit code, and its uninstaller must still remove everything.
"""

import json
import re
import sys
import time
from pathlib import Path, PureWindowsPath

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from marvolet_e2e import Harness, wait_until  # noqa: E402
from private_prefix import PrivatePrefix  # noqa: E402
from release_common import (PLAYER, is_64_bit, plays_clip, quits, registry_changes_of_ours, servers,  # noqa: E402
                            UserSetUp, shows_picture, snapshot, takes_screenshot, writes_wav, zip_binaries)

EXIT_REGISTRATION_FAILED = 3
UNINSTALL_BOUND = 60


class Layout:
    """Where an installation of the package's architecture puts things."""

    def __init__(self, x64):
        folder = "Program Files" if x64 else "Program Files (x86)"
        self.install_dir = PureWindowsPath("C:\\", folder, "Marvolet")
        self.install_files = f"{folder}/Marvolet"
        product = "Marvolet (64-bit)" if x64 else "Marvolet"
        self.shortcut = f"ProgramData/Microsoft/Windows/Start Menu/Programs/{product}.lnk"
        view = "" if x64 else "Wow6432Node\\"
        self.uninstall_key = f"HKLM\\Software\\{view}Microsoft\\Windows\\CurrentVersion\\Uninstall\\Marvolet"
        self.classes = f"HKLM\\Software\\Classes\\{view}CLSID\\"
        self.product = product

    def windows(self, name):
        return str(self.install_dir / name)


def reg_text(data):
    """A REG_SZ value as Wine writes it ("..." with backslash escapes), as text."""
    if data is None or not data.startswith('"'):
        return data
    return re.sub(r"\\(.)", r"\1", data[1:-1])


def classes_served_by(registry, layout, dll):
    """Class keys whose InprocServer32 names the installed DLL."""
    path = layout.windows(dll).lower()
    return sorted(key[:-len("\\InprocServer32")] for key, values in registry.items()
                  if key.startswith(layout.classes) and key.endswith("\\InprocServer32")
                  and (reg_text(values.get("")) or "").lower() == path)


def installs(h, wine, setup, binaries, layout, before):
    done = wine.wine(str(setup), "/S", check=False)
    h.expect("installer's exit code", done.returncode, 0)
    registry, files = snapshot(wine)
    expected = {layout.install_files, layout.shortcut} | {f"{layout.install_files}/{n}" for n in binaries} | {
        f"{layout.install_files}/uninstall.exe"}
    h.expect("files added by the installer", sorted(files - before[1]), sorted(expected))
    for name, content in binaries.items():
        installed = wine.drive_c / layout.install_files / name
        h.expect(f"{name} installed as the zip holds it", installed.exists() and installed.read_bytes() == content, True)
    entry = {k: reg_text(v) for k, v in registry.get(layout.uninstall_key, {}).items()}
    uninstaller = f'"{layout.windows("uninstall.exe")}"'
    h.expect("installed-programs entry", {k: entry.get(k) for k in (
        "DisplayName", "InstallLocation", "UninstallString", "QuietUninstallString")}, {
        "DisplayName": layout.product, "InstallLocation": str(layout.install_dir),
        "UninstallString": uninstaller, "QuietUninstallString": f"{uninstaller} /S"})
    for dll in servers(binaries):
        h.expect(f"classes registered to the installed {dll}", bool(classes_served_by(registry, layout, dll)), True)
    return registry, entry


def player_round(h, layout, user):
    link = h.probe("shortcut", str(PureWindowsPath("C:\\", layout.shortcut)))
    h.expect("shortcut", [link["target"], link["arguments"], link["folder"]],
             [layout.windows(PLAYER), "", str(layout.install_dir)])
    h.marvolet = link["target"]
    player = h.start_player(cwd=h.wine_dir / "prefix" / "drive_c" / layout.install_files)
    plays_clip(h, player, h.media("clip.avi"))
    takes_screenshot(h, player)
    shows_picture(h, player, layout.install_dir)
    writes_wav(h, player, layout.install_dir, user.wav)
    quits(h, player)


def programs_running(wine, winprobe):
    """(pid, image path) of the processes of programs, the system's own services left out: they
    come and go with the wineserver."""
    reply = json.loads(wine.wine(winprobe, "processes").stdout)["processes"]
    return {(p["pid"], p["path"]) for p in reply
            if not p["path"].lower().startswith("c:\\windows\\") and p["exe"].lower() != "winprobe.exe"}


def uninstalls(h, wine, winprobe, entry):
    """Runs the entry's quiet uninstall command and waits for every process it started: the
    uninstaller hands over to a copy of itself and returns at once."""
    command = entry["QuietUninstallString"]
    program, _, switches = command[1:].partition('" ')
    running = programs_running(wine, winprobe)
    done = wine.wine(program, *switches.split(), check=False)
    h.expect("uninstaller's exit code", done.returncode, 0)
    deadline = time.monotonic() + UNINSTALL_BOUND
    while True:
        started = programs_running(wine, winprobe) - running
        if not started:
            break
        if time.monotonic() > deadline:
            raise AssertionError(f"the uninstaller's processes still run after {UNINSTALL_BOUND} s: {started}")
        time.sleep(0.2)


def leaves_nothing(h, wine, before):
    wine.restart_windows()
    registry, files = snapshot(wine)
    h.expect("files left or removed by installing and uninstalling", sorted(files ^ before[1]), [])
    h.expect("registry changes left by installing and uninstalling", registry_changes_of_ours(before[0], registry), [])


def main():
    setup, winprobe, zip_path = Path(sys.argv[1]), sys.argv[2], Path(sys.argv[3])
    servers_only = "--servers-only" in sys.argv
    failing = Path(sys.argv[sys.argv.index("--failing") + 1]) if "--failing" in sys.argv else None
    binaries = zip_binaries(zip_path)
    layout = Layout(is_64_bit(binaries[PLAYER]))
    name = f"release_{setup.stem}"  # one work folder for each package tested
    with PrivatePrefix(Path.cwd() / f"{name}.wine") as wine:
        with Harness(name, wine_dir=wine.wine_dir) as h, UserSetUp(h) as user:
            before = snapshot(wine)
            installed, entry = installs(h, wine, setup, binaries, layout, before)
            if not servers_only:
                player_round(h, layout, user)
            uninstalls(h, wine, winprobe, entry)
            leaves_nothing(h, wine, before)
            if failing:
                done = wine.wine(str(failing), "/S", check=False)
                h.expect("exit code of an installer whose server does not register", done.returncode,
                         EXIT_REGISTRATION_FAILED)
                registry, _ = snapshot(wine)
                entry = {k: reg_text(v) for k, v in registry.get(layout.uninstall_key, {}).items()}
                uninstalls(h, wine, winprobe, entry)
                leaves_nothing(h, wine, before)


if __name__ == "__main__":
    main()
