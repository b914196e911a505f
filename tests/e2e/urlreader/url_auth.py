"""The URL command of the real player with a user name and password in the URL, against the
tests' server asking for its account with Basic and Digest: the clip plays into the WAV file;
without credentials, or with a wrong password, the command fails with the reader's diagnostic
and the render's message. The caption, read from outside, shows "user:***@" with the query
as typed; the debugger output names the host and the path only, and no file the run wrote
holds the password or the query's token."""

import os
import sys
from pathlib import Path

here = Path(__file__).resolve().parent
sys.path.insert(0, str(here.parent / "support"))
sys.path.insert(0, str(here.parent.parent / "win" / "support"))
from loopback_http import ACCOUNT, LoopbackServer  # noqa: E402
from marvolet_e2e import Harness, wine_path  # noqa: E402
from url_steps import files_holding, plays, refused, tone_in  # noqa: E402

TOKEN = "t0k3n-5ecret"
WRONG = "n0t-the-pa55"

with Harness("url_auth") as h, LoopbackServer(os.environ["MARVOLET_MEDIA_DIR"]) as server:
    wav_path = h.work / "url.wav"
    os.environ["MARVOLET_WAV_OUTPUT_PATH"] = wine_path(wav_path)
    user, password = ACCOUNT
    host = server.base.split("://")[1]
    player = h.start_player()

    for path in ("/~basic/clip.avi", "/~digest/~basic/clip.avi"):
        played = plays(h, player, f"http://{user}:{password}@{host}{path}?token={TOKEN}",
                       f"http://{user}:***@{host}{path}?token={TOKEN}", 2)
        tone_in(h, wav_path, played, f"the WAV of {path} with the account")

    diagnostic = refused(h, player, f"http://{host}/~basic/clip.avi?token={TOKEN}",
                         f"http://{host}/~basic/clip.avi?token={TOKEN}",
                         "asks for a user name and password")
    h.expect("no credentials: the diagnostic names the host and the path", diagnostic.endswith(
        f"(http://{host}/~basic/clip.avi)\n"), True)
    diagnostic = refused(h, player, f"http://{user}:{WRONG}@{host}/~digest/~basic/clip.avi?token={TOKEN}",
                         f"http://{user}:***@{host}/~digest/~basic/clip.avi?token={TOKEN}",
                         "refused the user name and password")
    h.expect("a wrong password: the diagnostic masks it", diagnostic.endswith(
        f"(http://{user}:***@{host}/~digest/~basic/clip.avi)\n"), True)

    secrets = [password, WRONG, TOKEN]
    h.expect("debugger texts holding a secret",
             [t for t in player.debug_texts() if any(s in t for s in secrets)], [])
    h.expect("files of the run holding a secret", files_holding(h.work, secrets), {})
