"""When the page is on the screen: a poll of a few pixels of the X root
window through Xlib (ctypes; one 1×1 XGetImage per point, cheap enough to
poll every 20 ms without taking CPU from the contender).

The load event says the document is complete, not that anything has been
drawn: an engine can paint before it or well after it. The probe points lie
in the page's hero banner, which is dark, in every contender's window: all
of them open at the top left corner of the screen (Openbox places the only
window there) with the page's viewport below at most the title bar and, for
Chromium, its 56 px bar."""

from __future__ import annotations

import ctypes
import threading
import time
from typing import Optional

# Root-window points that are inside the hero banner (page y 108-588) for
# every contender: page y is about 330 for WebKit and 270 for Chromium.
PROBES = ((300, 350), (800, 350), (1300, 350))
POLL_INTERVAL = 0.02
_Z_PIXMAP = 2
_ALL_PLANES = ctypes.c_ulong(~0 & 0xFFFFFFFFFFFFFFFF)


class _Xlib:
    def __init__(self):
        lib = ctypes.CDLL("libX11.so.6")
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XGetImage.restype = ctypes.c_void_p
        lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        lib.XGetPixel.restype = ctypes.c_ulong
        lib.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        lib.XDestroyImage.argtypes = [ctypes.c_void_p]
        self.lib = lib


class ScreenProbe:
    """Reads pixels of the root window of `display` (24-bit TrueColor)."""

    def __init__(self, display: str):
        self._x = _Xlib().lib
        self._display = self._x.XOpenDisplay(display.encode())
        if not self._display:
            raise RuntimeError(f"cannot open display {display}")
        self._root = self._x.XDefaultRootWindow(self._display)
        self._lock = threading.Lock()

    def close(self) -> None:
        with self._lock:
            if self._display:
                self._x.XCloseDisplay(self._display)
                self._display = None

    def pixel(self, x: int, y: int) -> tuple:
        with self._lock:
            image = self._x.XGetImage(self._display, self._root, x, y, 1, 1, _ALL_PLANES, _Z_PIXMAP)
            if not image:
                raise RuntimeError("XGetImage failed")
            value = self._x.XGetPixel(image, 0, 0)
            self._x.XDestroyImage(image)
        return (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF


def hero_visible(pixels: list) -> bool:
    """The banner is dark (its backdrop #1c1830, its image a dusk sky);
    before painting, the points show the black root window, or a white or
    light grey empty view."""
    return all(0 < sum(p) < 600 for p in pixels)


class PaintWatch:
    """Polls from start() until the hero is on screen in two polls in a row;
    `painted` is then the time.monotonic() of the first of them. On the way,
    `window` is the first poll that saw anything but the black root window:
    the contender's window is mapped and drawn (with or without the page)."""

    def __init__(self, probe: ScreenProbe, timeout: float):
        self.probe = probe
        self.timeout = timeout
        self.painted: Optional[float] = None
        self.window: Optional[float] = None
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, name="paint-watch", daemon=True)

    def start(self) -> "PaintWatch":
        self._thread.start()
        return self

    def stop(self) -> None:
        self._stop.set()
        self._thread.join(timeout=5)

    def wait(self, until: float) -> Optional[float]:
        """Waits until painted or until time.monotonic() reaches `until`."""
        while self.painted is None and self._thread.is_alive() and time.monotonic() < until:
            time.sleep(POLL_INTERVAL)
        return self.painted

    def _run(self) -> None:
        deadline = time.monotonic() + self.timeout
        first: Optional[float] = None
        while not self._stop.is_set() and time.monotonic() < deadline:
            now = time.monotonic()
            pixels = [self.probe.pixel(x, y) for x, y in PROBES]
            if self.window is None and any(sum(p) > 0 for p in pixels):
                self.window = now
            if hero_visible(pixels):
                if first is not None:
                    self.painted = first
                    return
                first = now
            else:
                first = None
            self._stop.wait(POLL_INTERVAL)
