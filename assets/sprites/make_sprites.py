#!/usr/bin/python3
"""Draws the sprites of the play scene and writes their definitions.

Usage: make_sprites.py OUTPUT_DIR

Writes into OUTPUT_DIR:
  objects.png    the aircraft sheet: day, night and shadow bodies with their
                 banking frames, the selection ring and the taxi-request icons
  clouds.png     cloud variants
  vehicles.png   cars, trucks and boats by day and by night
  crash.png      the crash animation
  Sprites.plist  sprite name -> definition (image, origin, size, frames, ...)

Images are drawn top-down with the nose of every vehicle pointing right
(+x), which is the heading 0 of the scene. Origins are texture pixels from the
top-left corner of the image.
"""
import math
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "common"))

import cairo  # noqa: E402
import numpy as np  # noqa: E402

import artkit as ak  # noqa: E402
from generator import run  # noqa: E402
from artkit import rgb, shade, night  # noqa: E402

# ---------------------------------------------------------------- layout ---
PLANE = 48          # day and shadow cells (square)
NIGHT_W = 72        # night cells are wider: the landing lights shine ahead
BANK_FRAMES = 5     # frame 0 is level; 1..4 bank further and further
BANK_STEP = 11.0    # degrees of bank per frame
ROW_DAY, ROW_SHADOW, ROW_NIGHT_L, ROW_NIGHT_R, ROW_MISC = 0, 48, 96, 144, 192
SELECTION = 64
TAXI_ICON = 24


def frame(x, y, w, h):
    return {"origin": ak.point_string(x, y), "size": ak.size_string(w, h)}


def with_image(image, d):
    d = dict(d)
    d["image"] = image
    return d


# -------------------------------------------------------------- aircraft ---
DAY = {
    "body": rgb("#F3F4F6"),
    "wing": rgb("#D6DBE1"),
    "wing_edge": rgb("#B9C0C9"),
    "engine": rgb("#8C96A2"),
    "livery": rgb("water"),
    "window": rgb("#2B3A4A"),
    "ink": rgb("ink"),
}


def _wing(ctx, side, c, bank):
    """One main wing; side -1 = port (top of the image), +1 = starboard."""
    k = math.cos(math.radians(bank))
    pts = [(5.5, 3.0), (-6.5, 21.0), (-10.5, 21.0), (-7.0, 3.0)]
    ctx.move_to(pts[0][0], side * pts[0][1])
    for x, y in pts[1:]:
        ctx.line_to(x, side * (3.0 + (y - 3.0) * k))
    ctx.close_path()


def _stab(ctx, side, bank):
    k = math.cos(math.radians(bank))
    pts = [(-13.0, 1.5), (-18.0, 9.5), (-20.5, 9.5), (-19.5, 1.5)]
    ctx.move_to(pts[0][0], side * pts[0][1])
    for x, y in pts[1:]:
        ctx.line_to(x, side * (1.5 + (y - 1.5) * k))
    ctx.close_path()


def _fuselage(ctx):
    ctx.move_to(21.5, 0.0)
    ctx.curve_to(21.5, -2.4, 19.0, -3.3, 15.0, -3.3)
    ctx.line_to(-12.0, -3.3)
    ctx.curve_to(-17.0, -3.0, -20.5, -1.8, -21.5, -0.9)
    ctx.line_to(-21.5, 0.9)
    ctx.curve_to(-20.5, 1.8, -17.0, 3.0, -12.0, 3.3)
    ctx.line_to(15.0, 3.3)
    ctx.curve_to(19.0, 3.3, 21.5, 2.4, 21.5, 0.0)
    ctx.close_path()


def _engine(ctx, side, bank):
    k = math.cos(math.radians(bank))
    y = side * (3.0 + 6.5 * k)
    ctx.save()
    ctx.translate(3.5, y)
    ctx.scale(4.2, 1.9)
    ctx.arc(0, 0, 1, 0, 2 * math.pi)
    ctx.restore()


def draw_plane(ctx, cx, cy, bank, mode):
    """One aircraft centred at (cx, cy), nose right.

    bank > 0 rolls to port (the upper wing goes down), bank < 0 to starboard.
    mode: "day", "night" or "shadow".
    """
    ctx.save()
    ctx.translate(cx, cy)
    lower = 1 if bank < 0 else -1          # the wing that goes down
    sb = abs(math.sin(math.radians(bank)))

    if mode == "shadow":
        ctx.push_group()
        ctx.set_source_rgb(0, 0, 0)
        for side in (-1, 1):
            _engine(ctx, side, bank)
            ctx.fill()
            _wing(ctx, side, None, bank)
            ctx.fill()
            _stab(ctx, side, bank)
            ctx.fill()
        _fuselage(ctx)
        ctx.fill()
        ctx.pop_group_to_source()
        ctx.paint_with_alpha(0.36)
        ctx.restore()
        return

    col = dict(DAY)
    if mode == "night":
        col = {k: night(v, 0.0) for k, v in DAY.items()}
        col["window"] = rgb("light_warm")
        _landing_lights(ctx)

    ink = col["ink"]
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.set_line_width(0.9)
    # engines under the wings, then wings, stabilisers, fuselage, fin
    for side in (-1, 1):
        _engine(ctx, side, bank)
        ctx.set_source_rgb(*col["engine"])
        ctx.fill_preserve()
        ctx.set_source_rgba(*ink, 0.8)
        ctx.stroke()
    for side in (-1, 1):
        f = 1.0 - 0.38 * sb if side == lower else 1.0 + 0.25 * sb
        _wing(ctx, side, None, bank)
        ctx.set_source_rgb(*shade(col["wing"], f))
        ctx.fill_preserve()
        ctx.set_source_rgba(*ink, 0.85)
        ctx.stroke()
        _stab(ctx, side, bank)
        ctx.set_source_rgb(*shade(col["wing"], f))
        ctx.fill_preserve()
        ctx.set_source_rgba(*ink, 0.85)
        ctx.stroke()
    _fuselage(ctx)
    g = cairo.LinearGradient(0, -3.3, 0, 3.3)
    top = shade(col["body"], 1.0 + 0.15 * (bank > 0) * sb)
    g.add_color_stop_rgb(0.0, *shade(col["body"], 0.93))
    g.add_color_stop_rgb(0.45, *top)
    g.add_color_stop_rgb(1.0, *shade(col["body"], 0.84))
    ctx.set_source(g)
    ctx.fill_preserve()
    ctx.set_source_rgba(*ink, 0.9)
    ctx.stroke()
    # cheat line along the fuselage and the fin seen from above (it leans
    # towards the lowered wing as the aircraft banks)
    ctx.set_source_rgb(*col["livery"])
    ctx.rectangle(-11.0, -0.6, 26.0, 1.2)
    ctx.fill()
    fin = 5.5 * math.sin(math.radians(bank)) * -1.0
    ctx.move_to(-20.8, 0.0)
    ctx.line_to(-20.8 + 0.8, fin)
    ctx.line_to(-13.0, fin * 0.5)
    ctx.line_to(-12.0, 0.0)
    ctx.close_path()
    ctx.set_line_width(2.2)
    ctx.stroke_preserve()
    ctx.fill()
    # cockpit windows
    ctx.set_source_rgb(*col["window"])
    ctx.move_to(19.2, -1.9)
    ctx.curve_to(20.2, -0.8, 20.2, 0.8, 19.2, 1.9)
    ctx.line_to(18.0, 1.6)
    ctx.curve_to(18.7, 0.6, 18.7, -0.6, 18.0, -1.6)
    ctx.close_path()
    ctx.fill()

    if mode == "night":
        k = math.cos(math.radians(bank))
        tip = 3.0 + 18.0 * k
        ak.glow(ctx, -8.5, -tip, 4.5, "light_red")        # port
        ak.glow(ctx, -8.5, tip, 4.5, "light_green")       # starboard
        ak.glow(ctx, -21.5, 0.0, 3.5, "light_warm")       # tail
        ak.glow(ctx, -2.0, 0.0, 2.6, "light_red", 0.9)    # beacon
    ctx.restore()


def _landing_lights(ctx):
    """Two warm beams from the wing roots reaching ahead of the nose."""
    w = rgb("light_warm")
    for side in (-1, 1):
        g = cairo.LinearGradient(6.0, 0, 46.0, 0)
        g.add_color_stop_rgba(0.0, *w, 0.55)
        g.add_color_stop_rgba(0.55, *w, 0.22)
        g.add_color_stop_rgba(1.0, *w, 0.0)
        ctx.set_source(g)
        ctx.move_to(6.0, side * 3.5)
        ctx.line_to(46.0, side * 3.0 - 7.0)
        ctx.curve_to(47.5, side * 3.0 - 2.0, 47.5, side * 3.0 + 2.0, 46.0, side * 3.0 + 7.0)
        ctx.close_path()
        ctx.fill()


def draw_selection(ctx, cx, cy):
    r = SELECTION / 2 - 5
    ctx.set_line_width(5.0)
    ctx.set_source_rgba(*rgb("panel"), 0.55)
    ctx.arc(cx, cy, r, 0, 2 * math.pi)
    ctx.stroke()
    ctx.set_line_width(2.6)
    ctx.set_source_rgb(*rgb("yellow"))
    ctx.arc(cx, cy, r, 0, 2 * math.pi)
    ctx.stroke()
    for i in range(4):
        a = i * math.pi / 2 + math.pi / 4
        ctx.save()
        ctx.translate(cx + math.cos(a) * r, cy + math.sin(a) * r)
        ctx.rotate(a)
        ctx.move_to(3.5, 0)
        ctx.line_to(-4.0, -3.6)
        ctx.line_to(-4.0, 3.6)
        ctx.close_path()
        ctx.set_source_rgb(*rgb("yellow"))
        ctx.fill_preserve()
        ctx.set_line_width(1.0)
        ctx.set_source_rgba(*rgb("panel"), 0.7)
        ctx.stroke()
        ctx.restore()


def draw_taxi_icon(ctx, x, y, urgent):
    c = x + TAXI_ICON / 2
    m = y + TAXI_ICON / 2
    r = TAXI_ICON / 2 - 1.5
    ctx.arc(c, m, r, 0, 2 * math.pi)
    ctx.set_source_rgb(*rgb("light_red" if urgent else "yellow"))
    ctx.fill_preserve()
    ctx.set_line_width(1.6)
    ctx.set_source_rgb(*rgb("panel"))
    ctx.stroke()
    ink = rgb("white") if urgent else rgb("panel")
    ctx.set_source_rgb(*ink)
    ctx.set_line_width(2.2)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    for dx in (-3.2, 1.8):
        ctx.move_to(c + dx - 1.5, m - 4.5)
        ctx.line_to(c + dx + 2.5, m)
        ctx.line_to(c + dx - 1.5, m + 4.5)
        ctx.stroke()


def make_objects(out):
    surf, ctx = ak.surface(512, 512)
    defs = {}
    img = "objects.png"
    left, left_n, right_n, shadow = [], [], [], []
    for i in range(BANK_FRAMES):
        bank = i * BANK_STEP
        x = i * PLANE
        draw_plane(ctx, x + PLANE / 2, ROW_DAY + PLANE / 2, bank, "day")
        draw_plane(ctx, x + PLANE / 2, ROW_SHADOW + PLANE / 2, bank, "shadow")
        left.append(frame(x, ROW_DAY, PLANE, PLANE))
        shadow.append(frame(x, ROW_SHADOW, PLANE, PLANE))
        xn = i * NIGHT_W
        draw_plane(ctx, xn + PLANE / 2, ROW_NIGHT_L + PLANE / 2, bank, "night")
        left_n.append(frame(xn, ROW_NIGHT_L, NIGHT_W, PLANE))
        if i == 0:
            right_n.append(frame(0, ROW_NIGHT_L, NIGHT_W, PLANE))
        else:
            xr = (i - 1) * NIGHT_W
            draw_plane(ctx, xr + PLANE / 2, ROW_NIGHT_R + PLANE / 2, -bank, "night")
            right_n.append(frame(xr, ROW_NIGHT_R, NIGHT_W, PLANE))
    draw_selection(ctx, SELECTION / 2, ROW_MISC + SELECTION / 2)
    tx = SELECTION + 8
    draw_taxi_icon(ctx, tx, ROW_MISC, False)
    draw_taxi_icon(ctx, tx + TAXI_ICON + 4, ROW_MISC, True)
    ak.save_png(surf, os.path.join(out, img))

    defs["plane sprite sheet"] = {"image": img, "capacity": 4}
    defs["plane level"] = with_image(img, left[0])
    defs["plane level night"] = with_image(img, left_n[0])
    defs["shadow level"] = with_image(img, shadow[0])
    defs["plane selection"] = with_image(img, frame(0, ROW_MISC, SELECTION, SELECTION))
    # The day and shadow sprites are mirrored vertically by the aircraft node
    # for a starboard bank, so the right-hand sets reuse the port drawings.
    # The night sprite is never mirrored: its right-hand set is drawn apart.
    defs["plane left"] = {"image": img, "frames": left}
    defs["plane right"] = {"image": img, "frames": [dict(f) for f in left]}
    defs["shadow left"] = {"image": img, "frames": shadow}
    defs["shadow right"] = {"image": img, "frames": [dict(f) for f in shadow]}
    defs["plane left night"] = {"image": img, "frames": left_n}
    defs["plane right night"] = {"image": img, "frames": right_n}
    defs["requesting taxi"] = with_image(img, frame(tx, ROW_MISC, TAXI_ICON, TAXI_ICON))
    defs["requesting taxi red"] = with_image(
        img, frame(tx + TAXI_ICON + 4, ROW_MISC, TAXI_ICON, TAXI_ICON))
    return defs


# ---------------------------------------------------------------- clouds ---
CLOUDS = [  # x, y, w, h, seed
    (0, 0, 224, 144, 11),
    (224, 0, 192, 128, 23),
    (0, 144, 176, 120, 37),
    (176, 144, 128, 96, 41),   # the small one, used when the sky is crowded
    (304, 144, 208, 120, 59),
]


def _smoothstep(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3 - 2 * t)


def cloud_rgba(w, h, seed):
    rnd = random.Random(seed)
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float64)
    sx, sy = 16.0, 24.0              # the cloud's shadow falls down and right
    cw, ch = w - sx - 16, h - sy - 16
    cx0, cy0 = 10 + cw / 2, 10 + ch / 2

    def density(ox, oy):
        d = np.zeros((h, w))
        for b in blobs:
            bx, by, r, a = b
            d += a * np.exp(-(((xx - bx - ox) ** 2 + (yy - by - oy) ** 2) / (2 * r * r)))
        return d

    blobs = []
    n = 9 + int(w * h / 4000)
    for i in range(n):
        ang = rnd.uniform(0, 2 * math.pi)
        rad = math.sqrt(rnd.uniform(0, 1))
        bx = cx0 + math.cos(ang) * rad * (cw / 2 - 12)
        by = cy0 + math.sin(ang) * rad * (ch / 2 - 12)
        r = rnd.uniform(0.09, 0.16) * min(cw, ch) * (1.3 - 0.5 * rad)
        blobs.append((bx, by, r, rnd.uniform(0.7, 1.0)))
    d = density(0, 0)
    body = _smoothstep(0.35, 1.25, d)
    dl = density(3.0, 3.0)
    dark = np.clip((dl - d) * 0.9, 0.0, 1.0)           # lit from the upper left
    sh = _smoothstep(0.35, 1.25, density(sx, sy)) * 0.2
    a_body = body * 0.62
    c_body = np.stack([1.0 - 0.16 * dark, 1.0 - 0.13 * dark, 1.0 - 0.07 * dark], -1)
    c_sh = np.array(rgb("night_tint"))
    a = a_body + sh * (1 - a_body)
    col = (c_body * a_body[..., None] + c_sh * (sh * (1 - a_body))[..., None]) / np.maximum(a, 1e-6)[..., None]
    return np.concatenate([col, a[..., None]], -1)


def make_clouds(out):
    canvas = np.zeros((512, 512, 4))
    frames = []
    for x, y, w, h, seed in CLOUDS:
        canvas[y:y + h, x:x + w] = cloud_rgba(w, h, seed)
        frames.append(frame(x, y, w, h))
    ak.save_png(ak.from_rgba_array(canvas), os.path.join(out, "clouds.png"))
    return {"clouds": {"image": "clouds.png", "frames": frames}}


# -------------------------------------------------------------- vehicles ---
CAR_W, CAR_H, CAR_CELL = 28, 12, (28, 12)
CAR_COLOURS = ["#C8423A", "#3F6FB5", "#EDEDED", "#E8C547", "#4F8F4A", "#7C8087"]
TRUCK_CELL = (40, 14)
TRUCK_LOADS = ["#EDEDED", "#D9822B", "#3F6FB5", "#9AA0A6"]
TRUCK_CABS = ["#C8423A", "#EDEDED", "#E8C547", "#3F6FB5"]
BOAT_CELL = (40, 18)
BOAT_FRAMES = 4


def _headlights(ctx, x, y, half, reach):
    w = rgb("light_warm")
    for s in (-1, 1):
        g = cairo.LinearGradient(x, 0, x + reach, 0)
        g.add_color_stop_rgba(0.0, *w, 0.6)
        g.add_color_stop_rgba(1.0, *w, 0.0)
        ctx.set_source(g)
        ctx.move_to(x, y + s * half)
        ctx.line_to(x + reach, y + s * half - 3.0)
        ctx.line_to(x + reach, y + s * half + 3.0)
        ctx.close_path()
        ctx.fill()


def draw_car(ctx, cx, cy, colour, lit):
    body = rgb(colour)
    if lit:
        _headlights(ctx, cx + 6.0, cy, 1.8, 7.5)
        body = night(body, 0.15)
    ctx.set_line_width(0.7)
    ak.rounded_rect(ctx, cx - 6.0, cy - 3.0, 12.0, 6.0, 1.6)
    ctx.set_source_rgb(*body)
    ctx.fill_preserve()
    ctx.set_source_rgba(*rgb("ink"), 0.9)
    ctx.stroke()
    glass = rgb("light_warm") if lit else rgb("#2B3A4A")
    ctx.set_source_rgba(*glass, 0.35 if lit else 0.95)
    ctx.rectangle(cx + 1.2, cy - 2.2, 1.8, 4.4)       # windscreen
    ctx.fill()
    ctx.set_source_rgba(*rgb("#2B3A4A"), 0.95)
    ctx.rectangle(cx - 4.2, cy - 2.2, 1.2, 4.4)       # rear window
    ctx.fill()
    ctx.set_source_rgb(*shade(body, 1.12))
    ctx.rectangle(cx - 3.0, cy - 2.2, 4.2, 4.4)        # roof
    ctx.fill()
    if lit:
        for s in (-1, 1):
            ak.glow(ctx, cx + 5.8, cy + s * 1.8, 1.6, "light_warm")
            ak.glow(ctx, cx - 6.0, cy + s * 1.9, 1.5, "light_red", 0.9)


def draw_truck(ctx, cx, cy, cab, load, lit):
    cab_c, load_c = rgb(cab), rgb(load)
    if lit:
        _headlights(ctx, cx + 11.0, cy, 2.5, 8.0)
        cab_c, load_c = night(cab_c, 0.15), night(load_c, 0.15)
    ctx.set_line_width(0.7)
    ak.rounded_rect(ctx, cx - 11.0, cy - 4.0, 15.5, 8.0, 1.0)   # cargo box
    ctx.set_source_rgb(*load_c)
    ctx.fill_preserve()
    ctx.set_source_rgba(*rgb("ink"), 0.9)
    ctx.stroke()
    ctx.set_source_rgba(*rgb("ink"), 0.25)
    for i in range(1, 4):
        ctx.rectangle(cx - 11.0 + i * 3.9, cy - 3.6, 0.5, 7.2)
        ctx.fill()
    ak.rounded_rect(ctx, cx + 5.5, cy - 3.6, 5.8, 7.2, 1.4)     # cab
    ctx.set_source_rgb(*cab_c)
    ctx.fill_preserve()
    ctx.set_source_rgba(*rgb("ink"), 0.9)
    ctx.stroke()
    glass = rgb("light_warm") if lit else rgb("#2B3A4A")
    ctx.set_source_rgba(*glass, 0.4 if lit else 0.95)
    ctx.rectangle(cx + 9.0, cy - 2.8, 1.4, 5.6)
    ctx.fill()
    if lit:
        for s in (-1, 1):
            ak.glow(ctx, cx + 11.0, cy + s * 2.5, 1.8, "light_warm")
            ak.glow(ctx, cx - 11.0, cy + s * 3.0, 1.6, "light_red", 0.9)


def draw_boat(ctx, cx, cy, phase, lit):
    # wake: foam streaks trailing behind the stern, moving with the phase
    foam = (0.92, 0.96, 1.0)
    fa = 0.45 if lit else 0.8
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    for s in (-1, 1):
        for k in range(4):
            t = (k + phase / BOAT_FRAMES) / 4.0
            x0 = cx - 8.0 - t * 11.0
            spread = 2.8 + t * 5.0
            ctx.set_line_width(1.3 - 0.6 * t)
            ctx.set_source_rgba(*foam, fa * (1.0 - t))
            ctx.move_to(x0 + 1.6, cy + s * (spread - 0.8))
            ctx.line_to(x0 - 1.6, cy + s * (spread + 0.8))
            ctx.stroke()
    ctx.set_source_rgba(*foam, fa * 0.7)
    ctx.set_line_width(1.4)
    ctx.move_to(cx - 8.5, cy)
    ctx.line_to(cx - 12.0 - phase * 0.8, cy)
    ctx.stroke()
    hull, deck, cabin = rgb("#EDEDED"), rgb("#C9B48A"), rgb("#F7F7F7")
    if lit:
        hull, deck, cabin = night(hull, 0.2), night(deck, 0.2), night(cabin, 0.2)
    ctx.set_line_width(0.7)
    ctx.move_to(cx + 9.0, cy)
    ctx.curve_to(cx + 5.0, cy - 4.0, cx + 1.0, cy - 4.0, cx - 8.5, cy - 3.8)
    ctx.line_to(cx - 8.5, cy + 3.8)
    ctx.curve_to(cx + 1.0, cy + 4.0, cx + 5.0, cy + 4.0, cx + 9.0, cy)
    ctx.close_path()
    ctx.set_source_rgb(*hull)
    ctx.fill_preserve()
    ctx.set_source_rgba(*rgb("ink"), 0.9)
    ctx.stroke()
    ak.rounded_rect(ctx, cx - 7.0, cy - 2.6, 9.0, 5.2, 1.0)
    ctx.set_source_rgb(*deck)
    ctx.fill()
    ak.rounded_rect(ctx, cx - 3.0, cy - 2.0, 4.5, 4.0, 0.8)
    ctx.set_source_rgb(*cabin)
    ctx.fill_preserve()
    ctx.set_source_rgba(*rgb("ink"), 0.7)
    ctx.stroke()
    if lit:
        ak.glow(ctx, cx + 4.0, cy - 3.2, 2.2, "light_red")
        ak.glow(ctx, cx + 4.0, cy + 3.2, 2.2, "light_green")
        ak.glow(ctx, cx - 8.5, cy, 2.0, "light_warm")
        ak.glow(ctx, cx - 1.0, cy, 1.6, "light_warm", 0.8)


def make_vehicles(out):
    surf, ctx = ak.surface(256, 128)
    img = "vehicles.png"
    defs = {}
    rows = {"cars": 0, "cars night": 14, "trucks": 28, "trucks night": 44,
            "boats": 60, "boats night": 80}
    for name, y in rows.items():
        lit = name.endswith("night")
        frames = []
        if name.startswith("cars"):
            w, h = CAR_CELL
            for i, c in enumerate(CAR_COLOURS):
                draw_car(ctx, i * w + w / 2, y + h / 2, c, lit)
                frames.append(frame(i * w, y, w, h))
        elif name.startswith("trucks"):
            w, h = TRUCK_CELL
            for i, (cab, load) in enumerate(zip(TRUCK_CABS, TRUCK_LOADS)):
                draw_truck(ctx, i * w + w / 2, y + h / 2, cab, load, lit)
                frames.append(frame(i * w, y, w, h))
        else:
            w, h = BOAT_CELL
            for i in range(BOAT_FRAMES):
                draw_boat(ctx, i * w + w / 2, y + h / 2, i, lit)
                frames.append(frame(i * w, y, w, h))
        defs[name] = {"image": img, "frames": frames}
    ak.save_png(surf, os.path.join(out, img))
    return defs


# ----------------------------------------------------------------- crash ---
CRASH = 96
CRASH_FRAMES = 16


def _ease_out(t):
    return 1 - (1 - t) ** 3


def draw_crash(ctx, cx, cy, f, rnd_parts):
    p = f / (CRASH_FRAMES - 1)
    # scorch on the ground
    if f >= 2:
        a = 0.42 * min(1.0, (f - 1) / 3.0) * (1.0 - 0.35 * p)
        g = cairo.RadialGradient(cx, cy, 0, cx, cy, 26)
        g.add_color_stop_rgba(0, 0.08, 0.07, 0.06, a)
        g.add_color_stop_rgba(1, 0.08, 0.07, 0.06, 0)
        ctx.set_source(g)
        ctx.arc(cx, cy, 26, 0, 2 * math.pi)
        ctx.fill()
    # smoke: grows, darkens, then thins out to nothing
    if f >= 3:
        q = (f - 3) / (CRASH_FRAMES - 4)
        sa = math.sin(math.pi * min(1.0, q * 0.9 + 0.1)) * 0.75 * (1 - q) ** 0.6
        for ang, dist, rad, tone in rnd_parts["smoke"]:
            d = dist * (0.4 + 0.9 * q)
            r = rad * (0.6 + 0.8 * q)
            x = cx + math.cos(ang) * d + 6 * q
            y = cy + math.sin(ang) * d - 8 * q
            g = cairo.RadialGradient(x, y, 0, x, y, r)
            g.add_color_stop_rgba(0, tone, tone, tone * 1.05, sa)
            g.add_color_stop_rgba(1, tone, tone, tone * 1.05, 0)
            ctx.set_source(g)
            ctx.arc(x, y, r, 0, 2 * math.pi)
            ctx.fill()
    # fireball
    if f <= 10:
        q = f / 10.0
        r0 = 10 + 36 * _ease_out(min(1.0, f / 5.0))
        heat = 1.0 - q
        for ang, dist, rad in rnd_parts["fire"]:
            x = cx + math.cos(ang) * dist * r0 / 30
            y = cy + math.sin(ang) * dist * r0 / 30
            r = rad * r0 / 30 * (1.0 - 0.35 * q)
            g = cairo.RadialGradient(x, y, 0, x, y, r)
            g.add_color_stop_rgba(0.0, 1.0, 0.97, 0.75, 0.95 * heat)
            g.add_color_stop_rgba(0.35, 1.0, 0.72, 0.2, 0.9 * heat)
            g.add_color_stop_rgba(0.75, 0.9, 0.3, 0.1, 0.6 * heat)
            g.add_color_stop_rgba(1.0, 0.6, 0.15, 0.05, 0.0)
            ctx.set_source(g)
            ctx.arc(x, y, r, 0, 2 * math.pi)
            ctx.fill()
    # flying debris and embers
    if 1 <= f <= 11:
        q = (f - 1) / 10.0
        for ang, speed in rnd_parts["embers"]:
            d = 6 + speed * 40 * _ease_out(q)
            x, y = cx + math.cos(ang) * d, cy + math.sin(ang) * d
            ctx.set_source_rgba(1.0, 0.75 - 0.4 * q, 0.2, 1.0 - q)
            ctx.arc(x, y, 1.6 - 0.8 * q, 0, 2 * math.pi)
            ctx.fill()


def make_crash(out):
    surf, ctx = ak.surface(512, 512)
    rnd = random.Random(1234)
    parts = {
        "smoke": [(rnd.uniform(0, 2 * math.pi), rnd.uniform(2, 20), rnd.uniform(14, 24),
                   rnd.uniform(0.18, 0.38)) for _ in range(12)],
        "fire": [(rnd.uniform(0, 2 * math.pi), rnd.uniform(0, 14), rnd.uniform(12, 20))
                 for _ in range(9)],
        "embers": [(rnd.uniform(0, 2 * math.pi), rnd.uniform(0.5, 1.0)) for _ in range(14)],
    }
    frames = []
    for f in range(CRASH_FRAMES):
        x, y = (f % 4) * CRASH, (f // 4) * CRASH
        ctx.save()
        ctx.rectangle(x, y, CRASH, CRASH)
        ctx.clip()
        draw_crash(ctx, x + CRASH / 2, y + CRASH / 2, f, parts)
        ctx.restore()
        frames.append(frame(x, y, CRASH, CRASH))
    ak.save_png(surf, os.path.join(out, "crash.png"))
    d = with_image("crash.png", frames[0])
    d["frames"] = frames
    return {"crash": d}


OUTPUTS = ["Sprites.plist", "objects.png", "clouds.png", "vehicles.png", "crash.png"]


def make(out):
    defs = {}
    defs.update(make_objects(out))
    defs.update(make_clouds(out))
    defs.update(make_vehicles(out))
    defs.update(make_crash(out))
    ak.write_plist(defs, os.path.join(out, "Sprites.plist"))


if __name__ == "__main__":
    run(OUTPUTS, make, "make_sprites.py OUTPUT_DIR")
