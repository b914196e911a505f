"""The main window as a user first sees it: its place in the screen's work area, menu bar,
toolbar, empty labels, and the tooltips that real pointer moves bring up."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from marvolet_e2e import TITLE, TOOLBAR_IDS, Harness, seen_within, wait_until  # noqa: E402

WS_OVERLAPPEDWINDOW = 0x00CF0000
TBSTATE_ENABLED = 4

TOOLTIPS = {40016: "Previous", 40014: "Rewind", 40011: "Play", 40012: "Pause", 40013: "Stop",
            40015: "FastForward", 40017: "Next"}
SCREENSHOT_BUTTON = 40025


def centre(rect):
    return (rect[0] + rect[2]) // 2, (rect[1] + rect[3]) // 2


def check_window(h, player):
    info = player.info()
    work = h.probe("screen")["work"]
    width, height = work[2] - work[0], work[3] - work[1]
    x, y = width // 2 - 150, height // 2 - 80
    h.expect("window rectangle", info["rect"], [x, y, x + 500, y + 300])
    h.expect("class", info["class"], TITLE)
    h.expect("title", info["text"], TITLE)
    h.expect("overlapped window style", info["style"] & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW)
    # What the menu holds is checked by the Windows tests; here it must be on the window.
    h.expect("has a menu bar", info["menu"] != 0, True)


def check_controls(h, player):
    controls = player.controls()
    toolbar = controls["toolbar"]
    h.expect("toolbar along the top of the client area",
             toolbar["rect"][:3], player.info()["client"][:3])
    buttons = h.probe("toolbar", toolbar["hwnd"])["buttons"]
    h.expect("toolbar command ids", [b["id"] for b in buttons], TOOLBAR_IDS)
    h.expect("toolbar images", [b["image"] for b in buttons], list(range(8)))
    h.expect("disabled buttons", [b["id"] for b in buttons if not b["state"] & TBSTATE_ENABLED], [])
    # The title label starts 200 pixels in: the buttons must end before it.
    h.expect("buttons within 200 pixels", buttons[-1]["rect"][2] - toolbar["client"][0] <= 200, True)
    for label in ("title_label", "time_label", "length_label"):
        h.expect(label, player.text(controls[label]), "")
    h.expect("slider position", h.probe("trackbar", controls["seekbar"]["hwnd"])["pos"], 0)
    return buttons


def visible_tooltips(player):
    return [player.text(w) for w in player.top_level_windows("tooltips_class32") if w["visible"]]


def check_tooltips(h, player, buttons):
    for button in buttons:
        if button["id"] in TOOLTIPS:
            name = TOOLTIPS[button["id"]]
            h.move_to(*centre(button["rect"]))
            wait_until(f"the tooltip {name!r}", lambda: visible_tooltips(player) == [name])
    # Coming from a shown tooltip, a tool with text shows its own at once; the screenshot
    # button must hide it and show nothing while the pointer rests there. Nothing marks the
    # moment a tooltip would have come, so this watches for several initial delays.
    h.move_to(*centre(buttons[TOOLBAR_IDS.index(SCREENSHOT_BUTTON)]["rect"]))
    wait_until("the tooltip to hide", lambda: visible_tooltips(player) == [])
    h.expect("tooltip over the screenshot button", seen_within(lambda: visible_tooltips(player), 2), None)


with Harness("shell_window") as h:
    player = h.start_player()
    check_window(h, player)
    buttons = check_controls(h, player)
    check_tooltips(h, player, buttons)
