"""Pictures the player cannot show, chosen in the real dialog: cut short in each format, damaged,
empty, of width 0, or beyond the bounds (a side over 16384 pixels, more than 256 MiB decoded).
Each gives the load failure and the render failure, the player lives on with the path in its
caption and no graph entry, and a good picture opens and shows after them all."""

import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from marvolet_e2e import IDM_FILE_CLOSE, IDM_FILE_OPEN, OPEN_DIALOG_TITLE, TITLE, Harness, wait_until, wine_path  # noqa: E402
from pictures import picture_copy, wait_picture_of  # noqa: E402

RENDER_FAILED = re.compile(r"FAILED\(hr=0x(8[0-9a-f]{7})\) in m_pGB->RenderFile\(wFileName, NULL\)\n")
LOAD_FAILED = re.compile(r"FAILED\(hr=0x(8[0-9a-f]{7})\) in pFileSource->Load\(wFileName, NULL\)\n")
IMAGE_SIZE_OUT_OF_RANGE = "88982f51"


def damaged(h, source, name, keep=None, at=0, zeros=0):
    """A copy of MEDIA/still/source cut to keep bytes, with zeros bytes zeroed from at."""
    data = bytearray((h.media_dir / "still" / source).read_bytes())
    if keep is not None:
        data = data[:keep]
    data[at:at + zeros] = bytes(len(data[at:at + zeros]))
    (h.work / name).write_bytes(data)
    return h.work / name


def cases(h):
    """(what, file, the failure's code if a particular one)."""
    for source in ("quad.bmp", "quad.jpg", "quad.png", "quad.gif", "quad.tif"):
        size = (h.media_dir / "still" / source).stat().st_size
        yield f"half of {source}", damaged(h, source, "half-" + source, keep=size // 2), None
    yield "a PNG without its signature", damaged(h, "quad.png", "nosig.png", at=0, zeros=8), None
    yield "an empty BMP", damaged(h, "quad.bmp", "empty.bmp", keep=0), None
    yield "a BMP of width 0", damaged(h, "quad.bmp", "zero.bmp", at=18, zeros=4), None
    yield "a side over 16384", picture_copy(h, "wide.png", "wide.png"), IMAGE_SIZE_OUT_OF_RANGE
    yield "over 256 MiB decoded", picture_copy(h, "huge.png", "huge.png"), IMAGE_SIZE_OUT_OF_RANGE


with Harness("still_bad_pictures") as h:
    player = h.start_player()
    failures = 0
    for what, file, code in cases(h):
        path = wine_path(file)
        player.command(IDM_FILE_OPEN)
        h.choose_file(player.wait_dialog(OPEN_DIALOG_TITLE), path)
        failures += 1
        wait_until(f"the render failure of {what}",
                   lambda: len([t for t in player.debug_texts() if RENDER_FAILED.fullmatch(t)]) == failures)
        texts = player.debug_texts()[-2:]
        load, render = LOAD_FAILED.fullmatch(texts[0]), RENDER_FAILED.fullmatch(texts[1])
        h.expect(f"{what}: the load failure, then the render failure with its code",
                 bool(load and render and load.group(1) == render.group(1)), True)
        if code and render:
            h.expect(f"{what}: failure code", render.group(1), code)
        h.expect(f"{what}: player running", player.process.poll(), None)
        h.expect(f"{what}: caption", player.info()["text"], path)
        h.expect(f"{what}: graph entry", player.rot_names(), [])
        player.command(IDM_FILE_CLOSE)
        wait_until(f"the caption back after closing {what}", lambda: player.info()["text"] == TITLE)

    player.open_media(wine_path(picture_copy(h, "quad.jpg", "good.jpg")))
    wait_picture_of(h, "the good picture after the bad ones", player.video_place(), "quad.jpg")
    h.expect("diagnostics other than the failures",
             [t for t in player.debug_texts() if not (RENDER_FAILED.fullmatch(t) or LOAD_FAILED.fullmatch(t))], [])
    h.expect("player running at the end", player.process.poll(), None)
