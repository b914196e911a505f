"""The real player killed while a URL plays: the WAV file it leaves states no more than it
holds, since its header is rewritten after the data of every sample, and what it holds is the
clip's sound (long.avi: a 330 Hz mono tone)."""

import os
import signal
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
sys.path.insert(0, str(Path(__file__).resolve().parent))
from marvolet_e2e import Harness, wait_until, wine_path  # noqa: E402
from url_support import History, Wav, choose_ok, open_url_dialog  # noqa: E402

with Harness("url_killed") as h:
    wav_path = h.work / "killed.wav"
    os.environ["MARVOLET_WAV_OUTPUT_PATH"] = wine_path(wav_path)
    url = h.media("long.avi")
    with History(h, [url]):
        player = h.start_player()
        dialog, children = open_url_dialog(player)
        choose_ok(h, dialog, children)
        # A second of sound written, and the stream still going.
        wait_until("a second of sound in the WAV file", lambda: wav_path.exists() and (
            lambda w: not w.error and w.data_size >= w.fmt[3])(Wav.read(wav_path)), timeout=30)
        os.killpg(player.process.pid, signal.SIGKILL)
        player.wait_exit()
        wav = Wav.read(wav_path)
        h.expect("parses", wav.error, None)
        if not wav.error:
            h.expect(f"states no more than it holds (RIFF {wav.riff_size}, data {wav.data_size} "
                     f"at {wav.data_offset}, {wav.size} bytes)",
                     wav.states_no_more_than_it_holds(), True)
            h.expect("holds the sound written so far", wav.data_size >= wav.fmt[3], True)
            h.expect("the clip's tone", wav.tone_mismatches([330]), [])
