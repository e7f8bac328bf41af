#!/usr/bin/python3
"""Draws the heads-up display, the command panel buttons and the frame-rate
digits of the play screen.

Usage: make_hud.py OUTPUT_DIR

Every button comes as an "up" image and a pressed ("down") image of the same
size: up is a dark translucent panel with a white or coloured glyph, down is
filled with the button's accent colour with a dark glyph and sits one pixel
lower. Sizes are in points at a 1024-point-wide window (the HUD scales them).
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "common"))

import cairo  # noqa: E402

import artkit as ak  # noqa: E402
from generator import run  # noqa: E402
from artkit import rgb  # noqa: E402

FONT = "Liberation Sans"
WHITE = rgb("white")
PANEL = rgb("panel")

# The top bar: the label slots of the HUD are a quarter of (width - 180) each,
# the last 180 points hold the sound, music and panel-side buttons.
HUD_W, HUD_H = 1024, 48
TIMER_W, TIMER_H = 300, 64
BUTTON_RADIUS = 10


def text(ctx, s, x, y, size, colour, bold=True, align="center"):
    ctx.select_font_face(FONT, cairo.FONT_SLANT_NORMAL,
                         cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    ctx.set_font_size(size)
    ext = ctx.text_extents(s)
    if align == "center":
        tx = x - ext.width / 2 - ext.x_bearing
    else:
        tx = x - ext.x_bearing
    ty = y - ext.height / 2 - ext.y_bearing
    ctx.move_to(round(tx), round(ty))
    ctx.set_source_rgb(*colour)
    ctx.show_text(s)


def button_bg(ctx, w, h, down, accent, border_accent=False):
    """The body of a button; returns the glyph colour and the pressed offset."""
    ak.rounded_rect(ctx, 1.5, 1.5, w - 3, h - 3, BUTTON_RADIUS)
    if down:
        ctx.set_source_rgba(*accent, 0.96)
        ctx.fill_preserve()
        ctx.set_source_rgba(*WHITE, 0.75)
        ctx.set_line_width(1.5)
        ctx.stroke()
        return PANEL, 1.0
    ctx.set_source_rgba(*PANEL, ak.PANEL_ALPHA)
    ctx.fill_preserve()
    ctx.set_line_width(1.5)
    if border_accent:
        ctx.set_source_rgba(*accent, 0.9)
    else:
        ctx.set_source_rgba(*WHITE, 0.35)
    ctx.stroke()
    return None, 0.0


def stroke_style(ctx, width):
    ctx.set_line_width(width)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)


# ----------------------------------------------------------------- glyphs ---
def g_pause(ctx, cx, cy, s, c):
    ctx.set_source_rgb(*c)
    for dx in (-0.22, 0.10):
        ak.rounded_rect(ctx, cx + dx * s, cy - 0.3 * s, 0.14 * s, 0.6 * s, 0.04 * s)
        ctx.fill()


def g_play(ctx, cx, cy, s, c):
    ctx.set_source_rgb(*c)
    ctx.move_to(cx - 0.2 * s, cy - 0.3 * s)
    ctx.line_to(cx + 0.3 * s, cy)
    ctx.line_to(cx - 0.2 * s, cy + 0.3 * s)
    ctx.close_path()
    stroke_style(ctx, 0.06 * s)
    ctx.stroke_preserve()
    ctx.fill()


def g_fast(ctx, cx, cy, s, c):
    ctx.set_source_rgb(*c)
    stroke_style(ctx, 0.05 * s)
    for dx in (-0.34, 0.0):
        ctx.move_to(cx + dx * s, cy - 0.26 * s)
        ctx.line_to(cx + (dx + 0.32) * s, cy)
        ctx.line_to(cx + dx * s, cy + 0.26 * s)
        ctx.close_path()
        ctx.stroke_preserve()
        ctx.fill()


def g_speaker(ctx, cx, cy, s, c):
    ctx.set_source_rgb(*c)
    stroke_style(ctx, 0.05 * s)
    ctx.move_to(cx - 0.34 * s, cy - 0.11 * s)
    ctx.line_to(cx - 0.2 * s, cy - 0.11 * s)
    ctx.line_to(cx - 0.02 * s, cy - 0.28 * s)
    ctx.line_to(cx - 0.02 * s, cy + 0.28 * s)
    ctx.line_to(cx - 0.2 * s, cy + 0.11 * s)
    ctx.line_to(cx - 0.34 * s, cy + 0.11 * s)
    ctx.close_path()
    ctx.stroke_preserve()
    ctx.fill()


def g_waves(ctx, cx, cy, s, c):
    ctx.set_source_rgb(*c)
    stroke_style(ctx, 0.07 * s)
    for r in (0.16, 0.30):
        ctx.new_sub_path()
        ctx.arc(cx + 0.02 * s, cy, r * s, -0.9, 0.9)
        ctx.stroke()


def g_cross_out(ctx, cx, cy, s, c):
    ctx.set_source_rgb(*c)
    stroke_style(ctx, 0.08 * s)
    ctx.move_to(cx - 0.11 * s, cy - 0.11 * s)
    ctx.line_to(cx + 0.11 * s, cy + 0.11 * s)
    ctx.move_to(cx + 0.11 * s, cy - 0.11 * s)
    ctx.line_to(cx - 0.11 * s, cy + 0.11 * s)
    ctx.stroke()


def g_note(ctx, cx, cy, s, c):
    ctx.set_source_rgb(*c)
    for dx in (-0.2, 0.16):
        ctx.save()
        ctx.translate(cx + dx * s, cy + 0.2 * s)
        ctx.rotate(-0.35)
        ctx.scale(0.11 * s, 0.08 * s)
        ctx.arc(0, 0, 1, 0, 2 * math.pi)
        ctx.restore()
        ctx.fill()
    stroke_style(ctx, 0.05 * s)
    ctx.set_line_cap(cairo.LINE_CAP_BUTT)
    ctx.move_to(cx - 0.1 * s, cy + 0.18 * s)
    ctx.line_to(cx - 0.1 * s, cy - 0.26 * s)
    ctx.move_to(cx + 0.26 * s, cy + 0.14 * s)
    ctx.line_to(cx + 0.26 * s, cy - 0.32 * s)
    ctx.stroke()
    ctx.set_line_width(0.1 * s)
    ctx.move_to(cx - 0.1 * s, cy - 0.22 * s)
    ctx.line_to(cx + 0.26 * s, cy - 0.28 * s)
    ctx.stroke()


def g_slash(ctx, cx, cy, s, c):
    stroke_style(ctx, 0.14 * s)
    ctx.set_source_rgb(*PANEL)
    ctx.move_to(cx - 0.3 * s, cy + 0.3 * s)
    ctx.line_to(cx + 0.3 * s, cy - 0.3 * s)
    ctx.stroke()
    stroke_style(ctx, 0.07 * s)
    ctx.set_source_rgb(*c)
    ctx.move_to(cx - 0.3 * s, cy + 0.3 * s)
    ctx.line_to(cx + 0.3 * s, cy - 0.3 * s)
    ctx.stroke()


def _arrow_head(ctx, x, y, ang, size):
    ctx.move_to(x + math.cos(ang) * size, y + math.sin(ang) * size)
    ctx.line_to(x + math.cos(ang + 2.4) * size, y + math.sin(ang + 2.4) * size)
    ctx.line_to(x + math.cos(ang - 2.4) * size, y + math.sin(ang - 2.4) * size)
    ctx.close_path()
    ctx.fill()


def g_flip(ctx, cx, cy, s, c):
    ctx.set_source_rgb(*c)
    stroke_style(ctx, 0.06 * s)
    ctx.move_to(cx - 0.22 * s, cy - 0.11 * s)
    ctx.line_to(cx + 0.2 * s, cy - 0.11 * s)
    ctx.stroke()
    _arrow_head(ctx, cx + 0.24 * s, cy - 0.11 * s, 0.0, 0.13 * s)
    ctx.move_to(cx + 0.22 * s, cy + 0.11 * s)
    ctx.line_to(cx - 0.2 * s, cy + 0.11 * s)
    ctx.stroke()
    _arrow_head(ctx, cx - 0.24 * s, cy + 0.11 * s, math.pi, 0.13 * s)
    # the panel column on either side
    ctx.set_line_width(0.045 * s)
    for dx in (-0.4, 0.34):
        ak.rounded_rect(ctx, cx + dx * s, cy - 0.3 * s, 0.06 * s, 0.6 * s, 0.02 * s)
        ctx.stroke()


def g_exit(ctx, cx, cy, s, c):
    ctx.set_source_rgb(*c)
    stroke_style(ctx, 0.07 * s)
    ctx.move_to(cx + 0.05 * s, cy - 0.3 * s)
    ctx.line_to(cx - 0.3 * s, cy - 0.3 * s)
    ctx.line_to(cx - 0.3 * s, cy + 0.3 * s)
    ctx.line_to(cx + 0.05 * s, cy + 0.3 * s)
    ctx.stroke()
    ctx.move_to(cx - 0.12 * s, cy)
    ctx.line_to(cx + 0.22 * s, cy)
    ctx.stroke()
    _arrow_head(ctx, cx + 0.3 * s, cy, 0.0, 0.14 * s)


def g_gauge(ctx, cx, cy, s, c):
    """Slow down: a speed gauge with its needle turned back."""
    ctx.set_source_rgb(*c)
    stroke_style(ctx, 0.07 * s)
    ctx.new_sub_path()
    ctx.arc(cx, cy + 0.1 * s, 0.34 * s, math.pi, 2 * math.pi)
    ctx.stroke()
    for a in (math.pi * 1.25, math.pi * 1.5, math.pi * 1.75):
        ctx.move_to(cx + math.cos(a) * 0.26 * s, cy + 0.1 * s + math.sin(a) * 0.26 * s)
        ctx.line_to(cx + math.cos(a) * 0.2 * s, cy + 0.1 * s + math.sin(a) * 0.2 * s)
        ctx.stroke()
    ctx.arc(cx, cy + 0.1 * s, 0.07 * s, 0, 2 * math.pi)
    ctx.fill()
    a = math.pi * 1.12
    ctx.move_to(cx, cy + 0.1 * s)
    ctx.line_to(cx + math.cos(a) * 0.28 * s, cy + 0.1 * s + math.sin(a) * 0.28 * s)
    ctx.stroke()


def g_loop(ctx, cx, cy, s, c):
    """Go around: a circling arrow."""
    ctx.set_source_rgb(*c)
    stroke_style(ctx, 0.075 * s)
    ctx.new_sub_path()
    ctx.arc(cx, cy, 0.27 * s, -0.4, math.pi * 1.45)
    ctx.stroke()
    a = -0.4
    _arrow_head(ctx, cx + math.cos(a) * 0.27 * s, cy + math.sin(a) * 0.27 * s, a + math.pi / 2, 0.17 * s)


def g_taxi(ctx, cx, cy, s, c):
    """Taxi: an arrow along a dashed taxiway line."""
    ctx.set_source_rgb(*c)
    stroke_style(ctx, 0.07 * s)
    for i in range(3):
        x = cx - 0.38 * s + i * 0.16 * s
        ctx.move_to(x, cy + 0.22 * s)
        ctx.line_to(x + 0.08 * s, cy + 0.22 * s)
    ctx.stroke()
    ctx.move_to(cx - 0.34 * s, cy - 0.05 * s)
    ctx.line_to(cx + 0.2 * s, cy - 0.05 * s)
    ctx.stroke()
    _arrow_head(ctx, cx + 0.3 * s, cy - 0.05 * s, 0.0, 0.17 * s)


def g_lineup(ctx, cx, cy, s, c):
    """Line up: an arrow turning onto the runway centre line."""
    ctx.set_source_rgb(*c)
    stroke_style(ctx, 0.07 * s)
    ctx.move_to(cx - 0.22 * s, cy + 0.34 * s)
    ctx.line_to(cx - 0.22 * s, cy - 0.02 * s)
    ctx.curve_to(cx - 0.22 * s, cy - 0.14 * s, cx - 0.16 * s, cy - 0.2 * s, cx - 0.04 * s, cy - 0.2 * s)
    ctx.line_to(cx + 0.2 * s, cy - 0.2 * s)
    ctx.stroke()
    _arrow_head(ctx, cx + 0.3 * s, cy - 0.2 * s, 0.0, 0.17 * s)
    ctx.set_line_width(0.035 * s)
    for i in range(3):
        x = cx - 0.36 * s + i * 0.22 * s
        ctx.move_to(x, cy - 0.36 * s)
        ctx.line_to(x + 0.12 * s, cy - 0.36 * s)
    ctx.stroke()


def g_takeoff(ctx, cx, cy, s, c):
    """Take off: an aircraft climbing away from the ground line."""
    ctx.set_source_rgb(*c)
    stroke_style(ctx, 0.06 * s)
    ctx.move_to(cx - 0.38 * s, cy + 0.34 * s)
    ctx.line_to(cx + 0.38 * s, cy + 0.34 * s)
    ctx.stroke()
    ctx.save()
    ctx.translate(cx + 0.02 * s, cy - 0.02 * s)
    ctx.rotate(-0.5)
    k = s / 44.0
    ctx.scale(k, k)
    # a plain aircraft silhouette, nose right
    ctx.move_to(17, 0)
    ctx.curve_to(17, -2.4, 14, -2.8, 11, -2.8)
    ctx.line_to(4, -2.8)
    ctx.line_to(-4, -14)
    ctx.line_to(-8, -14)
    ctx.line_to(-3, -2.8)
    ctx.line_to(-11, -2.8)
    ctx.line_to(-15, -7)
    ctx.line_to(-17.5, -7)
    ctx.line_to(-15.5, 0)
    ctx.line_to(-17.5, 7)
    ctx.line_to(-15, 7)
    ctx.line_to(-11, 2.8)
    ctx.line_to(-3, 2.8)
    ctx.line_to(-8, 14)
    ctx.line_to(-4, 14)
    ctx.line_to(4, 2.8)
    ctx.line_to(11, 2.8)
    ctx.curve_to(14, 2.8, 17, 2.4, 17, 0)
    ctx.close_path()
    ctx.fill()
    ctx.restore()


def g_cross(ctx, cx, cy, s, c):
    """Cross: an arrow going through both edges of a runway."""
    ctx.set_source_rgb(*c)
    stroke_style(ctx, 0.05 * s)
    for dy in (-0.14, 0.14):
        ctx.move_to(cx - 0.38 * s, cy + dy * s)
        ctx.line_to(cx + 0.38 * s, cy + dy * s)
    ctx.stroke()
    stroke_style(ctx, 0.08 * s)
    ctx.move_to(cx, cy + 0.38 * s)
    ctx.line_to(cx, cy - 0.24 * s)
    ctx.stroke()
    _arrow_head(ctx, cx, cy - 0.34 * s, -math.pi / 2, 0.17 * s)


def g_nocross(ctx, cx, cy, s, c):
    """Do not cross: the arrow stops at a hold line."""
    ctx.set_source_rgb(*c)
    stroke_style(ctx, 0.08 * s)
    ctx.move_to(cx, cy + 0.38 * s)
    ctx.line_to(cx, cy + 0.04 * s)
    ctx.stroke()
    ctx.set_line_cap(cairo.LINE_CAP_BUTT)
    ctx.set_line_width(0.1 * s)
    ctx.move_to(cx - 0.36 * s, cy - 0.08 * s)
    ctx.line_to(cx + 0.36 * s, cy - 0.08 * s)
    ctx.stroke()
    ctx.set_line_width(0.04 * s)
    for dy in (-0.22, -0.34):
        ctx.move_to(cx - 0.36 * s, cy + dy * s)
        ctx.line_to(cx + 0.36 * s, cy + dy * s)
    ctx.stroke()


def g_people(ctx, cx, cy, s, c):
    for dx, col in ((-0.14, WHITE), (0.16, rgb("light_blue"))):
        ctx.set_source_rgb(*col)
        ctx.arc(cx + dx * s, cy - 0.14 * s, 0.11 * s, 0, 2 * math.pi)
        ctx.fill()
        ctx.new_sub_path()
        ctx.arc(cx + dx * s, cy + 0.24 * s, 0.2 * s, math.pi, 2 * math.pi)
        ctx.close_path()
        ctx.fill()


def g_clock(ctx, cx, cy, r, c):
    ctx.set_source_rgb(*c)
    stroke_style(ctx, 2.2)
    ctx.arc(cx, cy, r, 0, 2 * math.pi)
    ctx.stroke()
    for i in range(12):
        a = i * math.pi / 6
        r0 = r - (4.0 if i % 3 == 0 else 2.5)
        ctx.set_line_width(1.6 if i % 3 == 0 else 1.0)
        ctx.move_to(cx + math.cos(a) * r0, cy + math.sin(a) * r0)
        ctx.line_to(cx + math.cos(a) * (r - 1.0), cy + math.sin(a) * (r - 1.0))
        ctx.stroke()
    ctx.set_line_width(2.2)
    ctx.move_to(cx, cy)
    ctx.line_to(cx, cy - r * 0.62)
    ctx.move_to(cx, cy)
    ctx.line_to(cx + r * 0.45, cy + r * 0.12)
    ctx.stroke()
    ctx.arc(cx, cy, 1.8, 0, 2 * math.pi)
    ctx.fill()


# ----------------------------------------------------------------- images ---
def save(out, name, surf):
    ak.save_png(surf, os.path.join(out, name))


def make_bar(out):
    surf, ctx = ak.surface(HUD_W, HUD_H)
    ctx.rectangle(0, 0, HUD_W, HUD_H - 4)
    ctx.set_source_rgba(*PANEL, ak.PANEL_ALPHA)
    ctx.fill()
    ctx.rectangle(0, HUD_H - 4, HUD_W, 2)
    ctx.set_source_rgba(*rgb("yellow"), 0.9)
    ctx.fill()
    ctx.rectangle(0, HUD_H - 2, HUD_W, 2)
    ctx.set_source_rgba(0, 0, 0, 0.25)
    ctx.fill()
    slot = (HUD_W - 180) / 4
    ctx.set_source_rgba(*WHITE, 0.14)
    for i in range(1, 5):
        ctx.rectangle(round(i * slot), 9, 1, HUD_H - 22)
        ctx.fill()
    save(out, "hud.png", surf)


def make_timer(out):
    surf, ctx = ak.surface(TIMER_W, TIMER_H)
    ak.rounded_rect(ctx, 0, 0, TIMER_W + 20, TIMER_H + 20, 16)
    ctx.set_source_rgba(*PANEL, ak.PANEL_ALPHA)
    ctx.fill()
    ak.rounded_rect(ctx, 1, 1, TIMER_W + 20, TIMER_H + 20, 15)
    ctx.set_source_rgba(*rgb("yellow"), 0.9)
    ctx.set_line_width(2)
    ctx.stroke()
    # the clock dial on the left and an inset display between the pause and
    # speed buttons (which the HUD places at x = 92..140 and 230..294 here)
    g_clock(ctx, 46, TIMER_H - 26, 15, WHITE)
    ak.rounded_rect(ctx, 143, TIMER_H - 44, 84, 36, 7)
    ctx.set_source_rgba(0, 0, 0, 0.35)
    ctx.fill()
    save(out, "timer.png", surf)


def make_button(out, name, w, h, glyph, accent=None, label=None, border_accent=False,
                down=False, glyph_colour=None):
    accent = accent or rgb("yellow")
    surf, ctx = ak.surface(w, h)
    ink, dy = button_bg(ctx, w, h, down, accent, border_accent)
    if ink is None:
        ink = glyph_colour or WHITE
    if label is None:
        glyph(ctx, w / 2, h / 2 + dy, min(w, h) * 0.8, ink)
    else:
        glyph(ctx, 28, h / 2 + dy, 34, ink)
        text(ctx, label, 28 + 22, h / 2 + dy, 17, PANEL if down else WHITE, align="left")
    save(out, name, surf)


def make_toggle_icon(out, name, glyphs):
    """The bar's setting buttons: a round plate and a white glyph."""
    surf, ctx = ak.surface(48, 48)
    ctx.arc(24, 24, 21, 0, 2 * math.pi)
    ctx.set_source_rgba(*WHITE, 0.10)
    ctx.fill_preserve()
    ctx.set_source_rgba(*WHITE, 0.28)
    ctx.set_line_width(1.2)
    ctx.stroke()
    for g, c in glyphs:
        g(ctx, 24, 24, 36, c)
    save(out, name, surf)


def make_multiplayer(out):
    surf, ctx = ak.surface(40, 40)
    ctx.arc(20, 20, 18.5, 0, 2 * math.pi)
    ctx.set_source_rgba(*PANEL, 0.9)
    ctx.fill_preserve()
    ctx.set_source_rgba(*rgb("yellow"), 0.95)
    ctx.set_line_width(1.6)
    ctx.stroke()
    ctx.save()
    ctx.arc(20, 20, 17.5, 0, 2 * math.pi)
    ctx.clip()
    g_people(ctx, 20, 21, 34, WHITE)
    ctx.restore()
    save(out, "multiplayer.png", surf)


def make_fps_digits(out):
    """The frame-rate character map: 16 x 24 cells for "./0123456789"."""
    chars = "./0123456789"
    surf, ctx = ak.surface(16 * len(chars), 24)
    ctx.select_font_face(FONT, cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
    ctx.set_font_size(20)
    for i, ch in enumerate(chars):
        ext = ctx.text_extents(ch)
        x = i * 16 + 8 - ext.x_advance / 2
        ctx.move_to(round(x), 19)
        ctx.text_path(ch)
        ctx.set_source_rgba(*PANEL, 0.9)
        ctx.set_line_width(3.0)
        ctx.set_line_join(cairo.LINE_JOIN_ROUND)
        ctx.stroke_preserve()
        ctx.set_source_rgb(*WHITE)
        ctx.fill()
    save(out, "fps_images.png", surf)


COMMANDS = [  # file stem, label, glyph, accent
    ("slowDown", "SLOW DOWN", g_gauge, "light_blue"),
    ("goAround", "GO AROUND", g_loop, "light_red"),
    ("taxi", "TAXI", g_taxi, "yellow"),
    ("lineUp", "LINE UP", g_lineup, "yellow"),
    ("takeOff", "TAKE OFF", g_takeoff, "light_green"),
    ("cross", "CROSS", g_cross, "light_green"),
    ("doNotCross", "DON'T CROSS", g_nocross, "light_red"),
]
COMMAND_W, COMMAND_H = 176, 52


def outputs():
    names = ["hud.png", "timer.png", "fps_images.png", "multiplayer.png",
             "doubleSpeed_upSkin.png", "doubleSpeed_downSkin.png",
             "soundOn.png", "soundOff.png", "musicOn.png", "musicOff.png", "flipControls.png"]
    for stem in ["quit", "pause", "resume"] + [c[0] for c in COMMANDS]:
        names += ["%s-up.png" % stem, "%s-dn.png" % stem]
    return names


def make(out):
    make_bar(out)
    make_timer(out)
    yellow = rgb("yellow")
    for down, suffix in ((False, "up"), (True, "dn")):
        make_button(out, "quit-%s.png" % suffix, 112, 48, g_exit, yellow,
                    label="QUIT", down=down)
        make_button(out, "pause-%s.png" % suffix, 48, 48, g_pause, yellow, down=down)
        make_button(out, "resume-%s.png" % suffix, 48, 48, g_play, yellow, down=down)
        for stem, label, glyph, accent in COMMANDS:
            a = rgb(accent)
            make_button(out, "%s-%s.png" % (stem, suffix), COMMAND_W, COMMAND_H, glyph, a,
                        label=label, border_accent=True, down=down, glyph_colour=a)
    # double speed: "down" is the look of double speed being on
    make_button(out, "doubleSpeed_upSkin.png", 64, 48, g_fast, yellow)
    make_button(out, "doubleSpeed_downSkin.png", 64, 48, g_fast, yellow, down=True)
    red = rgb("light_red")
    make_toggle_icon(out, "soundOn.png", [(g_speaker, WHITE), (g_waves, WHITE)])
    make_toggle_icon(out, "soundOff.png", [(g_speaker, WHITE),
                                           (lambda c, x, y, s, k: g_cross_out(c, x + 0.2 * s, y, s, k), red)])
    make_toggle_icon(out, "musicOn.png", [(g_note, WHITE)])
    make_toggle_icon(out, "musicOff.png", [(g_note, WHITE), (g_slash, red)])
    make_toggle_icon(out, "flipControls.png", [(g_flip, WHITE)])
    make_multiplayer(out)
    make_fps_digits(out)


if __name__ == "__main__":
    run(outputs(), make, "make_hud.py OUTPUT_DIR")
