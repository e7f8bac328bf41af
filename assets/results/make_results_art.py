#!/usr/bin/python3
"""Draws the art of the result screens: the backgrounds and panels of the
game-over and high-score screens, their buttons, and the small country flags
of the high-score rows.

Usage: make_results_art.py OUTPUT_DIR (or --list)

Backgrounds, panels and buttons come in a phone size ("name.png", for a
480 x 320 screen) and a pad size ("name-iPad.png", twice as large). Flags
are "<cc>.png" (the two-letter country code in lower case), 24 x 16, one
file for every device; a country without a file shows no flag.
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "common"))

import cairo  # noqa: E402

import artkit as ak  # noqa: E402
from artkit import rgb  # noqa: E402
from generator import run  # noqa: E402

WHITE = rgb("white")
PANEL = rgb("panel")
YELLOW = rgb("yellow")
RED = rgb("light_red")
GREEN = rgb("light_green")
BLUE = rgb("light_blue")
GREY = (0.45, 0.47, 0.5)

KINDS = (("", 1.0), ("-iPad", 2.0))
SCREEN = (480, 320)
BUTTON = (96, 30)
RESULT_PANEL = (240, 220)
SCORES_PANEL = (448, 240)
SCORES_PANEL_PAD = (640, 600)  # pad points: the pad's list is taller than twice the phone's

BUTTONS = (
    ("results_submit_button", "Submit", GREEN, 1.0),
    ("results_submit_button_off", "Submit", GREY, 0.55),
    ("results_cancel_button", "Cancel", RED, 1.0),
    ("results_continue_button", "Continue", YELLOW, 1.0),
    ("results_back_button", "Back", BLUE, 1.0),
)

# Flags drawn from simple parts: ("h", colours) horizontal bands, ("v",
# colours) vertical bands, or a function of its own.
RED_F = (0.80, 0.10, 0.15)
BLUE_F = (0.0, 0.22, 0.58)
WHITE_F = (1.0, 1.0, 1.0)
GREEN_F = (0.0, 0.55, 0.27)
YELLOW_F = (1.0, 0.80, 0.0)
BLACK_F = (0.0, 0.0, 0.0)
ORANGE_F = (1.0, 0.50, 0.0)


def nordic(cross, field, inner=None):
    def draw(ctx, w, h):
        ctx.set_source_rgb(*field)
        ctx.rectangle(0, 0, w, h)
        ctx.fill()
        t = h / 4.0
        ctx.set_source_rgb(*cross)
        ctx.rectangle(w * 0.3, 0, t, h)
        ctx.rectangle(0, h / 2 - t / 2, w, t)
        ctx.fill()
        if inner:
            t2 = t / 2
            ctx.set_source_rgb(*inner)
            ctx.rectangle(w * 0.3 + t / 4, 0, t2, h)
            ctx.rectangle(0, h / 2 - t2 / 2, w, t2)
            ctx.fill()
    return draw


def us(ctx, w, h):
    for i in range(13):
        ctx.set_source_rgb(*(RED_F if i % 2 == 0 else WHITE_F))
        ctx.rectangle(0, i * h / 13.0, w, h / 13.0 + 0.01)
        ctx.fill()
    ctx.set_source_rgb(*BLUE_F)
    ctx.rectangle(0, 0, w * 0.42, h * 7 / 13.0)
    ctx.fill()
    ctx.set_source_rgb(*WHITE_F)
    for r in range(3):
        for c in range(4):
            ctx.rectangle(1.2 + c * 2.4, 1.2 + r * 2.6, 0.9, 0.9)
    ctx.fill()


def gb(ctx, w, h):
    ctx.set_source_rgb(*BLUE_F)
    ctx.rectangle(0, 0, w, h)
    ctx.fill()
    ctx.set_line_width(h / 5.0)
    ctx.set_source_rgb(*WHITE_F)
    ctx.move_to(0, 0)
    ctx.line_to(w, h)
    ctx.move_to(w, 0)
    ctx.line_to(0, h)
    ctx.stroke()
    ctx.set_line_width(h / 12.0)
    ctx.set_source_rgb(*RED_F)
    ctx.move_to(0, 0)
    ctx.line_to(w, h)
    ctx.move_to(w, 0)
    ctx.line_to(0, h)
    ctx.stroke()
    ctx.set_source_rgb(*WHITE_F)
    ctx.rectangle(w / 2 - h / 6, 0, h / 3, h)
    ctx.rectangle(0, h / 2 - h / 6, w, h / 3)
    ctx.fill()
    ctx.set_source_rgb(*RED_F)
    ctx.rectangle(w / 2 - h / 10, 0, h / 5, h)
    ctx.rectangle(0, h / 2 - h / 10, w, h / 5)
    ctx.fill()


def disc(field, colour, r=0.3):
    def draw(ctx, w, h):
        ctx.set_source_rgb(*field)
        ctx.rectangle(0, 0, w, h)
        ctx.fill()
        ctx.set_source_rgb(*colour)
        ctx.arc(w / 2, h / 2, h * r, 0, 2 * math.pi)
        ctx.fill()
    return draw


def swiss(ctx, w, h):
    ctx.set_source_rgb(*RED_F)
    ctx.rectangle(0, 0, w, h)
    ctx.fill()
    ctx.set_source_rgb(*WHITE_F)
    ctx.rectangle(w / 2 - 1.5, h / 2 - 5, 3, 10)
    ctx.rectangle(w / 2 - 5, h / 2 - 1.5, 10, 3)
    ctx.fill()


def canada(ctx, w, h):
    ctx.set_source_rgb(*RED_F)
    ctx.rectangle(0, 0, w, h)
    ctx.fill()
    ctx.set_source_rgb(*WHITE_F)
    ctx.rectangle(w / 4, 0, w / 2, h)
    ctx.fill()
    ctx.set_source_rgb(*RED_F)
    ctx.move_to(w / 2, h * 0.2)
    ctx.line_to(w / 2 + 3.5, h * 0.62)
    ctx.line_to(w / 2 - 3.5, h * 0.62)
    ctx.close_path()
    ctx.fill()
    ctx.rectangle(w / 2 - 0.5, h * 0.6, 1, h * 0.22)
    ctx.fill()


FLAGS = {
    "us": us,
    "gb": gb,
    "de": ("h", (BLACK_F, RED_F, YELLOW_F)),
    "fr": ("v", (BLUE_F, WHITE_F, RED_F)),
    "it": ("v", (GREEN_F, WHITE_F, RED_F)),
    "ie": ("v", (GREEN_F, WHITE_F, ORANGE_F)),
    "be": ("v", (BLACK_F, YELLOW_F, RED_F)),
    "nl": ("h", (RED_F, WHITE_F, BLUE_F)),
    "at": ("h", (RED_F, WHITE_F, RED_F)),
    "ru": ("h", (WHITE_F, BLUE_F, RED_F)),
    "es": ("h", (RED_F, YELLOW_F, YELLOW_F, RED_F)),
    "pl": ("h", (WHITE_F, RED_F)),
    "jp": disc(WHITE_F, RED_F),
    "ch": swiss,
    "ca": canada,
    "se": nordic(YELLOW_F, BLUE_F),
    "dk": nordic(WHITE_F, RED_F),
    "fi": nordic(BLUE_F, WHITE_F),
    "no": nordic(WHITE_F, RED_F, BLUE_F),
}
FLAG_SIZE = (24, 16)


def background(out):
    """A night sky over a runway's lights, dark enough for white text."""
    for suffix, k in KINDS:
        w, h = (SCREEN[0] * k, SCREEN[1] * k) if k == 1.0 else (1024, 768)
        surf, ctx = ak.surface(w, h)
        grad = cairo.LinearGradient(0, 0, 0, h)
        grad.add_color_stop_rgb(0, 0.03, 0.06, 0.13)
        grad.add_color_stop_rgb(1, 0.10, 0.16, 0.26)
        ctx.set_source(grad)
        ctx.rectangle(0, 0, w, h)
        ctx.fill()
        # Runway edge lights converging toward the horizon.
        for side in (-1, 1):
            for i in range(12):
                t = i / 11.0
                y = h * (0.62 + 0.38 * t * t)
                x = w / 2 + side * w * (0.04 + 0.42 * t * t)
                ak.glow(ctx, x, y, 2 + 5 * t * (h / 320.0), rgb("light_warm"), 0.8)
        ak.save_named(surf, out, "results_bg" + suffix)


def panel(out, name, size, pad_size=None):
    for suffix, k in KINDS:
        w, h = (size[0] * k, size[1] * k) if (k == 1.0 or not pad_size) else pad_size
        surf, ctx = ak.surface(w, h)
        ak.rounded_rect(ctx, 1, 1, w - 2, h - 2, 12 * k)
        ctx.set_source_rgba(*PANEL, 0.82)
        ctx.fill_preserve()
        ctx.set_line_width(2 * k)
        ctx.set_source_rgba(*WHITE, 0.35)
        ctx.stroke()
        ak.save_named(surf, out, name + suffix)


def button(out, name, label, accent, alpha):
    for suffix, k in KINDS:
        w, h = BUTTON[0] * k, BUTTON[1] * k
        surf, ctx = ak.surface(w, h)
        ak.rounded_rect(ctx, 1, 1, w - 2, h - 2, 7 * k)
        ctx.set_source_rgba(*PANEL, 0.92 * alpha)
        ctx.fill_preserve()
        ctx.set_line_width(2 * k)
        ctx.set_source_rgba(*accent, alpha)
        ctx.stroke()
        ak.fitted_text(ctx, label, w / 2, h / 2, 14 * k, WHITE, alpha)
        ak.save_named(surf, out, name + suffix)


def flag(out, code, spec):
    w, h = FLAG_SIZE
    surf, ctx = ak.surface(w, h)
    if callable(spec):
        spec(ctx, w, h)
    else:
        kind, colours = spec
        n = len(colours)
        for i, c in enumerate(colours):
            ctx.set_source_rgb(*c)
            if kind == "h":
                ctx.rectangle(0, i * h / n, w, h / n + 0.01)
            else:
                ctx.rectangle(i * w / n, 0, w / n + 0.01, h)
            ctx.fill()
    ctx.rectangle(0.5, 0.5, w - 1, h - 1)
    ctx.set_line_width(1)
    ctx.set_source_rgba(0, 0, 0, 0.35)
    ctx.stroke()
    ak.save_named(surf, out, code)


STEMS = ["results_bg", "results_panel", "scores_panel"] + [b[0] for b in BUTTONS]


def outputs():
    names = []
    for stem in STEMS:
        names += [stem + suffix + ".png" for suffix, _ in KINDS]
    names += [code + ".png" for code in sorted(FLAGS)]
    return names


def make(out):
    background(out)
    panel(out, "results_panel", RESULT_PANEL)
    panel(out, "scores_panel", SCORES_PANEL, SCORES_PANEL_PAD)
    for name, label, accent, alpha in BUTTONS:
        button(out, name, label, accent, alpha)
    for code in sorted(FLAGS):
        flag(out, code, FLAGS[code])


if __name__ == "__main__":
    run(outputs(), make, "make_results_art.py OUTPUT_DIR")
