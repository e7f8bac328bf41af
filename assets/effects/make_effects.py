#!/usr/bin/python3
"""Draws the images of the engine's effects and a sample particle list.

Usage: make_effects.py OUTPUT_DIR

- fire.png (32 x 32): a soft round white light, the texture of every preset
  particle emitter; the emitters tint it.
- streak.png (32 x 32): a band bright in the middle and fading to both
  edges across its width, even along its length; the texture of ribbons and
  motion streaks.
- particle_sample.plist: a small emitter (gravity mode, a rising amber
  plume) whose image is embedded: Base64 text of the gzip-compressed PNG of
  a soft ring, under the texture name "particle_sample.png", which the
  bundle does not hold, so the loader uses the embedded image.

Everything is deterministic (gzip without a time stamp).
"""
import base64
import io
import gzip
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "common"))

import cairo  # noqa: E402

import artkit as ak  # noqa: E402


def fire(path):
    s, ctx = ak.surface(32, 32)
    g = cairo.RadialGradient(16, 16, 0, 16, 16, 16)
    g.add_color_stop_rgba(0.0, 1, 1, 1, 1.0)
    g.add_color_stop_rgba(0.35, 1, 1, 1, 0.7)
    g.add_color_stop_rgba(0.7, 1, 1, 1, 0.2)
    g.add_color_stop_rgba(1.0, 1, 1, 1, 0.0)
    ctx.set_source(g)
    ctx.paint()
    ak.save_png(s, path)


def streak(path):
    s, ctx = ak.surface(32, 32)
    g = cairo.LinearGradient(0, 0, 32, 0)
    g.add_color_stop_rgba(0.0, 1, 1, 1, 0.0)
    g.add_color_stop_rgba(0.3, 1, 1, 1, 0.6)
    g.add_color_stop_rgba(0.5, 1, 1, 1, 1.0)
    g.add_color_stop_rgba(0.7, 1, 1, 1, 0.6)
    g.add_color_stop_rgba(1.0, 1, 1, 1, 0.0)
    ctx.set_source(g)
    ctx.paint()
    ak.save_png(s, path)


def ring_png():
    s, ctx = ak.surface(32, 32)
    g = cairo.RadialGradient(16, 16, 4, 16, 16, 15)
    g.add_color_stop_rgba(0.0, 1, 1, 1, 0.0)
    g.add_color_stop_rgba(0.5, 1, 1, 1, 1.0)
    g.add_color_stop_rgba(1.0, 1, 1, 1, 0.0)
    ctx.set_source(g)
    ctx.arc(16, 16, 15, 0, 2 * math.pi)
    ctx.fill()
    s.flush()

    buf = io.BytesIO()
    s.write_to_png(buf)
    return buf.getvalue()


def sample_list(path):
    png = ring_png()
    data = base64.b64encode(gzip.compress(png, compresslevel=9, mtime=0)).decode("ascii")
    # Wrapped at 64 columns as particle editors write it: the decoder skips
    # the line breaks.
    data = "\n".join(data[i:i + 64] for i in range(0, len(data), 64))
    values = {
        "maxParticles": 120,
        "angle": 90.0, "angleVariance": 15.0,
        "duration": -1.0,
        "blendFuncSource": 770, "blendFuncDestination": 1,
        "startColorRed": 1.0, "startColorGreen": 0.62, "startColorBlue": 0.2, "startColorAlpha": 1.0,
        "startColorVarianceRed": 0.0, "startColorVarianceGreen": 0.1,
        "startColorVarianceBlue": 0.0, "startColorVarianceAlpha": 0.0,
        "finishColorRed": 0.5, "finishColorGreen": 0.1, "finishColorBlue": 0.05, "finishColorAlpha": 0.0,
        "finishColorVarianceRed": 0.0, "finishColorVarianceGreen": 0.0,
        "finishColorVarianceBlue": 0.0, "finishColorVarianceAlpha": 0.0,
        "startParticleSize": 24.0, "startParticleSizeVariance": 6.0,
        "finishParticleSize": 8.0, "finishParticleSizeVariance": 2.0,
        "sourcePositionx": 160.0, "sourcePositiony": 40.0,
        "sourcePositionVariancex": 12.0, "sourcePositionVariancey": 0.0,
        "emitterType": 0,
        "gravityx": 0.0, "gravityy": -20.0,
        "speed": 90.0, "speedVariance": 15.0,
        "radialAcceleration": 0.0, "radialAccelVariance": 0.0,
        "tangentialAcceleration": 0.0, "tangentialAccelVariance": 0.0,
        "particleLifespan": 2.0, "particleLifespanVariance": 0.5,
        "textureFileName": "particle_sample.png",
        "textureImageData": data,
    }
    ak.write_plist(values, path)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    fire(os.path.join(out, "fire.png"))
    streak(os.path.join(out, "streak.png"))
    sample_list(os.path.join(out, "particle_sample.plist"))


if __name__ == "__main__":
    main()
