"""What the URL end-to-end tests share: the graph editor's URL history in the prefix's registry
(set for a test and put back afterwards), the URL command through its real dialog, and an
independent reading of the WAV file it writes."""

import math
import struct
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from marvolet_e2e import IDOK, STEP_BOUND, wait_until  # noqa: E402

IDM_URL_OPEN = 40023
URL_DIALOG_TITLE = "Dialog"
URL_COMBO = 1000
HISTORY_KEY = r"HKCU\Software\Microsoft\ActiveMovie\GraphEdit\URLPersistList"


def _reg(h, *args, check=True):
    done = subprocess.run([str(h.wine_run), "--wine-dir", str(h.wine_dir), "reg", *args],
                          env=h.environment(), stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=60)
    if check and done.returncode:
        error = done.stderr.decode(errors="replace")[-400:]
        raise AssertionError(f"reg {' '.join(args)} failed: {error}")
    return done.returncode == 0


class History:
    """The history key holding exactly the given URLs (URL0, URL1, ...) while in scope; what the
    key held before comes back afterwards."""

    def __init__(self, h, urls):
        self.h, self.urls = h, urls
        self.saved = h.work / "history-before.reg"

    def __enter__(self):
        self.existed = _reg(self.h, "export", HISTORY_KEY, str(self.saved), "/y", check=False)
        _reg(self.h, "delete", HISTORY_KEY, "/f", check=False)
        for i, url in enumerate(self.urls):
            _reg(self.h, "add", HISTORY_KEY, "/v", f"URL{i}", "/t", "REG_SZ", "/d", url, "/f")
        return self

    def __exit__(self, *_):
        _reg(self.h, "delete", HISTORY_KEY, "/f", check=False)
        if self.existed:
            _reg(self.h, "import", str(self.saved))
        return False


def open_url_dialog(player):
    """The URL command, up to its dialog; returns the dialog and its controls."""
    player.command(IDM_URL_OPEN)
    dialog = player.wait_dialog(URL_DIALOG_TITLE)
    children = player.probe("children", dialog["hwnd"])["children"]
    return dialog, children


def combo_text(player, children):
    combo = next(c for c in children if c["id"] == URL_COMBO)
    return player.probe("text", combo["hwnd"])["text"]


def choose_ok(h, dialog, children):
    """A real click on OK."""
    ok = next(c for c in children if c["id"] == IDOK and c["class"] == "Button")
    h.click_to_close(dialog, ok)


def wait_played(player, seconds, units_per_second=10_000_000):
    """Waits until the graph has played the given seconds; returns the position reached."""
    def reached():
        state = player.graph_state()
        return state if state["position"] >= seconds * units_per_second else None
    state = wait_until(f"{seconds} s played", reached, timeout=seconds + STEP_BOUND)
    return state["position"] / units_per_second


class Wav:
    """A WAV file read chunk by chunk from its bytes, believing none of its sizes."""

    def __init__(self, data):
        self.size = len(data)
        self.error = None
        self.fmt = None
        self.data_offset = self.data_size = None
        if len(data) < 12 or data[:4] != b"RIFF" or data[8:12] != b"WAVE":
            self.error = f"no RIFF WAVE header in {len(data)} bytes"
            return
        self.riff_size = struct.unpack_from("<I", data, 4)[0]
        at = 12
        while at + 8 <= len(data):
            tag, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
            if tag == b"data":
                self.data_offset, self.data_size = at + 8, size
                self.samples = data[at + 8:at + 8 + size]
                break
            if tag == b"fmt " and size >= 16:
                self.fmt = struct.unpack_from("<HHIIHH", data, at + 8)
                # The samples' own tag: WAVE_FORMAT_EXTENSIBLE carries it in its subformat.
                self.sample_tag = self.fmt[0]
                if self.fmt[0] == 0xFFFE and size >= 40:
                    self.sample_tag = struct.unpack_from("<H", data, at + 8 + 24)[0]
            at += 8 + size + size % 2
        if self.fmt is None or self.data_offset is None:
            self.error = "no fmt and data chunks"

    @classmethod
    def read(cls, path):
        return cls(Path(path).read_bytes())

    def complete(self):
        """Its sizes agree with its length exactly."""
        return (not self.error and self.riff_size + 8 == self.size
                and self.data_offset + self.data_size + self.data_size % 2 == self.size)

    def states_no_more_than_it_holds(self):
        return (not self.error and self.riff_size + 8 <= self.size
                and self.data_offset + self.data_size <= self.size)

    def seconds(self):
        tag, channels, rate, byte_rate, block_align, bits = self.fmt
        return self.data_size / byte_rate

    def channel(self, index, seconds=0.1, at=0.5):
        """One channel's values over a stretch of the given length centred at the given
        fraction of the data (the middle unless given); 16-bit PCM or 32-bit float, as
        16-bit values."""
        tag, channels, rate, _, block_align, bits = self.fmt
        floats = self.sample_tag == 3 and bits == 32
        assert bits == 16 or floats, "16-bit PCM or 32-bit float expected"
        frames = len(self.samples) // block_align
        n = min(int(rate * seconds), frames)
        first = min(max(0, int(frames * at) - n // 2), frames - n)

        def value(i):
            offset = (first + i) * block_align + (4 if floats else 2) * index
            if floats:
                return int(struct.unpack_from("<f", self.samples, offset)[0] * 32767)
            return struct.unpack_from("<h", self.samples, offset)[0]
        return [value(i) for i in range(n)]

    def tone_mismatches(self, expected, at=0.5):
        """What is wrong with the sound against one expected tone per channel, in words: the
        channel count, and each channel whose tone holds less than 90 % of its energy over a
        tenth of a second at the given fraction of the data (silence, another tone, two
        channels mixed), with the frequency that holds the most."""
        channels, rate = self.fmt[1], self.fmt[2]
        if channels != len(expected):
            return [f"{channels} channels, expected {len(expected)}"]
        wrong = []
        for index, frequency in enumerate(expected):
            values = self.channel(index, at=at)
            share = tone_share(values, rate, frequency)
            if share < 0.9:
                strongest = max(range(50, 4000, 5), key=lambda f: tone_share(values, rate, f))
                wrong.append(f"channel {index}: {frequency} Hz holds {share:.0%} of the energy; "
                             f"{strongest} Hz holds {tone_share(values, rate, strongest):.0%}")
        return wrong


def tone_share(values, rate, frequency):
    """The share of the values' energy that a tone of the given frequency holds (a Goertzel
    filter at it): near 1 for that tone alone, within about 2 Hz over a tenth of a second; near
    0 for silence or another tone; about a half for it mixed equally with another."""
    energy = sum(v * v for v in values)
    if not energy:
        return 0.0
    coefficient = 2 * math.cos(2 * math.pi * frequency / rate)
    s1 = s2 = 0.0
    for v in values:
        s1, s2 = v + coefficient * s1 - s2, s1
    return (s1 * s1 + s2 * s2 - coefficient * s1 * s2) / (energy * len(values) / 2)
