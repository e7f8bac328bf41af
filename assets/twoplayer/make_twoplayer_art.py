#!/usr/bin/python3
"""Draws the art of the main menu's two-player views: the two-player button,
the panel behind the selection, waiting and confirmation views, the buttons
of those views, and the pictures of the two modes.

Usage: make_twoplayer_art.py OUTPUT_DIR (or --list)

The mode pictures "survival_upSkin-iPad.png", "survival_downSkin-iPad.png",
"tycoon_upSkin-iPad.png" and "tycoon_downSkin-iPad.png" are the same files on
every device (up: not chosen, down: chosen). Everything else comes in a phone
size ("name.png", for a 480 x 320 screen) and a pad size ("name-iPad.png").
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

FONT = "Liberation Sans"
WHITE = rgb("white")
PANEL = rgb("panel")
YELLOW = rgb("yellow")
RED = rgb("light_red")
GREEN = rgb("light_green")

KINDS = (("", 1.0), ("-iPad", 2.0))

# Sizes in phone points; the pad doubles them.
MENU_BUTTON = (104, 30)
VIEW_BUTTON = (96, 30)
PANEL_SIZE = (300, 200)
MODE_PICTURE = (180, 112)  # pad points (one file for every device)


def labelled_button(out, name, label, size, accent):
    for suffix, k in KINDS:
        w, h = size[0] * k, size[1] * k
        surf, ctx = ak.surface(w, h)
        ak.rounded_rect(ctx, 1, 1, w - 2, h - 2, 7 * k)
        ctx.set_source_rgba(*PANEL, 0.92)
        ctx.fill_preserve()
        ctx.set_line_width(2 * k)
        ctx.set_source_rgba(*accent, 1.0)
        ctx.stroke()
        ak.fitted_text(ctx, label, w / 2, h / 2, 14 * k, WHITE)
        ak.save_named(surf, out, name + suffix)


def two_player_button(out):
    """The menu's button that opens the peer picker: two aircraft facing."""
    for suffix, k in KINDS:
        w, h = MENU_BUTTON[0] * k, MENU_BUTTON[1] * k
        surf, ctx = ak.surface(w, h)
        ak.rounded_rect(ctx, 1, 1, w - 2, h - 2, 7 * k)
        ctx.set_source_rgba(*PANEL, 0.92)
        ctx.fill_preserve()
        ctx.set_line_width(2 * k)
        ctx.set_source_rgba(*YELLOW, 1.0)
        ctx.stroke()
        for cx, angle in ((13 * k, math.pi / 2), (w - 13 * k, -math.pi / 2)):
            ctx.save()
            ctx.translate(cx, h / 2)
            ctx.rotate(angle)
            ctx.set_source_rgba(*YELLOW, 1.0)
            ctx.move_to(0, -7 * k)
            ctx.line_to(6 * k, 5 * k)
            ctx.line_to(0, 2 * k)
            ctx.line_to(-6 * k, 5 * k)
            ctx.close_path()
            ctx.fill()
            ctx.restore()
        ctx.save()
        ctx.rectangle(24 * k, 0, w - 48 * k, h)
        ctx.clip()
        ak.fitted_text(ctx, "2 Players", w / 2, h / 2, 13 * k, WHITE)
        ctx.restore()
        ak.save_named(surf, out, "twoPlayer_button" + suffix)


def panel(out):
    """The panel behind the selection, waiting and confirmation views."""
    for suffix, k in KINDS:
        w, h = PANEL_SIZE[0] * k, PANEL_SIZE[1] * k
        surf, ctx = ak.surface(w, h)
        ak.rounded_rect(ctx, 2 * k, 2 * k, w - 4 * k, h - 4 * k, 12 * k)
        g = cairo.LinearGradient(0, 0, 0, h)
        g.add_color_stop_rgba(0, 0.06, 0.13, 0.22, 0.94)
        g.add_color_stop_rgba(1, 0.03, 0.07, 0.12, 0.94)
        ctx.set_source(g)
        ctx.fill_preserve()
        ctx.set_line_width(2 * k)
        ctx.set_source_rgba(*YELLOW, 0.9)
        ctx.stroke()
        ak.save_named(surf, out, "twoPlayer_panel" + suffix)


def mode_picture(out, name, title, draw_symbol):
    w, h = MODE_PICTURE
    for state, lit in (("upSkin", False), ("downSkin", True)):
        surf, ctx = ak.surface(w, h)
        ak.rounded_rect(ctx, 2, 2, w - 4, h - 4, 12)
        ctx.set_source_rgba(*(PANEL if not lit else ak.mix(PANEL, YELLOW, 0.18)), 0.95)
        ctx.fill_preserve()
        ctx.set_line_width(4 if lit else 2)
        ctx.set_source_rgba(*(YELLOW if lit else ak.shade(WHITE, 0.5)), 1.0)
        ctx.stroke()
        draw_symbol(ctx, w / 2, h * 0.42, 30, lit)
        ak.fitted_text(ctx, title, w / 2, h * 0.82, 20, WHITE, 1.0 if lit else 0.6)
        ak.save_named(surf, out, "%s_%s-iPad" % (name, state))


def survival_symbol(ctx, cx, cy, r, lit):
    """Two aircraft meeting: the first crash loses."""
    colour = RED if lit else ak.shade(RED, 0.55)
    ctx.set_source_rgba(*colour, 1.0)
    for dx, angle in ((-r * 1.05, math.pi / 2), (r * 1.05, -math.pi / 2)):
        ctx.save()
        ctx.translate(cx + dx, cy)
        ctx.rotate(angle)
        ctx.move_to(0, -r * 0.6)
        ctx.line_to(r * 0.45, r * 0.4)
        ctx.line_to(0, r * 0.15)
        ctx.line_to(-r * 0.45, r * 0.4)
        ctx.close_path()
        ctx.fill()
        ctx.restore()
    ctx.set_line_width(3)
    for a in range(8):
        t = a * math.pi / 4
        ctx.move_to(cx + math.cos(t) * r * 0.18, cy + math.sin(t) * r * 0.18)
        ctx.line_to(cx + math.cos(t) * r * 0.42, cy + math.sin(t) * r * 0.42)
    ctx.stroke()


def tycoon_symbol(ctx, cx, cy, r, lit):
    """A coin: drive the opponent into bankruptcy."""
    colour = GREEN if lit else ak.shade(GREEN, 0.55)
    ctx.set_source_rgba(*colour, 1.0)
    ctx.arc(cx, cy, r * 0.8, 0, 2 * math.pi)
    ctx.fill()
    ctx.set_source_rgba(*PANEL, 1.0)
    ctx.select_font_face(FONT, cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
    ctx.set_font_size(r * 1.2)
    ext = ctx.text_extents("$")
    ctx.move_to(cx - ext.width / 2 - ext.x_bearing, cy - ext.height / 2 - ext.y_bearing)
    ctx.show_text("$")


BUTTONS = ("twoPlayer_button", "twoPlayer_panel", "accept_button", "decline_button", "disconnect_button",
           "survival_button", "tycoon_button")


def outputs():
    names = ["%s_%s-iPad.png" % (mode, state) for mode in ("survival", "tycoon") for state in ("upSkin", "downSkin")]
    for stem in BUTTONS:
        names += [stem + suffix + ".png" for suffix, _ in KINDS]
    return names


def make(out):
    two_player_button(out)
    panel(out)
    labelled_button(out, "accept_button", "Accept", VIEW_BUTTON, GREEN)
    labelled_button(out, "decline_button", "Decline", VIEW_BUTTON, RED)
    labelled_button(out, "disconnect_button", "Disconnect", VIEW_BUTTON, RED)
    labelled_button(out, "survival_button", "Survival", VIEW_BUTTON, YELLOW)
    labelled_button(out, "tycoon_button", "Tycoon", VIEW_BUTTON, YELLOW)
    mode_picture(out, "survival", "Survival Mode", survival_symbol)
    mode_picture(out, "tycoon", "Tycoon Mode", tycoon_symbol)


if __name__ == "__main__":
    run(outputs(), make, "make_twoplayer_art.py OUTPUT_DIR")
