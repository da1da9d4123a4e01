"""The few Xlib and XTest calls the echo benchmark makes, through ctypes on the system's libX11
and libXtst (no Python X library needed). A helper module, not a measurement."""

import ctypes
import ctypes.util

KEY_PRESS = 2
KEY_PRESS_MASK = 1 << 0
EXPOSURE_MASK = 1 << 15
STRUCTURE_NOTIFY_MASK = 1 << 17
MAP_NOTIFY = 19
Z_PIXMAP = 2
ALL_PLANES = ctypes.c_ulong(-1).value
REVERT_TO_POINTER_ROOT = 1
CURRENT_TIME = 0


class XEvent(ctypes.Union):
    """Only the type is read; the union is 24 longs long."""
    _fields_ = [("type", ctypes.c_int), ("pad", ctypes.c_long * 24)]


def _load(name):
    path = ctypes.util.find_library(name)
    if path is None:
        raise SystemExit(f"lib{name} is missing (Debian: libx11-6, libxtst6)")
    return ctypes.CDLL(path)


def _declare(lib, name, restype, *argtypes):
    fn = getattr(lib, name)
    fn.restype = restype
    fn.argtypes = list(argtypes)
    return fn


_x11 = _load("X11")
_xtst = _load("Xtst")
_p = ctypes.c_void_p
_ulong = ctypes.c_ulong
_int = ctypes.c_int
_uint = ctypes.c_uint

XOpenDisplay = _declare(_x11, "XOpenDisplay", _p, ctypes.c_char_p)
XCloseDisplay = _declare(_x11, "XCloseDisplay", _int, _p)
XDefaultScreen = _declare(_x11, "XDefaultScreen", _int, _p)
XRootWindow = _declare(_x11, "XRootWindow", _ulong, _p, _int)
XBlackPixel = _declare(_x11, "XBlackPixel", _ulong, _p, _int)
XWhitePixel = _declare(_x11, "XWhitePixel", _ulong, _p, _int)
XDisplayWidth = _declare(_x11, "XDisplayWidth", _int, _p, _int)
XDisplayHeight = _declare(_x11, "XDisplayHeight", _int, _p, _int)
XCreateSimpleWindow = _declare(_x11, "XCreateSimpleWindow", _ulong, _p, _ulong, _int, _int,
                               _uint, _uint, _uint, _ulong, _ulong)
XSelectInput = _declare(_x11, "XSelectInput", _int, _p, _ulong, ctypes.c_long)
XMapRaised = _declare(_x11, "XMapRaised", _int, _p, _ulong)
XMoveWindow = _declare(_x11, "XMoveWindow", _int, _p, _ulong, _int, _int)
_uint_p = ctypes.POINTER(_uint)
XGetGeometry = _declare(_x11, "XGetGeometry", _int, _p, _ulong, ctypes.POINTER(_ulong),
                        ctypes.POINTER(_int), ctypes.POINTER(_int), _uint_p, _uint_p, _uint_p,
                        _uint_p)
XNextEvent = _declare(_x11, "XNextEvent", _int, _p, ctypes.POINTER(XEvent))
XSetWindowBackground = _declare(_x11, "XSetWindowBackground", _int, _p, _ulong, _ulong)
XClearWindow = _declare(_x11, "XClearWindow", _int, _p, _ulong)
XSetInputFocus = _declare(_x11, "XSetInputFocus", _int, _p, _ulong, _int, _ulong)
XFlush = _declare(_x11, "XFlush", _int, _p)
XSync = _declare(_x11, "XSync", _int, _p, _int)
XGetImage = _declare(_x11, "XGetImage", _p, _p, _ulong, _int, _int, _uint, _uint, _ulong, _int)
XGetPixel = _declare(_x11, "XGetPixel", _ulong, _p, _int, _int)
XDestroyImage = _declare(_x11, "XDestroyImage", _int, _p)
XStringToKeysym = _declare(_x11, "XStringToKeysym", _ulong, ctypes.c_char_p)
XKeysymToKeycode = _declare(_x11, "XKeysymToKeycode", ctypes.c_ubyte, _p, _ulong)
XTestFakeKeyEvent = _declare(_xtst, "XTestFakeKeyEvent", _int, _p, _uint, _int, _ulong)
XTestFakeButtonEvent = _declare(_xtst, "XTestFakeButtonEvent", _int, _p, _uint, _int, _ulong)


def open_display(name):
    display = XOpenDisplay(name.encode())
    if not display:
        raise RuntimeError(f"cannot open X display {name}")
    return display


def window_size(display, window):
    """(width, height) of `window` as the server has it now (a round trip)."""
    root = _ulong()
    x, y = _int(), _int()
    width, height, border, depth = _uint(), _uint(), _uint(), _uint()
    XGetGeometry(display, window, ctypes.byref(root), ctypes.byref(x), ctypes.byref(y),
                 ctypes.byref(width), ctypes.byref(height), ctypes.byref(border),
                 ctypes.byref(depth))
    return width.value, height.value


def pixel_at(display, window, x, y):
    """The pixel value at (x, y) of `window` (a round trip to the server)."""
    image = XGetImage(display, window, x, y, 1, 1, ALL_PLANES, Z_PIXMAP)
    if not image:
        raise RuntimeError("XGetImage failed")
    try:
        return XGetPixel(image, 0, 0)
    finally:
        XDestroyImage(image)


# Where XImage keeps its pixels and its row length (64-bit layout: four ints, then the
# pointer; bytes_per_line after six more ints).
_IMAGE_DATA_OFFSET = 16
_IMAGE_BYTES_PER_LINE_OFFSET = 44


def region_bytes(display, window, x, y, width, height):
    """The raw pixels of a rectangle of `window` (a round trip to the server)."""
    image = XGetImage(display, window, x, y, width, height, ALL_PLANES, Z_PIXMAP)
    if not image:
        raise RuntimeError("XGetImage failed")
    try:
        data = ctypes.c_void_p.from_address(image + _IMAGE_DATA_OFFSET).value
        per_line = ctypes.c_int.from_address(image + _IMAGE_BYTES_PER_LINE_OFFSET).value
        return ctypes.string_at(data, per_line * height)
    finally:
        XDestroyImage(image)
