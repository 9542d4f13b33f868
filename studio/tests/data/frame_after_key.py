# Presses a key chord in the focused X window and measures how long the window takes to show a new frame: the
# milliseconds from the press to the first change of the pixels in a rectangle of the window, or -1 when nothing
# changed within the limit. Talks to the X server itself (libX11 and the XTEST extension through ctypes), so the
# time holds no process start.
# Usage: frame_after_key.py WINDOW X Y WIDTH HEIGHT LIMIT_MS KEYSYM [KEYSYM...]; the keys are pressed in order
# and released in reverse. Prints the milliseconds, then the moments of the press and of the frame in seconds on
# the monotonic clock (the frame's is -1 when none came).
import ctypes
import sys
import time


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                          ctypes.c_ulong, ctypes.c_int]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

ALL_PLANES = 0xFFFFFFFF
Z_PIXMAP = 2


def pixels(display, window, x, y, width, height):
    image = x11.XGetImage(display, window, x, y, width, height, ALL_PLANES, Z_PIXMAP)
    if not image:
        sys.exit("the window's pixels could not be read")
    data = ctypes.string_at(image.contents.data, image.contents.bytes_per_line * height)
    x11.XFree(image.contents.data)
    x11.XFree(image)
    return data


def main():
    window = int(sys.argv[1], 0)
    x, y, width, height, limit_ms = (int(v) for v in sys.argv[2:7])
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("no X display")
    codes = []
    for name in sys.argv[7:]:
        code = x11.XKeysymToKeycode(display, x11.XStringToKeysym(name.encode()))
        if code == 0:
            sys.exit(f"no key for {name}")
        codes.append(code)
    # A frame of an earlier step may still be on its way: the area counts as it was once it has held still for
    # a tenth of a second (two seconds at most), so that frame is not taken for the press's own.
    before = pixels(display, window, x, y, width, height)
    looking_since = still_since = time.monotonic()
    while time.monotonic() - still_since < 0.1 and time.monotonic() - looking_since < 2:
        now = pixels(display, window, x, y, width, height)
        if now != before:
            before, still_since = now, time.monotonic()
    pressed = time.monotonic()
    for code in codes:
        xtst.XTestFakeKeyEvent(display, code, 1, 0)
    for code in reversed(codes):
        xtst.XTestFakeKeyEvent(display, code, 0, 0)
    x11.XSync(display, 0)
    while (time.monotonic() - pressed) * 1000 < limit_ms:
        if pixels(display, window, x, y, width, height) != before:
            shown = time.monotonic()
            print(round((shown - pressed) * 1000, 1), f"{pressed:.6f}", f"{shown:.6f}")
            return
    print(-1, f"{pressed:.6f}", -1)


main()
