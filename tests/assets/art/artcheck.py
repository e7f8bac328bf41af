"""Small helpers shared by the art checks: a test-case base bound to the
resource folder given on the command line, and PNG inspection."""
import os
import struct
import sys
import unittest

import cairo

RESOURCES = None


def png_info(path):
    """(width, height, colour type) read from the PNG header."""
    with open(path, "rb") as f:
        head = f.read(33)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise ValueError("%s is not a PNG file" % path)
    w, h, _depth, ctype = struct.unpack(">IIBB", head[16:26])
    return w, h, ctype


class Image:
    """A PNG loaded through cairo, with alpha lookups."""

    def __init__(self, path):
        self.surface = cairo.ImageSurface.create_from_png(path)
        self.w = self.surface.get_width()
        self.h = self.surface.get_height()
        self.stride = self.surface.get_stride()
        self.data = bytes(self.surface.get_data())

    def max_alpha(self, x, y, w, h):
        best = 0
        for row in range(int(y), int(y + h)):
            start = row * self.stride + int(x) * 4 + 3   # ARGB32 little endian: A last
            best = max(best, max(self.data[start:start + int(w) * 4:4], default=0))
        return best

    def region(self, x, y, w, h):
        return b"".join(self.data[row * self.stride + int(x) * 4:row * self.stride + int(x + w) * 4]
                        for row in range(int(y), int(y + h)))


def res(name):
    return os.path.join(RESOURCES, name)


def main():
    global RESOURCES
    if len(sys.argv) < 2:
        sys.exit("usage: %s RESOURCES_DIR" % sys.argv[0])
    RESOURCES = sys.argv[1]
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], module="__main__", verbosity=2)
