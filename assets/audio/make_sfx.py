#!/usr/bin/python3
"""Synthesises the game's sound effects.

Usage: make_sfx.py OUTPUT_DIR

  landing1.mp3   a jet on approach passing overhead (about 6 s)
  takeoff1.mp3   engines spooling up and the aircraft rolling away (about 7 s)
  crash.mp3      the impact: a boom, burning crackle and debris (about 3.5 s)
  beep.caf       the two-note chime of a new departure (16-bit PCM)

Mono, 44,100 Hz. Every effect starts and ends in silence and peaks at
-3 dBFS before MP3 encoding, so the decoded file stays below -1 dBFS.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "common"))

import numpy as np  # noqa: E402
import soundfile as sf  # noqa: E402

import synth as sy  # noqa: E402
from generator import run  # noqa: E402

SR = 44100
PEAK_DB = -3.0


def smooth_env(points, n):
    """Piecewise-linear envelope through (seconds, level) points, eased."""
    t = np.arange(n) / SR
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    e = np.interp(t, xs, ys)
    k = int(0.02 * SR)
    return np.convolve(e, np.ones(k) / k, mode="same")


def jet(n, seed, roar_env, whine_hz, whine_env, bright_env):
    """An airliner: broadband roar (dark and bright bands) plus turbine whine."""
    dark = sy.filtered_noise(n, SR, seed, 40, 900, tilt=-0.6)
    mid = sy.filtered_noise(n, SR, seed + 1, 300, 3500, tilt=-0.3)
    hiss = sy.filtered_noise(n, SR, seed + 2, 2500, 9000)
    roar = dark * 0.9 + mid * (0.35 + 0.4 * bright_env) + hiss * 0.18 * bright_env
    whine = sy.additive(whine_hz, n, SR, [(1, 1.0), (2, 0.35), (3.02, 0.12)])
    # a slow wobble of the whine, as the engines' pitch beats slightly
    t = np.arange(n) / SR
    whine *= 1.0 + 0.15 * np.sin(2 * np.pi * 3.1 * t)
    return roar * roar_env + whine * whine_env * 0.09


def landing():
    dur = 6.0
    n = int(dur * SR)
    roar = smooth_env([(0, 0), (0.8, 0.15), (2.8, 0.65), (3.6, 1.0), (4.4, 0.55), (6.0, 0.0)], n)
    bright = smooth_env([(0, 0.2), (3.3, 1.0), (4.0, 0.6), (6.0, 0.1)], n)
    # the whine drops as the aircraft passes (Doppler)
    t = np.arange(n) / SR
    whine_hz = 2050.0 - 420.0 / (1.0 + np.exp(-(t - 3.5) * 2.4))
    whine_env = smooth_env([(0, 0), (1.0, 0.3), (3.2, 1.0), (4.0, 0.5), (6.0, 0.0)], n)
    x = jet(n, 11, roar, whine_hz, whine_env, bright)
    return sy.fade(x, SR, 0.3, 0.6)


def takeoff():
    dur = 7.0
    n = int(dur * SR)
    t = np.arange(n) / SR
    spool = 1.0 - np.exp(-np.maximum(t - 0.2, 0.0) / 1.1)
    whine_hz = 520.0 + 2000.0 * spool - 140.0 * np.clip((t - 4.0) / 3.0, 0.0, 1.0)
    whine_env = smooth_env([(0, 0), (0.4, 0.35), (2.0, 1.0), (4.5, 0.7), (7.0, 0.0)], n)
    roar = smooth_env([(0, 0), (1.0, 0.18), (2.6, 0.85), (3.6, 1.0), (5.0, 0.6), (7.0, 0.0)], n)
    bright = smooth_env([(0, 0.1), (2.5, 0.8), (3.6, 1.0), (7.0, 0.2)], n)
    x = jet(n, 21, roar, whine_hz, whine_env, bright)
    # the rumble of the wheels on the runway while rolling
    rumble = sy.filtered_noise(n, SR, 24, 25, 140) * smooth_env(
        [(0, 0), (1.5, 0.2), (3.5, 0.5), (4.5, 0.0), (7.0, 0.0)], n)
    return sy.fade(x + rumble * 0.6, SR, 0.25, 0.8)


def crash():
    dur = 3.5
    n = int(dur * SR)
    t = np.arange(n) / SR
    r = sy.rng(31)
    # the boom: a falling low sine and a noise burst getting darker
    f = 32.0 + 70.0 * np.exp(-t / 0.12)
    boom = np.sin(np.cumsum(f) / SR * 2 * np.pi) * np.exp(-t / 0.55)
    bright = sy.filtered_noise(n, SR, 32, 200, 5000) * np.exp(-t / 0.09)
    body = sy.filtered_noise(n, SR, 33, 30, 900, tilt=-0.4) * np.exp(-t / 0.6)
    x = boom * 0.9 + bright * 0.7 + body * 0.8
    # crackle of the fire: sparse short clicks, thinning out
    crackle = np.zeros(n)
    times = np.sort(r.uniform(0.15, 3.2, 160))
    for tc in times:
        i = int(tc * SR)
        k = int(r.uniform(0.002, 0.008) * SR)
        if i + k < n:
            crackle[i:i + k] += r.uniform(-1, 1) * np.exp(-np.arange(k) / (k / 4.0)) * np.exp(-tc / 1.3)
    spectrum = np.fft.rfft(crackle)
    fr = np.fft.rfftfreq(n, 1.0 / SR)
    crackle = np.fft.irfft(spectrum / (1.0 + (1200.0 / np.maximum(fr, 1.0)) ** 2), n)
    crackle /= np.max(np.abs(crackle)) + 1e-12
    x += crackle * 0.35
    # debris: a few metallic knocks with inharmonic ringing
    for tc, base in zip(r.uniform(0.25, 1.6, 5), r.uniform(300, 900, 5)):
        i = int(tc * SR)
        k = int(0.35 * SR)
        if i + k >= n:
            continue
        tt = np.arange(k) / SR
        ring = sum(a * np.sin(2 * np.pi * base * m * tt) for m, a in ((1, 1.0), (2.76, 0.5), (5.4, 0.25)))
        x[i:i + k] += ring * np.exp(-tt / 0.07) * 0.18 * np.exp(-tc)
    x[:int(0.002 * SR)] *= np.linspace(0, 1, int(0.002 * SR))
    return sy.fade(x, SR, 0.0, 1.2)


def beep():
    parts = []
    for f, d in ((880.0, 0.13), (1318.51, 0.26)):
        n = int(d * SR)
        t = np.arange(n) / SR
        env = np.minimum(1.0, t / 0.004) * np.exp(-t / (d * 0.45))
        tone = sy.additive(f, n, SR, [(1, 1.0), (2, 0.18), (3, 0.08)])
        parts.append(sy.fade(tone * env, SR, 0.0, 0.02))
    x = np.concatenate([parts[0], parts[1], np.zeros(int(0.04 * SR))])
    return x


def write(out, name, x, fmt, subtype):
    x = sy.normalise(x, PEAK_DB)
    x[0] = 0.0
    x[-1] = 0.0
    sf.write(os.path.join(out, name), sy.to_int16(x), SR, format=fmt, subtype=subtype)


# Each effect: its file, how it sounds, and the file's format.
EFFECTS = [
    ("landing1.mp3", landing, "MP3", "MPEG_LAYER_III"),
    ("takeoff1.mp3", takeoff, "MP3", "MPEG_LAYER_III"),
    ("crash.mp3", crash, "MP3", "MPEG_LAYER_III"),
    ("beep.caf", beep, "CAF", "PCM_16"),
]


def make(out):
    for name, sound, fmt, subtype in EFFECTS:
        write(out, name, sound(), fmt, subtype)


if __name__ == "__main__":
    run([e[0] for e in EFFECTS], make, "make_sfx.py OUTPUT_DIR")
