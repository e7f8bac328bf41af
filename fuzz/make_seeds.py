#!/usr/bin/python3
"""Makes the seed corpora of the image, font, level and certificate fuzz targets.

Usage: make_seeds.py RESOURCES_DIR OUTPUT_DIR [CERTIFICATES_DIR]

RESOURCES_DIR is the build's Resources folder (the bitmap fonts and the
levels must have been generated into it); CERTIFICATES_DIR the build's
certificate folder (assets/certificates/make-certificates.sh made it);
OUTPUT_DIR gets one folder per fuzz target, a handful of small valid files
each:

  fuzz_graphics_png, fuzz_engine_texture_image
        the game's level icon and a bitmap-font page cut down to a few pixels,
        written as PNG in every colour type (grey of 1-8 bits, grey and alpha,
        RGB, palette with transparency, RGBA of 8 and 16 bits, interlaced)
  fuzz_graphics_jpeg, fuzz_engine_texture_image
        the same pictures as baseline, progressive and greyscale JPEG (cjpeg)
  fuzz_graphics_pvr, fuzz_engine_texture_pvr
        PVRTC 2 and 4 bit files with and without mipmaps
  fuzz_engine_tga   the pictures as raw and run-length TGA
  fuzz_engine_font  the game's bitmap-font descriptors cut to a few glyphs
  fuzz_game_level, fuzz_zentor_xml
        every level's airport file
  fuzz_zentor_pathdata
        every path of the levels, behind each of the four mode bytes
  fuzz_shell_certificate
        the build's certificates as DER: the authority in the bundle
        (Ed25519), the test server's (EC, signed by it, with extensions),
        an unrelated EC authority and its server

Output is deterministic: the same inputs give the same bytes.
"""
import base64
import glob
import os
import re
import shutil
import struct
import subprocess
import sys
import zlib

import cairo


def picture(src, w, h):
    """RGBA rows (straight alpha, 8 bits) of `src` scaled into w x h."""
    surf = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    ctx = cairo.Context(surf)
    if src is not None:
        ctx.scale(w / src.get_width(), h / src.get_height())
        ctx.set_source_surface(src, 0, 0)
        ctx.get_source().set_filter(cairo.FILTER_GOOD)
        ctx.paint()
    else:
        # No generated picture at hand: a small gradient with a hole.
        g = cairo.LinearGradient(0, 0, w, h)
        g.add_color_stop_rgba(0, 0.2, 0.5, 0.9, 1)
        g.add_color_stop_rgba(1, 0.9, 0.7, 0.1, 0.6)
        ctx.set_source(g)
        ctx.paint()
        ctx.set_operator(cairo.OPERATOR_CLEAR)
        ctx.arc(w / 2, h / 2, min(w, h) / 4, 0, 6.3)
        ctx.fill()
    surf.flush()
    data = surf.get_data()
    stride = surf.get_stride()
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            b, g, r, a = data[y * stride + 4 * x:y * stride + 4 * x + 4]
            if a:
                r, g, b = (min(255, (c * 255 + a // 2) // a) for c in (r, g, b))
            row.append((r, g, b, a))
        rows.append(row)
    return rows


def grey(p):
    r, g, b, _ = p
    return (r * 77 + g * 150 + b * 29) >> 8


# --- PNG ---------------------------------------------------------------------

def chunk(tag, body):
    return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body) & 0xFFFFFFFF)


def pack_bits(values, depth):
    out, acc, n = bytearray(), 0, 0
    for v in values:
        acc = (acc << depth) | v
        n += depth
        if n == 8:
            out.append(acc)
            acc, n = 0, 0
    if n:
        out.append(acc << (8 - n))
    return bytes(out)


def png_row(row, colour, depth, palette):
    if colour == 0:
        return pack_bits([grey(p) >> (8 - depth) for p in row], depth)
    if colour == 2:
        return bytes(c for p in row for c in p[:3])
    if colour == 3:
        return bytes(palette.index(p) for p in row)
    if colour == 4:
        return bytes(c for p in row for c in (grey(p), p[3]))
    if depth == 16:
        return b"".join(struct.pack(">HHHH", *(c * 257 for c in p)) for p in row)
    return bytes(c for p in row for c in p)


def png(rows, colour, depth=8, interlace=False, filt=0):
    h, w = len(rows), len(rows[0])
    palette = None
    extra = b""
    if colour == 3:
        palette = sorted({p for row in rows for p in row})[:256]
        rows = [[min(palette, key=lambda q: sum((a - b) ** 2 for a, b in zip(p, q))) for p in row] for row in rows]
        extra = chunk(b"PLTE", bytes(c for p in palette for c in p[:3]))
        extra += chunk(b"tRNS", bytes(p[3] for p in palette))
    raw = bytearray()
    if interlace:
        passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
        for x0, y0, dx, dy in passes:
            for y in range(y0, h, dy):
                sub = rows[y][x0::dx]
                if sub:
                    raw += bytes([0]) + png_row(sub, colour, depth, palette)
    else:
        for row in rows:
            line = png_row(row, colour, depth, palette)
            if filt == 1:  # Sub with one byte per pixel step: a few filtered rows
                bpp = max(1, len(line) // len(row))
                line = bytes((line[i] - (line[i - bpp] if i >= bpp else 0)) & 0xFF for i in range(len(line)))
            raw += bytes([filt]) + line
    ihdr = struct.pack(">IIBBBBB", w, h, depth, colour, 0, 0, 1 if interlace else 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


# --- JPEG, PVR, TGA ------------------------------------------------------------

def jpeg(rows, args):
    h, w = len(rows), len(rows[0])
    ppm = b"P6\n%d %d\n255\n" % (w, h) + bytes(c for row in rows for p in row for c in p[:3])
    return subprocess.run(["cjpeg", *args], input=ppm, stdout=subprocess.PIPE, check=True).stdout


def pvr(w, h, bits, mipmaps, fill):
    sizes = []
    lw, lh = w, h
    while True:
        across = max(lw // 4 if bits == 4 else lw // 8, 2)
        down = max(lh // 4, 2)
        sizes.append(across * down * 8)
        if not mipmaps or (lw == 1 and lh == 1):
            break
        lw, lh = max(lw // 2, 1), max(lh // 2, 1)
    data = bytes((fill + i * 37) & 0xFF for i in range(sum(sizes)))
    kind = 25 if bits == 4 else 24
    flags = kind | (0x100 if mipmaps else 0) | 0x8000
    header = struct.pack("<IIIIIIIIIIIII", 52, h, w, len(sizes) - 1, flags, len(data), bits,
                         0, 0, 0, 1, 0x21525650, 1)
    return header + data


def tga(rows, rle):
    h, w = len(rows), len(rows[0])
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 10 if rle else 2, 0, 0, 0, 0, 0, w, h, 32, 8)
    body = bytearray()
    for row in reversed(rows):  # bottom-up, as most TGA files are
        pixels = [bytes((p[2], p[1], p[0], p[3])) for p in row]
        if not rle:
            body += b"".join(pixels)
            continue
        i = 0
        while i < len(pixels):
            run = 1
            while i + run < len(pixels) and run < 128 and pixels[i + run] == pixels[i]:
                run += 1
            if run > 1:
                body += bytes([0x80 | (run - 1)]) + pixels[i]
            else:
                body += bytes([0]) + pixels[i]
            i += run
    return header + bytes(body)


# --- fonts and levels -------------------------------------------------------------

def cut_font(text, glyphs, kernings):
    """The descriptor with only its first glyphs and kerning pairs."""
    out, chars, kerns = [], [], []
    for line in text.splitlines():
        if line.startswith("char "):
            chars.append(line)
        elif line.startswith("kerning "):
            kerns.append(line)
        elif not line.startswith(("chars ", "kernings ")):
            out.append(line)
    chars, kerns = chars[:glyphs], kerns[:kernings]
    out.append("chars count=%d" % len(chars))
    out += chars
    if kerns:
        out.append("kernings count=%d" % len(kerns))
        out += kerns
    return "\n".join(out) + "\n"


def pem_to_der(text):
    """The DER bytes of the first certificate of a PEM file."""
    m = re.search(r"-----BEGIN CERTIFICATE-----(.*?)-----END CERTIFICATE-----", text, re.S)
    return base64.b64decode("".join(m.group(1).split())) if m else None


# The target folders written in this run. Each is emptied the first time it
# is written to: the rest of OUTPUT_DIR belongs to other seed makers (the
# resume-file seeds), which the build may run at the same time.
_cleared = set()


def write(out, target, name, data):
    folder = os.path.join(out, target)
    if folder not in _cleared:
        shutil.rmtree(folder, ignore_errors=True)
        _cleared.add(folder)
    os.makedirs(folder, exist_ok=True)
    mode = "w" if isinstance(data, str) else "wb"
    with open(os.path.join(folder, name), mode) as f:
        f.write(data)


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: make_seeds.py RESOURCES_DIR OUTPUT_DIR [CERTIFICATES_DIR]")
    res, out = sys.argv[1], sys.argv[2]
    certs = sys.argv[3] if len(sys.argv) == 4 else None

    sources = []
    icons = sorted(glob.glob(os.path.join(res, "*.bundle", "icon.png")))
    if icons:
        sources.append(("icon", cairo.ImageSurface.create_from_png(icons[0])))
    page = os.path.join(res, "Helvetica32.png")
    if os.path.exists(page):
        sources.append(("glyphs", cairo.ImageSurface.create_from_png(page)))
    if not sources:
        sources.append(("drawn", None))

    for name, src in sources:
        for w, h in ((8, 8), (13, 6)):
            rows = picture(src, w, h)
            stem = "%s-%dx%d" % (name, w, h)
            images = {
                "rgba8.png": png(rows, 6),
                "rgba16.png": png(rows, 6, 16),
                "rgb-sub.png": png(rows, 2, filt=1),
                "grey8.png": png(rows, 0),
                "grey1.png": png(rows, 0, 1),
                "grey4.png": png(rows, 0, 4),
                "greyalpha.png": png(rows, 4),
                "palette.png": png(rows, 3),
                "interlaced.png": png(rows, 6, interlace=True),
            }
            for suffix, data in images.items():
                for target in ("fuzz_graphics_png", "fuzz_engine_texture_image"):
                    write(out, target, "%s-%s" % (stem, suffix), data)
            jpegs = {
                "baseline.jpg": ["-quality", "75"],
                "progressive.jpg": ["-quality", "60", "-progressive"],
                "grey.jpg": ["-grayscale"],
                "444.jpg": ["-sample", "1x1", "-optimize"],
            }
            for suffix, args in jpegs.items():
                data = jpeg(rows, args)
                for target in ("fuzz_graphics_jpeg", "fuzz_engine_texture_image"):
                    write(out, target, "%s-%s" % (stem, suffix), data)
            write(out, "fuzz_engine_tga", stem + "-raw.tga", tga(rows, False))
            write(out, "fuzz_engine_tga", stem + "-rle.tga", tga(rows, True))

    for bits in (2, 4):
        for mip in (False, True):
            for w, h in ((8, 8), (32, 16)):
                data = pvr(w, h, bits, mip, w + h + bits)
                name = "pvrtc%d-%dx%d%s.pvr" % (bits, w, h, "-mips" if mip else "")
                for target in ("fuzz_graphics_pvr", "fuzz_engine_texture_pvr"):
                    write(out, target, name, data)

    for fnt in sorted(glob.glob(os.path.join(res, "*.fnt"))):
        text = open(fnt, encoding="utf-8").read()
        stem = os.path.splitext(os.path.basename(fnt))[0]
        write(out, "fuzz_engine_font", stem + "-glyphs.fnt", cut_font(text, 24, 0))
        write(out, "fuzz_engine_font", stem + "-kerning.fnt", cut_font(text, 12, 24))

    for airport in sorted(glob.glob(os.path.join(res, "*.bundle", "airport.xml"))):
        level = os.path.basename(os.path.dirname(airport)).split(".")[0]
        text = open(airport, encoding="utf-8").read()
        for target in ("fuzz_game_level", "fuzz_zentor_xml"):
            write(out, target, level + ".xml", text)
        paths = re.findall(r"<(\w*[pP]ath)>([^<]*)</\1>", text)
        for i, (_, data) in enumerate(paths):
            mode = i % 4
            write(out, "fuzz_zentor_pathdata", "%s-%02d" % (level, i), bytes([mode]) + data.encode())

    authority = os.path.join(res, "ServerSecureCA.cer")
    if os.path.exists(authority):
        with open(authority, "rb") as f:
            write(out, "fuzz_shell_certificate", "authority.der", f.read())
    for name in ("server", "unrelated-ca", "unrelated-server"):
        path = os.path.join(certs, name + ".pem") if certs else ""
        if os.path.exists(path):
            der = pem_to_der(open(path, encoding="ascii").read())
            if der:
                write(out, "fuzz_shell_certificate", name + ".der", der)


if __name__ == "__main__":
    main()
