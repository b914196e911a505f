"""Names that no ANSI code page holds (Cyrillic, Hangul and CJK letters and an emoji), in the real
player through its real dialogs: a clip in a folder so named opens through the open dialog, which
starts in a pictures folder so named, and plays, its path in the caption and its name in the
title label; Print Screen writes picture1.bmp of the frame into that pictures folder; Filter1
plays another such clip mirrored; picture-open shows a picture so named from the pictures folder,
after which the capture browser shows the screenshot there; the URL command offers such a name
from the graph editor's history (written by a Unicode writer), plays it, and writes its sound
into a WAV file so named. Each part goes on after another's failure, so that one run tells
them all."""

import os
import shutil
import sys
from pathlib import Path

# The Windows programs take Linux names as UTF-8 whatever the machine's locale.
os.environ["LC_CTYPE"] = "C.UTF-8"

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "capture"))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "stillsource"))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "url"))
from marvolet_e2e import (IDM_FILE_CLOSE, IDM_FILTER1, IDM_PLAY, IDOK, OPEN_DIALOG_TITLE,  # noqa: E402
                          SC_CLOSE, STATE_RUNNING, WM_COMMAND, WM_SYSCOMMAND, Harness, wait_until,
                          wine_path)
from screen import band_mismatches, mirrored, picture_mismatches  # noqa: E402
from capture_files import (IDM_CAPTURE_OPEN, IDM_CAPTURE_OPEN2, SHOT_BANDS, SHOT_CLIP, Bitmap,  # noqa: E402
                           colour_name, wait_notice)
from pictures import wait_picture_of  # noqa: E402
from url_support import History, Wav, choose_ok, combo_text, open_url_dialog, wait_played  # noqa: E402

CLIP_NAME = "видео 테스트 视频 🎬.avi"
FILTERED_NAME = "фильтр 필터 滤镜 🪞.avi"
PICTURE_NAME = "картинка 사진 图片 🖼.png"
MEDIA_FOLDER = "медиа 미디어 媒体 🎞"
# A name of this run's own: the dialog falls back to the folder it last showed (kept in the
# prefix's registry) when the folder it is given cannot be found.
PICTURES_FOLDER = f"снимки 스크린샷 截图 📷 {os.getpid()}"
WAV_NAME = "звук 소리 声音 🎵.wav"
# Client points of the capture browser inside the screenshot's part that it shows, and what
# the clip's picture has there: red above, blue below.
BROWSER_SAMPLES = [((60, 60), "red"), ((300, 60), "red"), ((60, 230), "blue"), ((300, 230), "blue")]


def part(h, what, run):
    """Runs one part; a failure is noted and the next part goes on."""
    try:
        run()
    except AssertionError as error:
        h.expect(what, str(error), None)


def same_folder(a, b):
    return a.rstrip("\\").lower() == b.rstrip("\\").lower()


def shows_the_name(h, player, path, what):
    h.expect(f"{what}: caption", player.info()["text"], wine_path(path))
    h.expect(f"{what}: title label", player.labels()["title_label"], path.name)


def open_plays(h, player, clip, pictures):
    folder = player.open_media(wine_path(clip))
    h.expect("the first dialog's folder is the pictures folder", same_folder(folder, wine_path(pictures)), True)
    player.click_button(IDM_PLAY)
    wait_until("the clip playing", lambda: player.graph_state()["state"] == STATE_RUNNING)
    shows_the_name(h, player, clip, "Open")
    player.wait_playing("the video area")


def screenshot_lands(h, player, pictures):
    player.key("Print")
    box = wait_notice(player)
    children = player.probe("children", box["hwnd"])["children"]
    h.click_to_close(box, next(c for c in children if c["class"] == "Button" and c["id"] == IDOK))
    h.expect("files in the pictures folder", sorted(p.name for p in pictures.iterdir()),
             sorted(["picture1.bmp", PICTURE_NAME]))
    bmp = Bitmap((pictures / "picture1.bmp").read_bytes())
    h.expect("screenshot: the clip's picture", picture_mismatches(bmp, [0, 0, bmp.width, abs(bmp.height)]), [])


def filter1_plays(h, player, clip):
    # The routing plays the file right after Filter1.
    player.open_media(wine_path(clip), IDM_FILTER1)
    wait_until("the filtered clip playing", lambda: player.graph_state()["state"] == STATE_RUNNING)
    h.expect("Dynamic Filter in the graph", player.filter("Dynamic Filter")["found"], True)
    shows_the_name(h, player, clip, "Filter1")

    def mismatches(shot, rect):
        return band_mismatches(shot, rect, mirrored(SHOT_BANDS))
    first = player.wait_frames("the video area through Filter1", mismatches=mismatches)
    player.wait_frames("the video area through Filter1, later on", later_than=first + 0.2, mismatches=mismatches)


def choose_in_its_folder(h, player, dialog, path):
    """As a user goes to a file: the folder's path typed into the name box and Open pressed,
    which shows that folder, then the file's name. The dialog leaves the process's current
    folder at the folder shown."""
    children = player.probe("children", dialog["hwnd"])["children"]
    name_box = next(c for c in children if c["class"] == "Edit" and c["visible"])
    player.probe("settext", name_box["hwnd"], wine_path(path.parent))
    button = next(c for c in children if c["class"] == "Button" and c["id"] == IDOK)
    player.probe("post", button["parent"], WM_COMMAND, IDOK, button["hwnd"])  # BN_CLICKED
    wait_until(f"the dialog showing {path.parent.name}",
               lambda: same_folder(player.dialog_folder(dialog), wine_path(path.parent)))
    h.choose_file(dialog, path.name)


def picture_open_shows(h, player, picture):
    player.command(IDM_CAPTURE_OPEN2)
    choose_in_its_folder(h, player, player.wait_dialog(OPEN_DIALOG_TITLE), picture)
    wait_until("the chosen picture playing", lambda: player.rot_names() and player.graph_state()["state"] == STATE_RUNNING)
    shows_the_name(h, player, picture, "picture-open")
    wait_picture_of(h, "the video area after picture-open", player.video_place(), "quad.png")


def browser_shows_the_screenshot(h, player):
    """The browser looks in the current folder, the one the dialog last showed: the pictures
    folder."""
    player.command(IDM_CAPTURE_OPEN)
    dialog = player.wait_dialog("Capture")
    h.mark_managed(dialog)
    client = dialog["client"]
    seen = []

    def shows():
        shot = h.screenshot()
        seen[:] = [colour_name(shot.pixel(client[0] + x, client[1] + y)) for (x, y), _ in BROWSER_SAMPLES]
        return seen == [name for _, name in BROWSER_SAMPLES]
    try:
        wait_until("the screenshot in the capture browser", shows)
    except AssertionError as error:
        raise AssertionError(f"{error}; seen {seen}") from None
    finally:
        player.probe("post", dialog["hwnd"], WM_SYSCOMMAND, SC_CLOSE, 0)
        player.probe("waitgone", dialog["hwnd"], 15000, timeout=15)


def url_plays(h, player, url, wav):
    dialog, children = open_url_dialog(player)
    h.expect("the URL dialog's field", combo_text(player, children), wine_path(url))
    choose_ok(h, dialog, children)
    wait_until("the URL graph in the running object table", player.rot_names)
    h.expect("URL: caption", player.info()["text"], wine_path(url))
    player.wait_playing("the video area of the URL")
    wait_played(player, 1.5)
    player.command(IDM_FILE_CLOSE)
    wait_until("the URL graph gone after Close", lambda: not player.rot_names())
    written = Wav.read(wav) if wav.exists() else None
    h.expect("the WAV file of that name", written and [written.error, written.complete()], [None, True])


with Harness("graph_any_name") as h:
    media = h.work / MEDIA_FOLDER
    pictures = h.work / PICTURES_FOLDER
    media.mkdir()
    pictures.mkdir()
    clip = media / CLIP_NAME
    shutil.copyfile(h.media_dir / "clip.avi", clip)
    filtered = media / FILTERED_NAME
    shutil.copyfile(h.media_dir / SHOT_CLIP, filtered)
    picture = pictures / PICTURE_NAME
    shutil.copyfile(h.media_dir / "still" / "quad.png", picture)
    url = media / ("url " + CLIP_NAME)
    shutil.copyfile(h.media_dir / "clip.avi", url)
    wav = h.work / WAV_NAME
    os.environ["MARVOLET_WAV_OUTPUT_PATH"] = wine_path(wav)

    with History(h, ["Z:\\elsewhere\\older.avi", wine_path(url)]):
        player = h.start_player(pictures=pictures)
        part(h, "Open", lambda: open_plays(h, player, clip, pictures))
        part(h, "the screenshot", lambda: screenshot_lands(h, player, pictures))
        part(h, "Filter1", lambda: filter1_plays(h, player, filtered))
        part(h, "picture-open", lambda: picture_open_shows(h, player, picture))
        part(h, "the capture browser", lambda: browser_shows_the_screenshot(h, player))
        part(h, "the URL command", lambda: url_plays(h, player, url, wav))
        h.expect("diagnostics", player.debug_texts(), [])
