"""The one answer of a window manager that Wine waits for on the test display, which has none.

Before Wine unmaps a top-level window with a frame (a dialog closing), it waits up to 2 s for the
window manager to have put WM_STATE NormalState on it, as an ICCCM window manager does when it
maps one. Without a window manager every dialog's close costs those 2 s; setting the property the
way a window manager would lets the close go through at once. Nothing else of Wine's behaviour
depends on it.
"""

import ctypes

_X11 = ctypes.CDLL("libX11.so.6")
_X11.XOpenDisplay.restype = ctypes.c_void_p
_X11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_X11.XInternAtom.restype = ctypes.c_ulong
_X11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_X11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong,
                                 ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
_X11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_X11.XCloseDisplay.argtypes = [ctypes.c_void_p]

# Xlib's default handler ends the process on an error, such as a window that has gone meanwhile.
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_X11.XSetErrorHandler.restype = ctypes.c_void_p
_X11.XSetErrorHandler.argtypes = [_ERROR_HANDLER]
_IGNORE_ERRORS = _ERROR_HANDLER(lambda _display, _event: 0)
_X11.XSetErrorHandler(_IGNORE_ERRORS)

_NORMAL_STATE = 1
_PROP_MODE_REPLACE = 0


def mark_managed(display, xwindow):
    """Gives the X window the WM_STATE {NormalState, no icon} of a window a manager has mapped."""
    if not xwindow:
        raise AssertionError("the window has no X window to mark")
    connection = _X11.XOpenDisplay(display.encode())
    if not connection:
        raise AssertionError(f"cannot open the display {display}")
    try:
        wm_state = _X11.XInternAtom(connection, b"WM_STATE", 0)
        value = (ctypes.c_long * 2)(_NORMAL_STATE, 0)
        _X11.XChangeProperty(connection, xwindow, wm_state, wm_state, 32, _PROP_MODE_REPLACE, value, 2)
        # Once this returns the property is set, so its notice reaches Wine before our next input.
        _X11.XSync(connection, 0)
    finally:
        _X11.XCloseDisplay(connection)
