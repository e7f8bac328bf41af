#!/usr/bin/python3
"""Makes the bitmap fonts of the game from Liberation Sans with FreeType.

Usage: make_fonts.py OUTPUT_DIR

Writes, for each font, a descriptor in the AngelCode text form with one page
and its kerning pairs, and the page image beside it:
  Helvetica32.fnt       + Helvetica32.png       (Liberation Sans, 32 px)
  Helvetica-Bold32.fnt  + Helvetica-Bold32.png  (Liberation Sans Bold, 32 px,
                                                 with a dark 2 px outline so the
                                                 coloured money texts read over
                                                 any ground)
Glyphs are white (labels tint them); characters 32-126 and 160-255.
Kerning comes from the font's 'kern' table (format 0), which FreeType's own
kerning call does not report for these faces.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "common"))

import freetype  # noqa: E402
import numpy as np  # noqa: E402

import artkit as ak  # noqa: E402
from generator import run  # noqa: E402

FONT_DIR = "/usr/share/fonts/truetype/liberation"
FONTS = [
    # output stem, TrueType file, bold flag, outline width in pixels
    ("Helvetica32", "LiberationSans-Regular.ttf", 0, 0),
    ("Helvetica-Bold32", "LiberationSans-Bold.ttf", 1, 2),
]
SIZE = 32
SPACING = 2
CHARS = list(range(32, 127)) + list(range(160, 256))


def kern_pairs(path):
    """(left glyph, right glyph) -> amount in font units, from the 'kern' table."""
    data = open(path, "rb").read()
    count = struct.unpack(">H", data[4:6])[0]
    tables = {}
    for i in range(count):
        tag, _, off, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        tables[tag] = (off, length)
    pairs = {}
    if b"kern" not in tables:
        return pairs
    off, _ = tables[b"kern"]
    version, ntables = struct.unpack(">HH", data[off:off + 4])
    if version != 0:
        return pairs
    sub = off + 4
    for _ in range(ntables):
        _, length, coverage = struct.unpack(">HHH", data[sub:sub + 6])
        if coverage >> 8 == 0 and coverage & 1:        # format 0, horizontal
            n = struct.unpack(">H", data[sub + 6:sub + 8])[0]
            for i in range(n):
                a, b, v = struct.unpack(">HHh", data[sub + 14 + 6 * i:sub + 20 + 6 * i])
                pairs[(a, b)] = v
        sub += length
    return pairs


def dilate(a, r):
    """Greyscale dilation by a disc of radius r (a numpy float array)."""
    h, w = a.shape
    p = np.pad(a, r)
    out = np.zeros_like(a)
    for dy in range(-r, r + 1):
        for dx in range(-r, r + 1):
            d = (dx * dx + dy * dy) ** 0.5
            if d > r + 0.5:
                continue
            k = min(1.0, r + 0.5 - d) if d > r - 0.5 else 1.0
            out = np.maximum(out, p[r + dy:r + dy + h, r + dx:r + dx + w] * k)
    return out


def render(path, outline):
    face = freetype.Face(path)
    face.set_pixel_sizes(0, SIZE)
    m = face.size
    base = int(round(m.ascender / 64.0)) + outline
    line = int(round(m.height / 64.0)) + 2 * outline
    glyphs = []
    for code in CHARS:
        gi = face.get_char_index(code)
        if gi == 0:
            continue
        face.load_glyph(gi, freetype.FT_LOAD_RENDER | freetype.FT_LOAD_TARGET_NORMAL)
        g = face.glyph
        bm = g.bitmap
        cov = np.array(bm.buffer, dtype=np.float64).reshape(bm.rows, bm.width) / 255.0 \
            if bm.rows and bm.width else np.zeros((0, 0))
        if outline and cov.size:
            cov = np.pad(cov, outline)
            ring = dilate(cov, outline)
        else:
            ring = None
        glyphs.append({
            "code": code, "index": gi, "cov": cov, "ring": ring,
            "xoffset": g.bitmap_left - outline,
            "yoffset": base - g.bitmap_top - outline,
            "xadvance": int(round(g.advance.x / 64.0)),
        })
    units = face.units_per_EM
    kerning = []
    by_index = {g["index"]: g["code"] for g in glyphs}
    for (a, b), v in sorted(kern_pairs(path).items()):
        if a in by_index and b in by_index:
            amount = int(round(v * SIZE / units))
            if amount:
                kerning.append((by_index[a], by_index[b], amount))
    kerning.sort()
    return glyphs, base, line, kerning


def pack(glyphs, width):
    """Shelf packing, tallest first; returns the page height used."""
    order = sorted(glyphs, key=lambda g: (-g["cov"].shape[0], g["code"]))
    x = y = SPACING
    shelf = 0
    for g in order:
        h, w = g["cov"].shape
        if x + w + SPACING > width:
            x = SPACING
            y += shelf + SPACING
            shelf = 0
        g["x"], g["y"] = x, y
        x += w + SPACING
        shelf = max(shelf, h)
    return y + shelf + SPACING


def make_font(out, stem, ttf, bold, outline):
    path = os.path.join(FONT_DIR, ttf)
    glyphs, base, line, kerning = render(path, outline)
    for w, h in ((256, 256), (512, 256), (512, 512), (1024, 512), (1024, 1024)):
        if pack(glyphs, w) <= h:
            break
    page = np.zeros((h, w, 4))
    ink = np.array(ak.rgb("panel"))
    for g in glyphs:
        cov = g["cov"]
        if not cov.size:
            continue
        gh, gw = cov.shape
        cell = page[g["y"]:g["y"] + gh, g["x"]:g["x"] + gw]
        if g["ring"] is None:
            cell[..., :3] = 1.0
            cell[..., 3] = cov
        else:
            ring = g["ring"]
            a = cov + ring * (1.0 - cov)
            col = (cov[..., None] * 1.0 + (ring * (1.0 - cov))[..., None] * ink) \
                / np.maximum(a, 1e-6)[..., None]
            cell[..., :3] = col
            cell[..., 3] = a
    image = stem + ".png"
    ak.save_png(ak.from_rgba_array(page), os.path.join(out, image))

    face = "Liberation Sans"
    lines = [
        'info face="%s" size=%d bold=%d italic=0 charset="" unicode=1 stretchH=100 '
        'smooth=1 aa=1 padding=0,0,0,0 spacing=%d,%d outline=%d'
        % (face, SIZE, bold, SPACING, SPACING, outline),
        "common lineHeight=%d base=%d scaleW=%d scaleH=%d pages=1 packed=0"
        % (line, base, w, h),
        'page id=0 file="%s"' % image,
        "chars count=%d" % len(glyphs),
    ]
    for g in sorted(glyphs, key=lambda g: g["code"]):
        gh, gw = g["cov"].shape
        x, y = (g["x"], g["y"]) if g["cov"].size else (0, 0)
        lines.append(
            "char id=%-5d x=%-5d y=%-5d width=%-5d height=%-5d xoffset=%-5d yoffset=%-5d "
            "xadvance=%-5d page=0  chnl=15"
            % (g["code"], x, y, gw, gh, g["xoffset"], g["yoffset"], g["xadvance"]))
    lines.append("kernings count=%d" % len(kerning))
    for a, b, amount in kerning:
        lines.append("kerning first=%-4d second=%-4d amount=%d" % (a, b, amount))
    with open(os.path.join(out, stem + ".fnt"), "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def make(out):
    for stem, ttf, bold, outline in FONTS:
        make_font(out, stem, ttf, bold, outline)


# Each font: its descriptor and its one page.
OUTPUTS = [name for stem, _, _, _ in FONTS for name in (stem + ".fnt", stem + ".png")]

if __name__ == "__main__":
    run(OUTPUTS, make, "make_fonts.py OUTPUT_DIR")
