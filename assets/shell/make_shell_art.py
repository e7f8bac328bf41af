#!/usr/bin/python3
"""Draws the art of the screens around a game: the main menu's background
with the title, its six level buttons (each from its level's picture), the
sound switch, the credits, tell-a-friend and more-games buttons, the loading
picture, the level preview's play, high-score and back buttons, the credits
panel, the level summary's panel and button, and the message browser's back
button ("back-up.png" / "back-dn.png", 70 x 57, one size for every device).

Usage: make_shell_art.py RESOURCES_DIR (or --list)

RESOURCES_DIR already holds the level list "airports.plist" and the level
pictures "playN-iPad.png" (the level generator's); the level buttons are
drawn from them. Everything else comes in a phone size ("name.png", for a
480 x 320 screen) and a pad size ("name-iPad.png", 1024 x 768). Up and down
("-dn") states for every button.
"""
import math
import os
import plistlib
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
INK = rgb("ink")
SKY_TOP = rgb("#0E2A47")
SKY_LOW = rgb("#3F7FB5")
DUSK = rgb("#F2B36B")

KINDS = (("", 1.0), ("-iPad", 2.0))
# Screen sizes in points.
SCREENS = {"": (480, 320), "-iPad": (1024, 768)}
LEVELS = 6

# Button sizes: phone points, pad points.
LEVEL_BUTTON = {"": (120, 100), "-iPad": (264, 236)}
WIDE_BUTTON = {"": (96, 32), "-iPad": (184, 52)}
PLAY_BUTTON = {"": (112, 44), "-iPad": (220, 76)}
SOUND_BUTTON = {"": (40, 34), "-iPad": (64, 52)}
LOADING = {"": (160, 56), "-iPad": (300, 96)}
CREDITS_PANEL = {"": (400, 196), "-iPad": (640, 392)}
SUMMARY_PANEL = {"": (320, 240), "-iPad": (560, 440)}

LABELLED = (
    ("credits_button", "Credits", WIDE_BUTTON),
    ("tellAFriend_button", "Tell a Friend", WIDE_BUTTON),
    ("moreGames_button", "More Games", WIDE_BUTTON),
    ("highScores_button", "High Scores", WIDE_BUTTON),
    ("previewBack_button", "Back", WIDE_BUTTON),
    ("close_button", "Close", WIDE_BUTTON),
    ("continue_button", "Continue", WIDE_BUTTON),
    ("play_button", "Play", PLAY_BUTTON),
)

CREDITS = (
    ("Velmora", 2.0),
    ("an airport-control game", 1.0),
    ("Design and programming", 0.9),
    ("The Velmora team", 1.2),
    ("Art, levels and sound", 0.9),
    ("Drawn and played by the project's own generators", 1.0),
    ("Published by", 0.9),
    ("Brasko", 1.2),
)


def fit_text(ctx, s, size, max_width, bold=True):
    ctx.select_font_face(FONT, cairo.FONT_SLANT_NORMAL,
                         cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    while size > 6:
        ctx.set_font_size(size)
        if ctx.text_extents(s).x_advance <= max_width:
            break
        size -= 0.5
    return size


def centred_text(ctx, s, cx, cy, size, colour, max_width, alpha=1.0, bold=True, shadow=False):
    fit_text(ctx, s, size, max_width, bold)
    ext = ctx.text_extents(s)
    fe = ctx.font_extents()
    x = round(cx - ext.x_advance / 2)
    y = round(cy + (fe[0] - fe[1]) / 2)
    if shadow:
        ctx.move_to(x + max(1, size / 18), y + max(1, size / 18))
        ctx.set_source_rgba(0, 0, 0, 0.55 * alpha)
        ctx.show_text(s)
    ctx.move_to(x, y)
    ctx.set_source_rgba(*colour, alpha)
    ctx.show_text(s)


def plane(ctx, cx, cy, r, angle, colour, alpha=1.0):
    """A top view of an airliner pointing along `angle` (0 = up)."""
    ctx.save()
    ctx.translate(cx, cy)
    ctx.rotate(angle)
    ctx.set_source_rgba(*colour, alpha)
    # fuselage
    ctx.move_to(0, -r)
    ctx.curve_to(r * 0.12, -r * 0.9, r * 0.12, -r * 0.6, r * 0.12, -r * 0.4)
    ctx.line_to(r * 0.95, r * 0.05)
    ctx.line_to(r * 0.95, r * 0.2)
    ctx.line_to(r * 0.12, r * 0.05)
    ctx.line_to(r * 0.1, r * 0.7)
    ctx.line_to(r * 0.38, r * 0.88)
    ctx.line_to(r * 0.38, r * 0.98)
    ctx.line_to(0, r * 0.9)
    ctx.line_to(-r * 0.38, r * 0.98)
    ctx.line_to(-r * 0.38, r * 0.88)
    ctx.line_to(-r * 0.1, r * 0.7)
    ctx.line_to(-r * 0.12, r * 0.05)
    ctx.line_to(-r * 0.95, r * 0.2)
    ctx.line_to(-r * 0.95, r * 0.05)
    ctx.line_to(-r * 0.12, -r * 0.4)
    ctx.curve_to(-r * 0.12, -r * 0.6, -r * 0.12, -r * 0.9, 0, -r)
    ctx.close_path()
    ctx.fill()
    ctx.restore()


def button_base(ctx, w, h, k, accent, down, radius=8):
    ak.rounded_rect(ctx, 1.5 * k, 1.5 * k, w - 3 * k, h - 3 * k, radius * k)
    g = cairo.LinearGradient(0, 0, 0, h)
    top = ak.mix(PANEL, accent, 0.35 if down else 0.22)
    bottom = ak.shade(PANEL, 0.6 if down else 1.0)
    if down:
        top, bottom = bottom, top
    g.add_color_stop_rgba(0, *top, 0.95)
    g.add_color_stop_rgba(1, *bottom, 0.95)
    ctx.set_source(g)
    ctx.fill_preserve()
    ctx.set_line_width(2 * k)
    ctx.set_source_rgba(*(accent if not down else ak.shade(accent, 0.8)), 1.0)
    ctx.stroke()


def labelled_buttons(out):
    for name, label, sizes in LABELLED:
        for suffix, k in KINDS:
            w, h = sizes[suffix]
            accent = rgb("light_green") if name == "play_button" else YELLOW
            for state, down in (("", False), ("-dn", True)):
                surf, ctx = ak.surface(w, h)
                button_base(ctx, w, h, k, accent, down)
                centred_text(ctx, label, w / 2, h / 2 + (1 * k if down else 0), h * 0.46, WHITE, w - 16 * k,
                             shadow=True)
                ak.save_named(surf, out, name + state + suffix)


def sound_buttons(out):
    """The sound switch: "sound_on" (normal) and "sound_off" (selected: muted)."""
    for suffix, k in KINDS:
        w, h = SOUND_BUTTON[suffix]
        for name, muted in (("sound_on", False), ("sound_off", True)):
            surf, ctx = ak.surface(w, h)
            button_base(ctx, w, h, k, YELLOW, False)
            s = h / 34.0
            cx, cy = w / 2 - 5 * s, h / 2
            ctx.set_source_rgba(*WHITE, 1.0)
            ctx.move_to(cx - 9 * s, cy - 4 * s)
            ctx.line_to(cx - 4 * s, cy - 4 * s)
            ctx.line_to(cx + 3 * s, cy - 10 * s)
            ctx.line_to(cx + 3 * s, cy + 10 * s)
            ctx.line_to(cx - 4 * s, cy + 4 * s)
            ctx.line_to(cx - 9 * s, cy + 4 * s)
            ctx.close_path()
            ctx.fill()
            ctx.set_line_width(2 * s)
            if muted:
                ctx.set_source_rgba(*rgb("light_red"), 1.0)
                ctx.move_to(cx + 7 * s, cy - 6 * s)
                ctx.line_to(cx + 17 * s, cy + 6 * s)
                ctx.move_to(cx + 17 * s, cy - 6 * s)
                ctx.line_to(cx + 7 * s, cy + 6 * s)
                ctx.stroke()
            else:
                for r in (7, 12):
                    ctx.arc(cx + 3 * s, cy, r * s, -0.8, 0.8)
                    ctx.stroke()
            ak.save_named(surf, out, name + suffix)


def title(ctx, W, H, k):
    """The game's name over the sky, with a trail of an aircraft."""
    cy = 38 if k < 2 else 96
    size = 40 if k < 2 else 92
    ctx.save()
    ctx.set_line_width(3 * k)
    ctx.set_source_rgba(*WHITE, 0.35)
    ctx.move_to(W * 0.18, cy + size * 0.42)
    ctx.curve_to(W * 0.35, cy + size * 0.6, W * 0.65, cy + size * 0.6, W * 0.8, cy + size * 0.2)
    ctx.stroke()
    ctx.restore()
    plane(ctx, W * 0.8, cy + size * 0.2, 12 * k if k < 2 else 26, 1.25, WHITE)
    centred_text(ctx, "VELMORA", W / 2, cy, size, WHITE, W * 0.7, shadow=True)
    centred_text(ctx, "AIRPORT CONTROL", W / 2, cy + size * 0.68, size * 0.24, YELLOW, W * 0.6)


def menu_background(out):
    for suffix, k in KINDS:
        W, H = SCREENS[suffix]
        surf, ctx = ak.surface(W, H)
        g = cairo.LinearGradient(0, 0, 0, H)
        g.add_color_stop_rgb(0, *SKY_TOP)
        g.add_color_stop_rgb(0.55, *SKY_LOW)
        g.add_color_stop_rgb(0.8, *ak.mix(SKY_LOW, DUSK, 0.55))
        g.add_color_stop_rgb(1, *ak.mix(SKY_LOW, DUSK, 0.8))
        ctx.set_source(g)
        ctx.paint()
        # The airfield below, seen from the approach: a runway in perspective.
        horizon = H * 0.78
        ctx.set_source_rgb(*ak.shade(rgb("grass"), 0.55))
        ctx.rectangle(0, horizon, W, H - horizon)
        ctx.fill()
        ctx.set_source_rgb(*rgb("runway"))
        ctx.move_to(W * 0.47, horizon)
        ctx.line_to(W * 0.53, horizon)
        ctx.line_to(W * 0.8, H)
        ctx.line_to(W * 0.2, H)
        ctx.close_path()
        ctx.fill()
        ctx.set_source_rgba(*rgb("markings"), 0.85)
        steps = 7
        for i in range(steps):
            t0 = i / steps
            t1 = t0 + 0.5 / steps
            y0 = horizon + (H - horizon) * t0 ** 1.6
            y1 = horizon + (H - horizon) * t1 ** 1.6
            w0 = 1.2 * k + 3 * k * t0
            w1 = 1.2 * k + 3 * k * t1
            ctx.move_to(W / 2 - w0, y0)
            ctx.line_to(W / 2 + w0, y0)
            ctx.line_to(W / 2 + w1, y1)
            ctx.line_to(W / 2 - w1, y1)
            ctx.close_path()
            ctx.fill()
        for i in range(14):
            t = i / 13.0
            for side in (-1, 1):
                x = W / 2 + side * (W * 0.03 + W * 0.27 * t ** 1.2)
                y = horizon + (H - horizon) * t ** 1.6
                ak.glow(ctx, x, y, (1.5 + 3 * t) * k, rgb("light_warm"), 0.9)
        # Clouds drifting across the sky.
        for cx, cy, r in ((0.12, 0.3, 30), (0.86, 0.26, 38), (0.55, 0.62, 26), (0.25, 0.7, 20)):
            ctx.set_source_rgba(1, 1, 1, 0.13)
            for dx, dy, rr in ((0, 0, 1.0), (0.9, 0.2, 0.8), (-0.9, 0.25, 0.7), (0.3, -0.4, 0.75)):
                ctx.arc(W * cx + dx * r * k, H * cy + dy * r * k, rr * r * k, 0, 2 * math.pi)
                ctx.fill()
        title(ctx, W, H, k)
        ak.save_named(surf, out, "menu_bg" + suffix)


def level_titles(resources):
    with open(os.path.join(resources, "airports.plist"), "rb") as f:
        levels = plistlib.load(f)
    names = []
    for i in range(LEVELS):
        entry = levels[i] if i < len(levels) and isinstance(levels[i], dict) else {}
        names.append(str(entry.get("title", entry.get("bundle", "Level %d" % (i + 1)))))
    return names


def level_buttons(out):
    titles = level_titles(out)
    for i in range(LEVELS):
        picture = cairo.ImageSurface.create_from_png(os.path.join(out, "play%d-iPad.png" % (i + 1)))
        pw, ph = picture.get_width(), picture.get_height()
        for suffix, k in KINDS:
            w, h = LEVEL_BUTTON[suffix]
            for state, down in (("", False), ("-dn", True)):
                surf, ctx = ak.surface(w, h)
                button_base(ctx, w, h, k, YELLOW, down, radius=10)
                pad = 6 * k
                label_h = 18 * k
                iw, ih = w - 2 * pad, h - 2 * pad - label_h
                ctx.save()
                ak.rounded_rect(ctx, pad, pad, iw, ih, 6 * k)
                ctx.clip()
                scale = max(iw / pw, ih / ph)
                ctx.translate(pad + (iw - pw * scale) / 2, pad + (ih - ph * scale) / 2)
                ctx.scale(scale, scale)
                ctx.set_source_surface(picture, 0, 0)
                ctx.get_source().set_filter(cairo.FILTER_BEST)
                ctx.paint()
                if down:
                    ctx.set_source_rgba(0, 0, 0, 0.3)
                    ctx.paint()
                ctx.restore()
                # The level number in a corner badge.
                r = 11 * k
                ctx.arc(pad + r + 2 * k, pad + r + 2 * k, r, 0, 2 * math.pi)
                ctx.set_source_rgba(*YELLOW, 1.0)
                ctx.fill()
                centred_text(ctx, str(i + 1), pad + r + 2 * k, pad + r + 2 * k, 14 * k, INK, 2 * r)
                centred_text(ctx, titles[i], w / 2, h - pad - label_h / 2 + 1 * k, 13 * k, WHITE, w - 2 * pad,
                             shadow=True)
                ak.save_named(surf, out, "level%d%s%s" % (i + 1, state, suffix))


def loading(out):
    for suffix, k in KINDS:
        w, h = LOADING[suffix]
        surf, ctx = ak.surface(w, h)
        ak.rounded_rect(ctx, 1, 1, w - 2, h - 2, 10 * k)
        ctx.set_source_rgba(*PANEL, 0.9)
        ctx.fill_preserve()
        ctx.set_line_width(2 * k)
        ctx.set_source_rgba(*YELLOW, 0.9)
        ctx.stroke()
        plane(ctx, h / 2 + 4 * k, h / 2, h * 0.3, math.pi / 2, YELLOW)
        centred_text(ctx, "Loading...", w / 2 + h * 0.3, h / 2, h * 0.38, WHITE, w - h - 8 * k)
        ak.save_named(surf, out, "loading" + suffix)


def panel(ctx, w, h, k):
    ak.rounded_rect(ctx, 2 * k, 2 * k, w - 4 * k, h - 4 * k, 14 * k)
    g = cairo.LinearGradient(0, 0, 0, h)
    g.add_color_stop_rgba(0, 0.07, 0.15, 0.25, 0.96)
    g.add_color_stop_rgba(1, 0.03, 0.07, 0.12, 0.96)
    ctx.set_source(g)
    ctx.fill_preserve()
    ctx.set_line_width(2 * k)
    ctx.set_source_rgba(*YELLOW, 0.9)
    ctx.stroke()


def credits_panel(out):
    for suffix, k in KINDS:
        w, h = CREDITS_PANEL[suffix]
        surf, ctx = ak.surface(w, h)
        panel(ctx, w, h, k)
        s = h / 196.0
        y = 24 * s
        for line, size in CREDITS:
            if line:
                colour = YELLOW if size >= 1.2 else WHITE
                centred_text(ctx, line, w / 2, y, 13 * s * size, colour, w - 40 * s)
            y += 17 * s * max(size, 1.0) + 1 * s
        ak.save_named(surf, out, "credits_panel" + suffix)


def summary_panel(out):
    for suffix, k in KINDS:
        w, h = SUMMARY_PANEL[suffix]
        surf, ctx = ak.surface(w, h)
        panel(ctx, w, h, k)
        plane(ctx, w - 30 * k, 30 * k, 14 * k, 0.8, YELLOW, 0.8)
        ak.save_named(surf, out, "summary_panel" + suffix)


def back_buttons(out):
    """The message browser's and the maker's page's back button, 70 x 57."""
    w, h = 70, 57
    for name, down in (("back-up", False), ("back-dn", True)):
        surf, ctx = ak.surface(w, h)
        button_base(ctx, w, h, 1.0, YELLOW, down, radius=10)
        ctx.set_source_rgba(*WHITE, 1.0)
        cx, cy = w / 2 - 2, h / 2 - 7
        ctx.move_to(cx - 12, cy)
        ctx.line_to(cx + 2, cy - 10)
        ctx.line_to(cx + 2, cy - 4)
        ctx.line_to(cx + 14, cy - 4)
        ctx.line_to(cx + 14, cy + 4)
        ctx.line_to(cx + 2, cy + 4)
        ctx.line_to(cx + 2, cy + 10)
        ctx.close_path()
        ctx.fill()
        centred_text(ctx, "Back", w / 2, h - 15, 13, WHITE, w - 10)
        ak.save_named(surf, out, name)


def outputs():
    names = ["back-up.png", "back-dn.png"]
    for suffix, _ in KINDS:
        names.append("menu_bg%s.png" % suffix)
        names += ["%s%s.png" % (n, suffix) for n in ("sound_on", "sound_off", "loading", "credits_panel",
                                                      "summary_panel")]
        for stem, _, _ in LABELLED:
            names += ["%s%s%s.png" % (stem, state, suffix) for state in ("", "-dn")]
        for i in range(LEVELS):
            names += ["level%d%s%s.png" % (i + 1, state, suffix) for state in ("", "-dn")]
    return names


def make(out):
    menu_background(out)
    level_buttons(out)
    sound_buttons(out)
    labelled_buttons(out)
    loading(out)
    credits_panel(out)
    summary_panel(out)
    back_buttons(out)


if __name__ == "__main__":
    run(outputs(), make, "make_shell_art.py RESOURCES_DIR")
