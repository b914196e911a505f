"""A private copy of the test session's Wine prefix, for tests that install, register or
unregister: the shared prefix that the other tests run in stays as it was. The copy has a
wineserver of its own and shares the session's X display (so its windows still need the
desktop lock). Its registry and files can be read as snapshots between steps.

    with PrivatePrefix(Path.cwd() / "name.wine") as wine:
        with Harness("name", wine_dir=wine.wine_dir) as h: ...
"""

import os
import re
import shutil
import subprocess
import tempfile
from pathlib import Path

from marvolet_e2e import wine_environment, wine_path

SESSION_FILES = ("display", "xvfb.pid")


class PrivatePrefix:
    def __init__(self, path):
        self.session_dir = Path(os.environ["MARVOLET_WINE_DIR"])
        self.source_dir = Path(os.environ["MARVOLET_SOURCE_DIR"])
        self.wine_dir = Path(path)
        self.prefix = self.wine_dir / "prefix"
        self.drive_c = self.prefix / "drive_c"
        # No desktop entries for the shortcuts an installer makes: they would land outside the
        # prefix when the caller's environment names a data folder of its own.
        os.environ["WINEDLLOVERRIDES"] = "mscoree=;mshtml=;winemenubuilder.exe=d"

    def __enter__(self):
        shutil.rmtree(self.wine_dir, ignore_errors=True)
        (self.wine_dir / "session").mkdir(parents=True)
        for part in ("prefix", "home"):
            self._copy(self.session_dir / part, self.wine_dir / part)
        for name in SESSION_FILES:
            shutil.copy(self.session_dir / "session" / name, self.wine_dir / "session" / name)
        self.start_server()
        self._unregister_session_servers()
        return self

    def __exit__(self, exc_type, *_):
        self.stop_server()
        # Kept after a failure for a look; the next run replaces it.
        if exc_type is None:
            shutil.rmtree(self.wine_dir, ignore_errors=True)
        return False

    @staticmethod
    def _copy(source, target):
        """cp -a, where files that tests running beside this one delete meanwhile (temporary
        files of theirs in the shared prefix) may go missing."""
        done = subprocess.run(["cp", "-a", str(source), str(target)], capture_output=True, text=True)
        failures = [line for line in done.stderr.splitlines() if "No such file or directory" not in line]
        if done.returncode and failures:
            raise AssertionError(f"copying {source} failed: {failures}")

    def run(self, *command, check=True, timeout=120):
        """A Linux command of Wine's (wineserver, wineboot) in the copy's environment."""
        return _run(["bash", "-c", '. "$0" "$1"; export DISPLAY=$(cat "$1/session/display"); shift; exec "$@"',
                     self.source_dir / "scripts" / "wine-env", self.wine_dir, *command], check, timeout)

    def wine(self, program, *args, check=True, timeout=120):
        """A Windows program (a Linux path, or a Windows one for a 32-bit program) run to its end
        through wine-run, which picks the loader of the program's architecture."""
        return _run([self.source_dir / "scripts" / "wine-run", "--wine-dir", self.wine_dir, program, *args],
                    check, timeout)

    def start_server(self):
        """The wineserver, and the services its first program starts: started here, with their
        output going to files, so that no later caller's pipe is held open by them."""
        self.run("wineserver", "-p")
        self.run("wine", "reg", "query", "HKCU\\Software\\Wine\\Drivers")

    def stop_server(self):
        """Ends every process of the copy and its wineserver, which writes the registry out."""
        self.run("wineserver", "-k", check=False)
        self.run("wineserver", "-w", check=False)

    def restart_windows(self):
        """What a restart of Windows does to the prefix: deletions and renames that waited for it
        (MoveFileEx with MOVEFILE_DELAY_UNTIL_REBOOT) are carried out."""
        self.run("wineboot", "-r")

    def snapshot(self):
        """The registry (HKLM and HKCU as Wine saves them) and the files of drive C, read with the
        wineserver stopped so that the registry is on disk; the server is started again."""
        self.stop_server()
        registry = {}
        for root, name in (("HKLM", "system.reg"), ("HKCU", "user.reg")):
            registry.update(read_registry(self.prefix / name, root))
        files = {path.relative_to(self.drive_c).as_posix() for path in self.drive_c.rglob("*")}
        self.start_server()
        return registry, files

    def _unregister_session_servers(self):
        """The session registers the build's servers in the shared prefix, from which the copy
        was made: here nothing of ours is registered until something installs it."""
        build = self.session_dir.parent
        for arch, loader in (("i686", "wine"), ("x86_64", "wine64")):
            listing = build / arch / "marvolet_com_servers.txt"
            if not listing.exists():
                continue
            for dll in filter(None, listing.read_text().splitlines()):
                self.run(loader, "regsvr32", "/s", "/u", wine_path(dll), check=False)


def _run(command, check, timeout):
    """Runs a command to its end. Its output goes through files, not pipes: the wineserver and
    Wine's own services outlive the command and would hold a pipe open."""
    command = [str(part) for part in command]
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=out, stderr=err, timeout=timeout,
                              env=wine_environment())
        out.seek(0)
        err.seek(0)
        done.stdout = out.read().decode(errors="replace")
        done.stderr = err.read().decode(errors="replace")
    if check and done.returncode:
        raise AssertionError(f"{' '.join(command)} ended with {done.returncode}: {done.stderr[-2000:]}")
    return done


def read_registry(path, root):
    """A Wine registry file as {key: {value name: data as written}}, keys spelt as Windows spells
    them (HKLM\\Software\\...). Key times and other metadata lines are left out."""
    keys = {}
    values = None
    pending = ""
    with open(path, encoding="utf-8", errors="surrogateescape") as lines:
        for line in lines:
            line = pending + line.rstrip("\n")
            pending = ""
            if line.endswith("\\") and values is not None and not line.startswith("["):
                pending = line[:-1]
                continue
            if line.startswith("["):
                name = line[1:line.rindex("]")].replace("\\\\", "\\")
                values = keys.setdefault(f"{root}\\{name}", {})
            elif values is not None and line and not line.startswith("#"):
                name, _, data = _split_value(line)
                values[name] = data
    return keys


def _split_value(line):
    """'"name"=data' or '@=data' into (name, '=', data); the default value is named ''."""
    if line.startswith("@"):
        return "", "=", line[2:]
    end = 1
    while end < len(line) and line[end] != '"':
        end += 2 if line[end] == "\\" else 1
    return line[1:end], "=", line[end + 2:]


# Wine rewrites these on every start of a wineserver.
WINE_CHURN = [re.compile(r"^value changed: HKLM\\System\\CurrentControlSet\\Control\\Class\\.* \[DriverDateData\]")]


def registry_changes(before, after):
    """Keys added or removed and values added, removed or changed between two snapshots, as
    sorted lines that say which; Wine's own bookkeeping left out."""
    changes = []
    for key in sorted(set(before) | set(after)):
        if key not in after:
            changes.append(f"key removed: {key}")
        elif key not in before:
            changes.append(f"key added: {key} {after[key]}")
        else:
            old, new = before[key], after[key]
            for name in sorted(set(old) | set(new)):
                if old.get(name) != new.get(name):
                    changes.append(f"value changed: {key} [{name}] {old.get(name)} -> {new.get(name)}")
    return [c for c in changes if not any(p.search(c) for p in WINE_CHURN)]
