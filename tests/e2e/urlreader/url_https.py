"""The URL command of the real player over https, in a private copy of the prefix: a CA made
for this run goes into that copy's trusted roots (winprobe trustroot, through
CertAddEncodedCertificateToStore on the machine's Root store, as `certutil -addstore Root`
does); the host's own trust store and the shared prefix are never touched. Before that, the
tests' server with a certificate from the CA is refused; after it, clip.avi plays from it into
the WAV file, also with the account in the URL, and certificates for another host name, out of
date, or from a CA that nobody trusts are refused with the reader's TLS diagnostic and the
render's message.

Wine's WinHTTP fails all three refusals alike (ERROR_WINHTTP_SECURE_CHANNEL_ERROR, and no
secure-failure notice), so the reader can only name their reason where WinHTTP gives one; its
own trace (warn+winhttp) says which check failed, which shows that each certificate is refused
for its own reason."""

import contextlib
import os
import re
import sys
import tempfile
from pathlib import Path

here = Path(__file__).resolve().parent
sys.path.insert(0, str(here.parent / "support"))
sys.path.insert(0, str(here.parent.parent / "win" / "support"))
from loopback_http import ACCOUNT, LoopbackServer, make_test_certificates, tls_context  # noqa: E402
from marvolet_e2e import IDM_EXIT, Harness, wine_path  # noqa: E402
from private_prefix import PrivatePrefix  # noqa: E402
from url_steps import plays, refused, tone_in  # noqa: E402

GENERIC = "TLS certificate or handshake refused"
# The reason the reader names where WinHTTP gives one, and the error Wine's trace names.
REFUSALS = [("other_host", "the server's certificate is for another host name", 12038),
            ("expired", "the server's certificate has expired or is not valid yet", 12037),
            ("untrusted", "the server's certificate is not from a trusted authority", 12045)]


def wine_verify_errors(player):
    """The certificate errors that Wine's WinHTTP traced in the player so far."""
    return re.findall(r"cert verify failed: (\d+)", player.stderr_path.read_text(errors="replace"))


def refused_for(h, player, url, reason, wine_error):
    """Refused with the reader's TLS diagnostic: its reason, or the generic one with Wine's own
    trace naming the reason's error."""
    before = len(wine_verify_errors(player))
    diagnostic = refused(h, player, url, url, "TLS")
    traced = set(wine_verify_errors(player)[before:])
    h.expect(f"{url}: the diagnostic's reason, or Wine's trace naming it ({diagnostic!r}, {traced})",
             reason in diagnostic or (GENERIC in diagnostic and traced == {str(wine_error)}), True)
    h.expect(f"{url}: the diagnostic names the call and the URL ({diagnostic!r})",
             diagnostic.startswith("URL Reader: WinHttpSendRequest() failed (Error ")
             and diagnostic.endswith(f"({url})\n"), True)


with tempfile.TemporaryDirectory() as folder, \
        PrivatePrefix(Path.cwd() / "url_https.wine") as wine, \
        Harness("url_https", wine_dir=wine.wine_dir) as h, contextlib.ExitStack() as servers:
    certificates = make_test_certificates(folder)
    media = os.environ["MARVOLET_MEDIA_DIR"]

    def serving(name):
        server = servers.enter_context(LoopbackServer(media, tls_context(*certificates[name])))
        return f"https://localhost:{server.server_address[1]}"
    bases = {name: serving(name) for name in ("good", "other_host", "expired", "untrusted")}
    wav_path = h.work / "url.wav"
    os.environ["MARVOLET_WAV_OUTPUT_PATH"] = wine_path(wav_path)
    trace = ("warn+winhttp",)

    # Not trusted yet: refused as the untrusted one is.
    player = h.start_player(trace)
    refused_for(h, player, bases["good"] + "/clip.avi", REFUSALS[2][1], REFUSALS[2][2])
    player.command(IDM_EXIT)
    player.wait_exit()

    h.expect("the CA trusted in the private prefix", h.probe("trustroot", wine_path(certificates["ca"])),
             {"trusted": "Marvolet test CA"})
    player = h.start_player(trace)
    clip = bases["good"] + "/clip.avi"
    tone_in(h, wav_path, plays(h, player, clip, clip, 2), "the WAV of the https stream")
    user, password = ACCOUNT
    host = bases["good"].split("://")[1]
    played = plays(h, player, f"https://{user}:{password}@{host}/~basic/clip.avi?token=t0k",
                   f"https://{user}:***@{host}/~basic/clip.avi?token=t0k", 1)
    tone_in(h, wav_path, played, "the WAV of the https stream with the account")
    for name, reason, wine_error in REFUSALS:
        refused_for(h, player, bases[name] + "/clip.avi", reason, wine_error)
    # The good server still plays after the refusals.
    tone_in(h, wav_path, plays(h, player, clip, clip, 1), "the WAV after the refusals")
