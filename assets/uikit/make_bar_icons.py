#!/usr/bin/python3
"""Draws the icons of the toolkit's system bar items: white glyphs on a
clear ground, 20 x 20 points, for dark bars.

Usage: make_bar_icons.py OUTPUT_DIR (or --list)

  uikit/bar_action.png    a box with an arrow rising out of it
  uikit/bar_refresh.png   a circular arrow
  uikit/bar_stop.png      a cross
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "common"))

from generator import run  # noqa: E402

SIZE = 20
NAMES = ("bar_action", "bar_refresh", "bar_stop")


def draw(name):
    import cairo
    surf = cairo.ImageSurface(cairo.FORMAT_ARGB32, SIZE, SIZE)
    ctx = cairo.Context(surf)
    ctx.set_source_rgb(1, 1, 1)
    ctx.set_line_width(2)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    if name == "bar_action":
        # The open box.
        ctx.move_to(7, 8)
        ctx.line_to(4, 8)
        ctx.line_to(4, 17)
        ctx.line_to(16, 17)
        ctx.line_to(16, 8)
        ctx.line_to(13, 8)
        ctx.stroke()
        # The arrow out of it.
        ctx.move_to(10, 13)
        ctx.line_to(10, 3)
        ctx.stroke()
        ctx.move_to(6.5, 6.5)
        ctx.line_to(10, 3)
        ctx.line_to(13.5, 6.5)
        ctx.stroke()
    elif name == "bar_refresh":
        ctx.arc(10, 11, 6, -math.pi * 0.35, math.pi * 1.45)
        ctx.stroke()
        # The arrow head at the open end.
        ex, ey = 10 + 6 * math.cos(-math.pi * 0.35), 11 + 6 * math.sin(-math.pi * 0.35)
        ctx.move_to(ex + 3.5, ey - 0.5)
        ctx.line_to(ex, ey)
        ctx.line_to(ex + 0.5, ey + 3.5)
        ctx.stroke()
    else:
        ctx.set_line_width(2.5)
        ctx.move_to(5, 5)
        ctx.line_to(15, 15)
        ctx.move_to(15, 5)
        ctx.line_to(5, 15)
        ctx.stroke()
    return surf


def outputs():
    return ["uikit/%s.png" % n for n in NAMES]


def make(out):
    os.makedirs(os.path.join(out, "uikit"), exist_ok=True)
    for n in NAMES:
        draw(n).write_to_png(os.path.join(out, "uikit", n + ".png"))


if __name__ == "__main__":
    run(outputs(), make, "make_bar_icons.py OUTPUT_DIR")
