#!/usr/bin/python3
"""Draws the art of the ad network's house ads, served by the local ad
server and used by hand-made ads: the app tile of a text banner, a 320 x 48
picture banner, the action icons and browser buttons, and the pictures a
flex ad's markup names.

Usage: make_ads_art.py OUTPUT_DIR (or --list)

Everything goes under "ads/" in the output folder:
  ads/tile.png                 38 x 38, the app tile of a text banner
  ads/banner.png               320 x 48, a picture banner
  ads/<action>.png             16 x 16, one per click action (and "close")
  ads/<browser button>.png     16 x 16, the in-app browser's buttons
  ads/flex_background.png      320 x 48, a flex ad's backdrop
  ads/flex_logo.png            40 x 40, a flex ad's logo
  ads/flex_page<n>.png         100 x 40, three pictures for a paging view
  ads/video_splash.png         240 x 120, the picture before a video ad plays
  ads/video_skip_up.png        50 x 30, the skip/done button (and "_down",
                               pressed)
  ads/video_replay_up.png      120 x 40, the replay button at a video's end
                               (and "_down"), its arrow left of the title
  ads/video_button_<kind>.png  32 x 32, overlay button icons: "web", "call",
                               "store"
  ads/video_highlight.png      64 x 50, an overlay button's pressed glow
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "common"))

from generator import run  # noqa: E402

FONT = "Liberation Sans"
ACTIONS = ("url", "screen", "canvas", "call", "contact", "app", "itunes",
           "map", "video", "movie", "audio", "close")
BROWSER = ("back", "back_disable", "forward", "forward_disable")
PAGES = 3
VIDEO_BUTTONS = ("web", "call", "store")
ICON = 16
TILE = 38  # with its frame it fits a 48-point banner

NAVY = (0.10, 0.18, 0.36)
SKY = (0.30, 0.62, 0.92)
AMBER = (1.0, 0.72, 0.16)
WHITE = (1.0, 1.0, 1.0)
GREY = (0.55, 0.57, 0.60)
PAGE_COLOURS = ((0.85, 0.30, 0.25), (0.25, 0.65, 0.35), (0.30, 0.45, 0.85))


def surface(w, h):
    import cairo
    surf = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    return surf, cairo.Context(surf)


def save(surf, out, name):
    path = os.path.join(out, "ads", name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    surf.write_to_png(path)


def rounded(ctx, x, y, w, h, r):
    ctx.new_sub_path()
    ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    ctx.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    ctx.close_path()


def vertical(ctx, h, top, bottom):
    import cairo
    g = cairo.LinearGradient(0, 0, 0, h)
    g.add_color_stop_rgb(0, *top)
    g.add_color_stop_rgb(1, *bottom)
    return g


def plane(ctx, cx, cy, s, colour):
    """A small airliner seen from above, nose up, span s."""
    ctx.save()
    ctx.translate(cx, cy)
    ctx.scale(s / 20.0, s / 20.0)
    ctx.set_source_rgb(*colour)
    ctx.move_to(0, -10)
    ctx.curve_to(1.5, -9, 1.5, -6, 1.5, -3)
    ctx.line_to(10, 2)
    ctx.line_to(10, 4)
    ctx.line_to(1.5, 1.5)
    ctx.line_to(1.2, 7)
    ctx.line_to(4, 9)
    ctx.line_to(4, 10)
    ctx.line_to(0, 9)
    ctx.line_to(-4, 10)
    ctx.line_to(-4, 9)
    ctx.line_to(-1.2, 7)
    ctx.line_to(-1.5, 1.5)
    ctx.line_to(-10, 4)
    ctx.line_to(-10, 2)
    ctx.line_to(-1.5, -3)
    ctx.curve_to(-1.5, -6, -1.5, -9, 0, -10)
    ctx.close_path()
    ctx.fill()
    ctx.restore()


def text(ctx, s, x, y, size, colour, bold=True):
    import cairo
    ctx.select_font_face(FONT, cairo.FONT_SLANT_NORMAL,
                         cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    ctx.set_font_size(size)
    ctx.set_source_rgb(*colour)
    ctx.move_to(x, y)
    ctx.show_text(s)


def tile(out):
    surf, ctx = surface(TILE, TILE)
    rounded(ctx, 0, 0, TILE, TILE, 6)
    ctx.set_source(vertical(ctx, TILE, SKY, NAVY))
    ctx.fill()
    plane(ctx, TILE / 2.0, TILE / 2.0, TILE * 0.7, WHITE)
    save(surf, out, "tile.png")


def banner(out):
    surf, ctx = surface(320, 48)
    ctx.set_source(vertical(ctx, 48, SKY, NAVY))
    ctx.paint()
    ctx.set_source_rgba(1, 1, 1, 0.18)
    ctx.rectangle(0, 0, 320, 21)
    ctx.fill()
    plane(ctx, 26, 24, 34, AMBER)
    text(ctx, "Velmora Tower", 52, 22, 16, WHITE)
    text(ctx, "Land them all. Free this week.", 52, 39, 11, WHITE, bold=False)
    rounded(ctx, 250, 12, 62, 24, 6)
    ctx.set_source_rgb(*AMBER)
    ctx.fill()
    text(ctx, "Play", 265, 29, 13, NAVY)
    save(surf, out, "banner.png")


def glyph(ctx, name):
    """The white sign of an action on a 16 x 16 icon."""
    ctx.set_source_rgb(*WHITE)
    ctx.set_line_width(1.6)
    c = ICON / 2.0
    if name in ("url", "screen", "canvas"):  # a globe
        ctx.arc(c, c, 4.5, 0, 2 * math.pi)
        ctx.stroke()
        ctx.move_to(c - 4.5, c)
        ctx.line_to(c + 4.5, c)
        ctx.move_to(c, c - 4.5)
        ctx.line_to(c, c + 4.5)
        ctx.set_line_width(1)
        ctx.stroke()
    elif name in ("call", "contact"):  # a handset
        ctx.set_line_width(2.4)
        ctx.arc(c + 1, c - 1, 4.5, math.pi * 0.5, math.pi * 1.0)
        ctx.stroke()
    elif name in ("video", "movie"):  # a play triangle
        ctx.move_to(c - 2.5, c - 4)
        ctx.line_to(c + 4, c)
        ctx.line_to(c - 2.5, c + 4)
        ctx.close_path()
        ctx.fill()
    elif name == "audio":  # a note
        ctx.arc(c - 1.5, c + 3, 2, 0, 2 * math.pi)
        ctx.fill()
        ctx.rectangle(c, c - 5, 1.4, 8)
        ctx.fill()
    elif name == "map":  # a pin
        ctx.arc(c, c - 1.5, 3, 0, 2 * math.pi)
        ctx.fill()
        ctx.move_to(c - 2.6, c)
        ctx.line_to(c, c + 5)
        ctx.line_to(c + 2.6, c)
        ctx.fill()
    elif name == "close":  # a cross
        ctx.move_to(c - 3.5, c - 3.5)
        ctx.line_to(c + 3.5, c + 3.5)
        ctx.move_to(c + 3.5, c - 3.5)
        ctx.line_to(c - 3.5, c + 3.5)
        ctx.stroke()
    else:  # "app", "itunes": an arrow down into a tray
        ctx.move_to(c, c - 5)
        ctx.line_to(c, c + 1)
        ctx.stroke()
        ctx.move_to(c - 3, c - 1)
        ctx.line_to(c, c + 2.5)
        ctx.line_to(c + 3, c - 1)
        ctx.stroke()
        ctx.move_to(c - 4.5, c + 4.5)
        ctx.line_to(c + 4.5, c + 4.5)
        ctx.stroke()


def action_icon(out, name):
    surf, ctx = surface(ICON, ICON)
    ctx.arc(ICON / 2.0, ICON / 2.0, ICON / 2.0 - 0.5, 0, 2 * math.pi)
    ctx.set_source(vertical(ctx, ICON, AMBER if name != "close" else GREY, (0.85, 0.45, 0.05) if name != "close" else (0.3, 0.3, 0.32)))
    ctx.fill()
    glyph(ctx, name)
    save(surf, out, name + ".png")


def browser_button(out, name):
    surf, ctx = surface(ICON, ICON)
    colour = GREY if name.endswith("_disable") else WHITE
    ctx.set_source_rgb(*colour)
    if name.startswith("back"):
        ctx.move_to(11, 3)
        ctx.line_to(4, 8)
        ctx.line_to(11, 13)
    else:
        ctx.move_to(5, 3)
        ctx.line_to(12, 8)
        ctx.line_to(5, 13)
    ctx.close_path()
    ctx.fill()
    save(surf, out, name + ".png")


def flex(out):
    surf, ctx = surface(320, 48)
    ctx.set_source(vertical(ctx, 48, (0.05, 0.08, 0.20), (0.15, 0.25, 0.45)))
    ctx.paint()
    ctx.set_source_rgba(1, 1, 1, 0.25)
    for i in range(9):  # runway lights
        ctx.arc(20 + i * 36, 42, 1.5, 0, 2 * math.pi)
        ctx.fill()
    save(surf, out, "flex_background.png")

    surf, ctx = surface(40, 40)
    ctx.arc(20, 20, 19, 0, 2 * math.pi)
    ctx.set_source(vertical(ctx, 40, AMBER, (0.85, 0.45, 0.05)))
    ctx.fill()
    plane(ctx, 20, 20, 28, NAVY)
    save(surf, out, "flex_logo.png")

    for n, colour in enumerate(PAGE_COLOURS, 1):
        surf, ctx = surface(100, 40)
        rounded(ctx, 0, 0, 100, 40, 6)
        ctx.set_source_rgb(*colour)
        ctx.fill()
        plane(ctx, 20, 20, 26, WHITE)
        text(ctx, str(n), 60, 30, 24, WHITE)
        save(surf, out, "flex_page%d.png" % n)


def video_splash(out):
    surf, ctx = surface(240, 120)
    rounded(ctx, 0, 0, 240, 120, 14)
    ctx.set_source(vertical(ctx, 120, SKY, NAVY))
    ctx.fill()
    ctx.set_source_rgba(1, 1, 1, 0.3)
    for i in range(7):  # a runway's centre line
        ctx.rectangle(20 + i * 30, 100, 16, 3)
        ctx.fill()
    plane(ctx, 60, 55, 60, AMBER)
    text(ctx, "Velmora", 105, 55, 26, WHITE)
    text(ctx, "Tower", 105, 82, 20, WHITE, bold=False)
    save(surf, out, "video_splash.png")


def video_skip(out, pressed):
    surf, ctx = surface(50, 30)
    rounded(ctx, 0.5, 0.5, 49, 29, 7)
    top, bottom = ((0.25, 0.25, 0.28), (0.05, 0.05, 0.06)) if pressed else ((0.45, 0.47, 0.52), (0.15, 0.16, 0.19))
    ctx.set_source(vertical(ctx, 30, top, bottom))
    ctx.fill_preserve()
    ctx.set_source_rgba(1, 1, 1, 0.6)
    ctx.set_line_width(1)
    ctx.stroke()
    save(surf, out, "video_skip_down.png" if pressed else "video_skip_up.png")


def video_replay(out, pressed):
    surf, ctx = surface(120, 40)
    rounded(ctx, 0.5, 0.5, 119, 39, 10)
    top, bottom = ((0.15, 0.35, 0.60), (0.05, 0.12, 0.25)) if pressed else (SKY, NAVY)
    ctx.set_source(vertical(ctx, 40, top, bottom))
    ctx.fill_preserve()
    ctx.set_source_rgba(1, 1, 1, 0.7)
    ctx.set_line_width(1)
    ctx.stroke()
    # A circular arrow in the left part, where the title's inset leaves room.
    ctx.set_source_rgb(*WHITE)
    ctx.set_line_width(2.5)
    ctx.arc(17, 20, 8, math.pi * 0.35, math.pi * 1.9)
    ctx.stroke()
    ctx.move_to(25, 9)
    ctx.line_to(26.5, 17.5)
    ctx.line_to(18.5, 15)
    ctx.close_path()
    ctx.fill()
    save(surf, out, "video_replay_down.png" if pressed else "video_replay_up.png")


def video_button(out, kind):
    surf, ctx = surface(32, 32)
    rounded(ctx, 1, 1, 30, 30, 7)
    ctx.set_source(vertical(ctx, 32, AMBER, (0.85, 0.45, 0.05)))
    ctx.fill()
    ctx.save()
    ctx.translate(8, 8)
    glyph(ctx, {"web": "url", "call": "call", "store": "app"}[kind])
    ctx.restore()
    save(surf, out, "video_button_%s.png" % kind)


def video_highlight(out):
    import cairo
    surf, ctx = surface(64, 50)
    g = cairo.RadialGradient(32, 25, 2, 32, 25, 30)
    g.add_color_stop_rgba(0, 1, 1, 1, 0.55)
    g.add_color_stop_rgba(1, 1, 1, 1, 0)
    ctx.set_source(g)
    ctx.paint()
    save(surf, out, "video_highlight.png")


def outputs():
    names = ["tile.png", "banner.png"]
    names += [a + ".png" for a in ACTIONS]
    names += [b + ".png" for b in BROWSER]
    names += ["flex_background.png", "flex_logo.png"]
    names += ["flex_page%d.png" % n for n in range(1, PAGES + 1)]
    names += ["video_splash.png", "video_skip_up.png", "video_skip_down.png",
              "video_replay_up.png", "video_replay_down.png", "video_highlight.png"]
    names += ["video_button_%s.png" % k for k in VIDEO_BUTTONS]
    return ["ads/" + n for n in names]


def make(out):
    tile(out)
    banner(out)
    for name in ACTIONS:
        action_icon(out, name)
    for name in BROWSER:
        browser_button(out, name)
    flex(out)
    video_splash(out)
    for pressed in (False, True):
        video_skip(out, pressed)
        video_replay(out, pressed)
    for kind in VIDEO_BUTTONS:
        video_button(out, kind)
    video_highlight(out)


if __name__ == "__main__":
    run(outputs(), make, "make_ads_art.py OUTPUT_DIR")
