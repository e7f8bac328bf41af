"""Shared look and helpers of Velmora's generated art.

Every generator under assets/ imports this module (it puts assets/common on
sys.path itself; the level generator's renderer through generate.py), so the
sprites, the HUD, the fonts and the airports share one palette and one way of
writing files. Everything here is deterministic: no
clocks, no unseeded randomness, no environment lookups.
"""
import math
import os
import plistlib

import cairo

# The palette of the whole game, as hex strings.
PALETTE = {
    "grass": "#7BA05B",
    "water": "#3F7FB5",
    "runway": "#4A4D52",
    "markings": "#F2F2F2",
    "yellow": "#E8C547",
    "concrete": "#A8A9A4",
    # night: the scene darkened by about 25 % and tinted towards this blue
    "night_tint": "#0B1426",
    # lights
    "light_warm": "#FFE9A8",
    "light_blue": "#3D7DFF",
    "light_green": "#58E07A",
    "light_red": "#FF4A3D",
    # HUD panels: this colour at about 80 % alpha, white text
    "panel": "#101820",
    "white": "#FFFFFF",
    # outlines of small objects (aircraft, vehicles, icons)
    "ink": "#22272E",
    # the airports' ground (levels)
    "grass_stripe": "#6F9552",
    "sand": "#D9C38B",
    "taxiway": "#5A5E63",
    "roof": "#C9CED6",
    "road": "#3C3E41",
    "window_light": "#FFD27A",
}
PANEL_ALPHA = 0.8
NIGHT_DARKEN = 0.25


def rgb(name_or_hex):
    """(r, g, b) floats in 0..1 of a palette name or a "#RRGGBB" string."""
    h = PALETTE.get(name_or_hex, name_or_hex).lstrip("#")
    return tuple(int(h[i:i + 2], 16) / 255.0 for i in (0, 2, 4))


def mix(a, b, t):
    """Linear blend of two colours (names, hex strings or tuples)."""
    a = rgb(a) if isinstance(a, str) else a
    b = rgb(b) if isinstance(b, str) else b
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def shade(c, f):
    """A colour multiplied by f (f < 1 darkens, f > 1 lightens towards white)."""
    c = rgb(c) if isinstance(c, str) else c
    if f <= 1.0:
        return tuple(x * f for x in c)
    return mix(c, (1.0, 1.0, 1.0), min(1.0, f - 1.0))


def night(c, extra=0.0):
    """The night version of a day colour: darkened and tinted blue."""
    c = rgb(c) if isinstance(c, str) else c
    t = rgb("night_tint")
    k = NIGHT_DARKEN + extra
    return tuple(x * (1.0 - k) * 0.78 + y * k * 1.6 for x, y in zip(c, t))


def surface(w, h):
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, int(w), int(h))
    ctx = cairo.Context(s)
    ctx.set_antialias(cairo.ANTIALIAS_BEST)
    return s, ctx


def save_png(surf, path):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    surf.flush()
    surf.write_to_png(path)


def save_named(surf, out, name):
    """Writes `surf` as OUT/NAME.png."""
    save_png(surf, os.path.join(out, name + ".png"))


def fitted_text(ctx, s, x, y, size, colour, alpha=1.0, font="Liberation Sans"):
    """Bold text centred on (x, y), shrunk in half-point steps (down to 6)
    until its advance fits within 2x - 8, the width of a box of which x is
    the middle."""
    ctx.select_font_face(font, cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
    while size > 6:
        ctx.set_font_size(size)
        if ctx.text_extents(s).x_advance <= 2 * x - 8:
            break
        size -= 0.5
    ext = ctx.text_extents(s)
    fe = ctx.font_extents()
    ctx.move_to(round(x - ext.width / 2 - ext.x_bearing), round(y + (fe[0] - fe[1]) / 2))
    ctx.set_source_rgba(*colour, alpha)
    ctx.show_text(s)


def rounded_rect(ctx, x, y, w, h, r, corners=(True, True, True, True)):
    """Path of a rectangle with rounded corners (tl, tr, br, bl)."""
    tl, tr, br, bl = corners
    ctx.new_sub_path()
    if tr:
        ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    else:
        ctx.move_to(x + w, y)
    if br:
        ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    else:
        ctx.line_to(x + w, y + h)
    if bl:
        ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    else:
        ctx.line_to(x, y + h)
    if tl:
        ctx.arc(x + r, y + r, r, math.pi, 1.5 * math.pi)
    else:
        ctx.line_to(x, y)
    ctx.close_path()


def glow(ctx, x, y, r, colour, alpha=1.0):
    """A soft round light: full colour at the centre fading out at radius r."""
    c = rgb(colour) if isinstance(colour, str) else colour
    g = cairo.RadialGradient(x, y, 0, x, y, r)
    g.add_color_stop_rgba(0.0, 1.0, 1.0, 1.0, alpha)
    g.add_color_stop_rgba(0.25, c[0], c[1], c[2], alpha * 0.9)
    g.add_color_stop_rgba(1.0, c[0], c[1], c[2], 0.0)
    ctx.set_source(g)
    ctx.arc(x, y, r, 0, 2 * math.pi)
    ctx.fill()


def from_rgba_array(arr):
    """A cairo surface from a float array (h, w, 4) of straight RGBA in 0..1."""
    import numpy as np
    h, w, _ = arr.shape
    a = np.clip(arr[..., 3], 0.0, 1.0)
    rgbp = np.clip(arr[..., :3], 0.0, 1.0) * a[..., None]
    out = np.empty((h, w, 4), dtype=np.uint8)
    # cairo ARGB32 is native-endian premultiplied: B, G, R, A on little endian
    out[..., 0] = np.rint(rgbp[..., 2] * 255)
    out[..., 1] = np.rint(rgbp[..., 1] * 255)
    out[..., 2] = np.rint(rgbp[..., 0] * 255)
    out[..., 3] = np.rint(a * 255)
    stride = cairo.ImageSurface.format_stride_for_width(cairo.FORMAT_ARGB32, w)
    buf = bytearray(stride * h)
    mv = np.frombuffer(buf, dtype=np.uint8).reshape(h, stride)
    mv[:, :w * 4] = out.reshape(h, w * 4)
    return cairo.ImageSurface.create_for_data(buf, cairo.FORMAT_ARGB32, w, h, stride)


def point_string(x, y):
    """A point in the "{x, y}" string form of property lists."""
    return "{%s, %s}" % (_num(x), _num(y))


def size_string(w, h):
    return "{%s, %s}" % (_num(w), _num(h))


def _num(v):
    return str(int(v)) if float(v).is_integer() else repr(float(v))


def write_plist(obj, path):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "wb") as f:
        plistlib.dump(obj, f, fmt=plistlib.FMT_XML, sort_keys=True)
