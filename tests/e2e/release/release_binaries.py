"""The binaries of the release packages, read with the MinGW tools as a Windows build engineer
would read them with dumpbin: each imports only DLLs that Windows itself has, is of the
package's architecture, and carries a version resource with the build's version; the player's
application manifest asks for common controls 6, DPI awareness and the supported systems.

usage: release_binaries.py --objdump OBJDUMP --windres WINDRES --version X.Y.Z SETUP_EXE ZIP...
  SETUP_EXE is the installer of the first ZIP's build.
"""

import argparse
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from release_common import PLAYER, is_64_bit, zip_binaries  # noqa: E402

# DLLs of Windows itself (7 and later), which a program may import without shipping them. The
# C runtime is linked statically, so only the system's msvcrt.dll may back it; no MinGW
# runtime DLL (libgcc_s, libstdc++, libwinpthread) and no API-set DLL of later systems.
SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll", "shlwapi.dll",
    "ole32.dll", "oleaut32.dll", "comctl32.dll", "comdlg32.dll", "msvcrt.dll", "winmm.dll",
    "version.dll", "winhttp.dll", "windowscodecs.dll", "quartz.dll", "ws2_32.dll", "bcrypt.dll",
}
FILE_FORMATS = {False: "pei-i386", True: "pei-x86-64"}
VFT_APP, VFT_DLL = 0x1, 0x2
MANIFEST_ARCH = {False: "x86", True: "amd64"}
WINDOWS_7 = "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"
WINDOWS_10 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
DPI_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"


class Checks:
    def __init__(self):
        self.failures = []

    def expect(self, what, actual, expected):
        if actual != expected:
            self.failures.append(f"{what}: {actual!r}, expected {expected!r}")


def run(*command):
    return subprocess.run(command, capture_output=True, text=True, check=True).stdout


def imports_and_format(objdump, path):
    dump = run(objdump, "-p", str(path))
    imports = sorted(name.lower() for name in re.findall(r"^\s*DLL Name: (\S+)", dump, re.M))
    file_format = re.search(r"file format (\S+)", dump).group(1)
    return imports, file_format


def resources(windres, path):
    """The version resource's numbers and strings, and the manifest's text, from windres's
    reading of the binary as a resource script."""
    script = run(windres, "-i", str(path), "-O", "rc")
    version = re.search(r"^1 VERSIONINFO\n FILEVERSION (\d+), (\d+), (\d+), (\d+)", script, re.M)
    file_type = re.search(r"^ FILETYPE (0x[0-9a-f]+)", script, re.M)
    strings = dict(re.findall(r'^\s+VALUE "(\w+)", "([^"]*)"', script, re.M))
    manifest = re.search(r"^1 24 /\* RT_MANIFEST \*/\nBEGIN\n(.*?)^END", script, re.M | re.S)
    return {
        "version": tuple(map(int, version.groups())) if version else None,
        "type": int(file_type.group(1), 16) if file_type else None,
        "strings": strings,
        "manifest": manifest and _rc_string(manifest.group(1)),
    }


def _rc_string(block):
    """The text of windres's "..." lines: "" stands for a quote, C escapes for the rest."""
    text = "".join(line.strip()[1:-1].replace('""', '"') for line in block.splitlines() if line.strip())
    return text.encode("latin-1", "backslashreplace").decode("unicode_escape")


def check_manifest(c, text, x64):
    root = ElementTree.fromstring(text)
    identity = root.find(f"{ASM_V1}assemblyIdentity")
    c.expect("manifest's architecture", identity is not None and identity.get("processorArchitecture"),
             MANIFEST_ARCH[x64])
    controls = [a.attrib for a in root.iter(f"{ASM_V1}assemblyIdentity")
                if a.get("name") == "Microsoft.Windows.Common-Controls"]
    c.expect("manifest's common controls", [(a.get("version"), a.get("publicKeyToken")) for a in controls],
             [("6.0.0.0", "6595b64144ccf1df")])
    level = root.find(f".//{ASM_V3}requestedExecutionLevel")
    c.expect("manifest's execution level", level is not None and level.get("level"), "asInvoker")
    systems = {s.get("Id").lower() for s in root.iter(f"{COMPATIBILITY}supportedOS")}
    c.expect("manifest names Windows 7 and 10 as supported", {WINDOWS_7, WINDOWS_10} <= systems, True)
    awareness = root.find(f".//{DPI_2016}dpiAwareness")
    c.expect("manifest's DPI awareness", awareness is not None and awareness.text.split(",")[0].strip(),
             "PerMonitorV2")


def check_binary(c, args, name, path, x64):
    imports, file_format = imports_and_format(args.objdump, path)
    c.expect(f"{name}: imports outside Windows", sorted(set(imports) - SYSTEM_DLLS), [])
    c.expect(f"{name}: file format", file_format, FILE_FORMATS[x64])
    found = resources(args.windres, path)
    c.expect(f"{name}: file version", found["version"], args.numbers)
    strings = found["strings"]
    c.expect(f"{name}: version strings", [strings.get(k) for k in (
        "ProductName", "ProductVersion", "FileVersion", "OriginalFilename")],
        ["Marvolet", args.version, args.version, name])
    if name == PLAYER:
        c.expect(f"{name}: file type", found["type"], VFT_APP)
        if found["manifest"] is None:
            c.expect(f"{name}: manifest", None, "present")
        else:
            check_manifest(c, found["manifest"], x64)
    else:
        c.expect(f"{name}: file type", found["type"], VFT_DLL)
        c.expect(f"{name}: marked as self-registering", "OLESelfRegister" in strings, True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--windres", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("setup")
    parser.add_argument("zips", nargs="+")
    args = parser.parse_args()
    args.numbers = tuple(map(int, args.version.split("."))) + (0,)
    c = Checks()
    found = resources(args.windres, args.setup)
    c.expect("installer's version", [found["version"], found["strings"].get("FileVersion")],
             [args.numbers, args.version])
    with tempfile.TemporaryDirectory() as scratch:
        for zip_path in args.zips:
            binaries = zip_binaries(zip_path)
            if PLAYER not in binaries:
                c.expect(f"{zip_path}: the player", None, PLAYER)
                continue
            x64 = is_64_bit(binaries[PLAYER])
            for name, content in sorted(binaries.items()):
                path = Path(scratch) / name
                path.write_bytes(content)
                check_binary(c, args, name, path, x64)
            if zip_path == args.zips[0]:
                c.expect("installer's file format", imports_and_format(args.objdump, args.setup)[1],
                         FILE_FORMATS[x64])
    if c.failures:
        sys.exit(f"{len(c.failures)} checks failed:\n" + "\n".join(c.failures))
    print("release binaries: all checks passed")


if __name__ == "__main__":
    main()
