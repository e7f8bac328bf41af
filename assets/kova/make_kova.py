#!/usr/bin/python3
"""Draws the service toolkit's message box and its button skins.

Usage: make_kova.py OUTPUT_DIR    (make_kova.py --list names the files)

  kova_messageBox.png                the box: 320 x 160 points, a dark framed
                                     panel; the text sits at (34, 41, 250, 58)
                                     and the buttons are centred on y = 124
  kova_button_<colour>_upSkin.png    button skins, 24 x 34, white (silver), green and
  kova_button_<colour>_downSkin.png  red; they stretch from their middle, so
                                     the ends keep their round caps
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "common"))

import artkit as ak  # noqa: E402
from artkit import rgb  # noqa: E402
from generator import run  # noqa: E402

BOX_W, BOX_H = 320, 160
SKIN_W, SKIN_H = 24, 34

BUTTON_COLOURS = {
    "white": rgb("#6B727B"),  # a silver that carries a white title
    "green": rgb("#3C9A4E"),
    "red": rgb("#C0392B"),
}


def message_box(path):
    surf, ctx = ak.surface(BOX_W, BOX_H)
    # Shadow, frame and panel.
    ak.rounded_rect(ctx, 6, 8, BOX_W - 10, BOX_H - 12, 16)
    ctx.set_source_rgba(0, 0, 0, 0.35)
    ctx.fill()
    ak.rounded_rect(ctx, 4, 4, BOX_W - 10, BOX_H - 12, 16)
    ctx.set_source_rgb(*ak.shade("yellow", 0.85))
    ctx.fill()
    ak.rounded_rect(ctx, 10, 10, BOX_W - 22, BOX_H - 24, 11)
    ctx.set_source_rgba(*rgb("panel"), 0.95)
    ctx.fill()
    # A thin light rule above the buttons.
    ctx.set_source_rgba(*rgb("white"), 0.18)
    ctx.rectangle(24, 102, BOX_W - 48, 1)
    ctx.fill()
    ak.save_png(surf, path)


def skin(path, colour, down):
    surf, ctx = ak.surface(SKIN_W, SKIN_H)
    body = ak.shade(colour, 0.78) if down else colour
    ak.rounded_rect(ctx, 1, 1, SKIN_W - 2, SKIN_H - 2, 10)
    ctx.set_source_rgb(*ak.shade(body, 0.6))
    ctx.fill()
    ak.rounded_rect(ctx, 2, 2, SKIN_W - 4, SKIN_H - 4, 9)
    ctx.set_source_rgb(*body)
    ctx.fill()
    if not down:
        # The upper half a little lighter.
        ak.rounded_rect(ctx, 3, 3, SKIN_W - 6, (SKIN_H - 6) / 2, 8, corners=(True, True, False, False))
        ctx.set_source_rgba(1, 1, 1, 0.18)
        ctx.fill()
    ak.save_png(surf, path)


def outputs():
    names = ["kova_messageBox.png"]
    for name in BUTTON_COLOURS:
        names += ["kova_button_%s_upSkin.png" % name, "kova_button_%s_downSkin.png" % name]
    return names


def make(out):
    message_box(os.path.join(out, "kova_messageBox.png"))
    for name, colour in BUTTON_COLOURS.items():
        skin(os.path.join(out, "kova_button_%s_upSkin.png" % name), colour, False)
        skin(os.path.join(out, "kova_button_%s_downSkin.png" % name), colour, True)


if __name__ == "__main__":
    run(outputs(), make, "make_kova.py OUTPUT_DIR")
