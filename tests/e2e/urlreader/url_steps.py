"""Steps of the URL command over http(s) that the end-to-end tests of the URL reader share: a
URL typed into the real dialog, played into the WAV file, or refused with the reader's
diagnostic and the render's message; and a look for secrets in whatever the run wrote."""

import sys
import time
from pathlib import Path

here = Path(__file__).resolve().parent
sys.path.insert(0, str(here.parent / "support"))
sys.path.insert(0, str(here.parent / "url"))
from marvolet_e2e import IDM_FILE_CLOSE, wait_until  # noqa: E402
from url_support import URL_COMBO, History, Wav, choose_ok, open_url_dialog, wait_played  # noqa: E402

RENDER_FAILED = "FAILED(hr=0x80004005) in m_pGB->RenderFile(wFileName, NULL)\n"


def type_url(h, player, url):
    """The URL command with an empty history and url typed into the dialog's field."""
    with History(h, []):
        dialog, children = open_url_dialog(player)
        combo = next(c for c in children if c["id"] == URL_COMBO)
        player.probe("settext", combo["hwnd"], url)
        choose_ok(h, dialog, children)


def close(player):
    player.command(IDM_FILE_CLOSE)
    wait_until("the graph gone after Close", lambda: not player.rot_names())


def plays(h, player, url, caption, seconds):
    """The URL plays through the URL reader into the WAV file with the caption shown; returns
    the seconds played."""
    type_url(h, player, url)
    wait_until(f"the graph of {caption} in the running object table", player.rot_names)
    h.expect(f"{caption}: caption", player.info()["text"], caption)
    player.wait_playing(f"the video area of {caption}")
    h.expect(f"{caption}: the URL reader in the graph", player.filter("URL Reader")["found"], True)
    played = wait_played(player, seconds)
    close(player)
    return played


def tone_in(h, path, played, what):
    """The WAV file holds the clip's tones (440 Hz left, 660 Hz right) for as long as it played."""
    wav = Wav.read(path)
    h.expect(f"{what}: parses", wav.error, None)
    if wav.error:
        return
    h.expect(f"{what}: sizes agree with the length {wav.size}", wav.complete(), True)
    h.expect(f"{what}: {wav.seconds():.2f} s of sound for {played:.2f} s played",
             abs(wav.seconds() - played) <= 1, True)
    h.expect(f"{what}: each side's tone", wav.tone_mismatches([440, 660]), [])


def refused(h, player, url, caption, diagnostic, bound=30):
    """The command fails with a reader diagnostic that holds the given text and the render's
    message, with the caption shown; Close takes the half-built graph away. Returns the
    reader's diagnostic."""
    before = len(player.debug_texts())
    type_url(h, player, url)

    def reader_diagnostic():
        return next((t for t in player.debug_texts()[before:]
                     if t.startswith("URL Reader: ") and diagnostic in t), None)
    found = wait_until(f"a diagnostic with {diagnostic!r}", reader_diagnostic, timeout=bound)
    wait_until(f"the render's message after {caption}",
               lambda: RENDER_FAILED in player.debug_texts()[before:], timeout=bound)
    h.expect(f"{caption}: caption", player.info()["text"], caption)
    close(player)
    return found


def files_holding(folder, secrets):
    """The files under folder (logs, WAV files) that hold any of the secrets, as
    {file name: [secrets]}."""
    found = {}
    for path in sorted(Path(folder).rglob("*")):
        if path.is_file():
            data = path.read_bytes()
            held = [s for s in secrets if s.encode() in data or s.encode("utf-16-le") in data]
            if held:
                found[path.name] = held
    return found
