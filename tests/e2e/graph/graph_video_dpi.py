"""The window fitted to the video at 192 dpi (a private copy of the prefix with LogPixels 192):
the caption and the menu bar grow with the DPI, and the menu bar wraps to more rows at the
width of the toolbar's controls, yet the area below the toolbar is the clip's 240 rows and its
picture shows at 320x240, the disc 48 px each way; the menus still open."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from marvolet_e2e import IDM_PLAY, Harness, wait_until  # noqa: E402
from private_prefix import PrivatePrefix  # noqa: E402
from graph_video_size import shows_disc, size_of  # noqa: E402

DPI = 192


def above_client(player):
    """The caption, menu bar and border above the client area, in pixels."""
    info = player.info()
    return info["client"][1] - info["rect"][1]


with PrivatePrefix(Path.cwd() / "graph_video_dpi.wine") as wine:
    wine.run("wine", "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD", "/d",
             str(DPI), "/f")
    with Harness("graph_video_dpi", wine_dir=wine.wine_dir) as h:
        player = h.start_player()
        before = above_client(player)
        player.open_media(h.media("size/marker.avi"))
        area, place = player.video_area(), player.video_place()
        print(f"at {DPI} dpi: caption and menu bar {before} px high in the first window, "
              f"{above_client(player)} px at the video's width")
        h.expect("video window below the toolbar", player.controls()["video"]["rect"], area)
        h.expect("video area's height", area[3] - area[1], 240)
        h.expect("picture's size", size_of(place), [320, 240])
        player.click_button(IDM_PLAY)
        player.wait_playing("the picture at 192 dpi")
        shows_disc(h, player, "the picture at 192 dpi", 48)
        player.open_menu(("Control",))
        h.xdotool("key", "Escape", "Escape")
        wait_until("the menus closed", lambda: not [w for w in player.top_level_windows("#32768") if w["visible"]])
        h.expect("diagnostics", player.debug_texts(), [])
