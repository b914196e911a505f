"""The X display as the user sees it, read directly and quickly enough to time waits with: a
pixel of the screen, and whether a window is mapped and viewable. (screen.py takes whole
screenshots through xwd, which is too slow for timing.)"""

import ctypes

# Installs, for the whole process, the X error handler that keeps an error (such as a window
# that has gone meanwhile) from ending it.
import window_manager  # noqa: F401

_X11 = ctypes.CDLL("libX11.so.6")
_X11.XOpenDisplay.restype = ctypes.c_void_p
_X11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_X11.XDefaultRootWindow.restype = ctypes.c_ulong
_X11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_X11.XGetImage.restype = ctypes.c_void_p
_X11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                           ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
_X11.XGetPixel.restype = ctypes.c_ulong
_X11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
_X11.XDestroyImage.argtypes = [ctypes.c_void_p]
_X11.XCloseDisplay.argtypes = [ctypes.c_void_p]


class _WindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong), ("class_", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


_X11.XGetWindowAttributes.restype = ctypes.c_int
_X11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                      ctypes.POINTER(_WindowAttributes)]

_ALL_PLANES = 0xFFFFFFFF
_Z_PIXMAP = 2
_IS_VIEWABLE = 2


class Display:
    """One connection to the display, kept open while waits are timed."""

    def __init__(self, name):
        self._connection = _X11.XOpenDisplay(name.encode())
        if not self._connection:
            raise AssertionError(f"cannot open the display {name}")
        self._root = _X11.XDefaultRootWindow(self._connection)

    def close(self):
        if self._connection:
            _X11.XCloseDisplay(self._connection)
            self._connection = None

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def pixel(self, x, y):
        """(red, green, blue) of the screen at x, y; the test display is 24-bit true colour."""
        image = _X11.XGetImage(self._connection, self._root, x, y, 1, 1, _ALL_PLANES, _Z_PIXMAP)
        if not image:
            raise AssertionError(f"cannot read the screen at {x},{y}")
        try:
            value = _X11.XGetPixel(image, 0, 0)
        finally:
            _X11.XDestroyImage(image)
        return (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF

    def viewable(self, xwindow):
        """Whether the X window is mapped with all its ancestors: on the screen."""
        attributes = _WindowAttributes()
        if not xwindow or not _X11.XGetWindowAttributes(self._connection, xwindow, ctypes.byref(attributes)):
            return False
        return attributes.map_state == _IS_VIEWABLE
