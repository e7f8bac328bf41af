#!/usr/bin/python3
"""Composes and renders one music loop of the game.

Usage: make_music.py TRACK OUTPUT.caf     (TRACK: bgmusic, theme1 ... theme6)

Each track is a whole number of 4/4 bars rendered into a circular buffer, so
the file loops without a seam: the music engine plays it again from its first
sample after its last. The tunes are composed by rule from a seeded random
source (chord progression, bass, arpeggio, melody in 4-bar phrases, drums).
Written as 16-bit PCM CAF, stereo, 22,050 Hz, through libsndfile.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import numpy as np  # noqa: E402
import soundfile as sf  # noqa: E402

import synth as sy  # noqa: E402

SR = 22050
PEAK_DB = -1.5

SCALES = {
    "major": [0, 2, 4, 5, 7, 9, 11],
    "minor": [0, 2, 3, 5, 7, 8, 10],
    "dorian": [0, 2, 3, 5, 7, 9, 10],
    "mixolydian": [0, 2, 4, 5, 7, 9, 10],
    "lydian": [0, 2, 4, 6, 7, 9, 11],
}

# Chosen so that one sixteenth note is a whole number of samples at 22,050 Hz
# (bpm in 90, 98, 105, 126), hence the loop is exactly `bars` bars long.
TRACKS = {
    # the menu: calm and welcoming
    "bgmusic": dict(seed=101, bpm=90, bars=12, root=60, scale="major",
                    prog=[0, 5, 3, 4, 0, 5, 1, 4, 3, 4, 5, 4], sevenths=True,
                    bass="x.......x...x...", arp="updown8", lead="flute",
                    kick="x.......x.......", snare="........", hat="..x...x...x...x.",
                    reverb=0.32),
    "theme1": dict(seed=202, bpm=105, bars=12, root=55, scale="major",
                   prog=[0, 4, 5, 3, 0, 4, 5, 3, 1, 4, 0, 4], sevenths=False,
                   bass="x.....x.x.......", arp="up16", lead="bell",
                   kick="x.......x.x.....", snare="....x.......x...", hat="x.x.x.x.x.x.x.x.",
                   reverb=0.25),
    "theme2": dict(seed=303, bpm=126, bars=16, root=62, scale="dorian",
                   prog=[0, 3, 0, 6, 0, 3, 4, 6, 2, 3, 0, 6, 0, 3, 6, 4], sevenths=True,
                   bass="x.x...x.x.x...x.", arp="up8", lead="square",
                   kick="x.....x...x.....", snare="....x.......x...", hat="xxx.xxx.xxx.xxx.",
                   reverb=0.2),
    "theme3": dict(seed=404, bpm=98, bars=12, root=53, scale="lydian",
                   prog=[0, 1, 0, 1, 5, 1, 0, 4, 3, 1, 5, 4], sevenths=True,
                   bass="x.......x.......", arp="updown16", lead="flute",
                   kick="x...........x...", snare="................", hat="....x.......x...",
                   reverb=0.38),
    "theme4": dict(seed=505, bpm=90, bars=12, root=57, scale="minor",
                   prog=[0, 5, 2, 6, 0, 5, 2, 6, 3, 4, 5, 4], sevenths=False,
                   bass="x.....x...x.....", arp="up8", lead="bell",
                   kick="x.......x.......", snare="....x.......x...", hat="..x...x...x...xx",
                   reverb=0.35),
    "theme5": dict(seed=606, bpm=126, bars=16, root=52, scale="mixolydian",
                   prog=[0, 6, 3, 0, 0, 6, 3, 4, 5, 3, 6, 0, 0, 6, 3, 4], sevenths=False,
                   bass="x..x..x.x..x..x.", arp="up16", lead="square",
                   kick="x...x...x...x...", snare="....x.......x...", hat="..x...x...x...x.",
                   reverb=0.2),
    "theme6": dict(seed=707, bpm=105, bars=12, root=58, scale="major",
                   prog=[0, 2, 3, 4, 0, 2, 1, 4, 5, 2, 1, 4], sevenths=True,
                   bass="x...x...x...x...", arp="updown8", lead="bell",
                   kick="x.......x.......", snare="....x.......x..x", hat="x.xxx.xxx.xxx.xx",
                   reverb=0.3),
}

RHYTHMS = [
    "x...x...x.x.x...",
    "x.....x.x...x...",
    "x...x.x.....x...",
    "x..x..x.x.......",
    "..x.x...x...x...",
    "x.......x...x.x.",
    "x.x.x...x.......",
    "x...........x...",
]


class Key:
    def __init__(self, root, scale):
        self.root = root
        self.steps = SCALES[scale]

    def pitch(self, degree):
        o, d = divmod(degree, 7)
        return self.root + self.steps[d] + 12 * o

    def chord(self, degree, sevenths):
        ds = [degree, degree + 2, degree + 4] + ([degree + 6] if sevenths else [])
        return ds


# ------------------------------------------------------------- composition ---
def compose_melody(track, r):
    """Scale degrees and sixteenth positions of the lead for the whole loop.

    Returns [(bar, step, length in sixteenths, degree)].
    """
    bars = track["bars"]
    prog = track["prog"]
    sections = ["A", "A2", "B"] if bars == 12 else ["A", "A2", "B", "A3"]
    phrases = {}

    def chord_tones(bar):
        c = prog[bar % len(prog)]
        return {(c + k) % 7 for k in (0, 2, 4)}

    def gen_phrase(first_bar, lift, end_on):
        notes = []
        cur = 7 + lift + r.randint(0, 3)
        for b in range(4):
            bar = first_bar + b
            rhythm = RHYTHMS[r.randint(0, len(RHYTHMS))]
            onsets = [i for i, ch in enumerate(rhythm) if ch == "x"]
            tones = chord_tones(bar)
            for j, st in enumerate(onsets):
                nxt = onsets[j + 1] if j + 1 < len(onsets) else 16
                length = nxt - st
                if b == 3 and j == len(onsets) - 1:
                    target = end_on
                    cur = min((d for d in range(3, 15) if d % 7 == target),
                              key=lambda d: abs(d - cur))
                elif st % 8 == 0:
                    cands = [d for d in range(3 + lift, 15 + lift) if d % 7 in tones]
                    cur = min(cands, key=lambda d: (abs(d - cur), d))
                    if r.rand() < 0.35:
                        up = [d for d in cands if d > cur]
                        if up:
                            cur = up[0]
                else:
                    cur += int(r.choice([-2, -1, -1, 1, 1, 2]))
                    cur = max(2 + lift, min(15 + lift, cur))
                notes.append((b, st, length, cur))
        return notes

    out = []
    for si, name in enumerate(sections):
        first = si * 4
        if name == "A":
            phrases["A"] = gen_phrase(first, 0, 4)
            notes = phrases["A"]
        elif name in ("A2", "A3"):
            base = [n for n in phrases["A"] if n[0] < 3]
            end = 0 if name == "A3" or si == len(sections) - 1 else 4
            tail = [n for n in gen_phrase(first, 0, end) if n[0] == 3]
            notes = base + tail
        else:
            notes = gen_phrase(first, 2, 4)
        for b, st, length, d in notes:
            bar = first + b
            if st % 8 == 0:
                tones = chord_tones(bar)
                if d % 7 not in tones:
                    d = min((x for x in range(d - 3, d + 4) if x % 7 in tones),
                            key=lambda x: (abs(x - d), x))
            out.append((bar, st, length, d))
    return out


# ------------------------------------------------------------- instruments ---
def pad_note(f, n, gate):
    env = sy.adsr(n, SR, 0.35, 0.5, 0.8, 0.9, gate)
    partials = [(1, 1.0), (2, 0.42), (3, 0.22), (4, 0.12), (5, 0.07), (6, 0.04)]
    a = sy.additive(f, n, SR, partials, -5.0)
    b = sy.additive(f, n, SR, partials, 5.0, 1.3)
    return a * env, b * env


def bass_note(f, n, gate):
    env = sy.adsr(n, SR, 0.006, 0.18, 0.65, 0.07, gate)
    return sy.additive(f, n, SR, [(1, 1.0), (2, 0.38), (3, 0.14), (4, 0.05)]) * env


def epiano(f, n):
    t = np.arange(n) / SR
    env = np.exp(-t / 0.32) * np.minimum(1.0, t / 0.003)
    return sy.fm(f, n, SR, 1.0, 1.8, 0.15, 0.2) * env


def lead_note(kind, f, n, gate):
    t = np.arange(n) / SR
    if kind == "bell":
        env = np.exp(-t / 0.7) * np.minimum(1.0, t / 0.004)
        env *= np.clip((gate + 0.6 - t) / 0.6, 0.0, 1.0)
        return sy.fm(f, n, SR, 3.5, 1.4, 0.05, 0.25) * env * 0.9
    vib = 1.0 + 0.004 * np.sin(2 * np.pi * 5.2 * t) * np.clip((t - 0.18) / 0.2, 0.0, 1.0)
    if kind == "square":
        partials = [(1, 1.0), (3, 0.3), (5, 0.14), (7, 0.07), (2, 0.08)]
        env = sy.adsr(n, SR, 0.012, 0.12, 0.7, 0.1, gate)
        return sy.additive(f * vib, n, SR, partials) * env * 0.75
    partials = [(1, 1.0), (2, 0.16), (3, 0.08), (4, 0.03)]     # flute
    env = sy.adsr(n, SR, 0.05, 0.15, 0.85, 0.18, gate)
    breath = sy.filtered_noise(n, SR, int(f), 800, 4000) * 0.03
    return (sy.additive(f * vib, n, SR, partials) + breath) * env


def drum_kit(seed):
    n = int(0.5 * SR)
    t = np.arange(n) / SR
    f = 46.0 + 70.0 * np.exp(-t / 0.035)
    kick = np.sin(np.cumsum(f) / SR * 2 * np.pi) * np.exp(-t / 0.2)
    kick += sy.filtered_noise(n, SR, seed, 1500, 6000) * np.exp(-t / 0.004) * 0.3
    ns = int(0.3 * SR)
    ts = t[:ns]
    snare = sy.filtered_noise(ns, SR, seed + 1, 900, 7000) * np.exp(-ts / 0.085) * 0.8
    snare += np.sin(2 * np.pi * 185.0 * ts) * np.exp(-ts / 0.05) * 0.6
    nh = int(0.12 * SR)
    th = t[:nh]
    hat = sy.filtered_noise(nh, SR, seed + 2, 5500, 10500) * np.exp(-th / 0.022)
    return {"kick": sy.fade(kick, SR, 0.0, 0.05), "snare": sy.fade(snare, SR, 0.0, 0.05),
            "hat": sy.fade(hat, SR, 0.0, 0.02)}


# ----------------------------------------------------------------- render ---
def render(name):
    track = TRACKS[name]
    r = sy.rng(track["seed"])
    key = Key(track["root"], track["scale"])
    six = SR * 60 // (track["bpm"] * 4)                # samples per sixteenth
    assert six * track["bpm"] * 4 == SR * 60, "tempo must give whole samples"
    bar = 16 * six
    loop = sy.Loop(bar * track["bars"], SR)
    prog = track["prog"]

    for b in range(track["bars"]):
        c = prog[b % len(prog)]
        degrees = key.chord(c, track["sevenths"])
        start = b * bar
        # pad: the chord held for the bar, voiced around middle C
        gate = bar / SR
        n = int(gate * SR + 1.0 * SR)
        for i, d in enumerate(degrees):
            p = key.pitch(d)
            while p > track["root"] + 7:
                p -= 12
            while p < track["root"] - 5:
                p += 12
            a, bb = pad_note(sy.midi_hz(p), n, gate)
            loop.add(start, a, 0.055, -0.4 + 0.25 * i)
            loop.add(start, bb, 0.055, 0.4 - 0.25 * i)
        # bass: the chord root two octaves down, fifth on the off hits
        root = key.pitch(c) - 24
        while root > track["root"] - 17:
            root -= 12
        hits = [i for i, ch in enumerate(track["bass"]) if ch == "x"]
        for j, st in enumerate(hits):
            nxt = hits[j + 1] if j + 1 < len(hits) else 16
            g = (nxt - st) * six / SR * 0.85
            p = root + (7 if (j % 2 == 1 and len(hits) > 3) else 0)
            loop.add(start + st * six, bass_note(sy.midi_hz(p), int((g + 0.1) * SR), g), 0.24, 0.0)
        # arpeggio over the chord in the upper octave
        arp = track["arp"]
        step = 2 if arp.endswith("8") else 1
        tones = []
        for d in degrees:
            p = key.pitch(d) + 12
            while p >= track["root"] + 24:
                p -= 12
            tones.append(p)
        tones.sort()
        seq = tones + (tones[-2:0:-1] if arp.startswith("updown") else [])
        for k, st in enumerate(range(0, 16, step)):
            p = seq[k % len(seq)]
            vel = 0.8 + 0.2 * (st % 4 == 0) - 0.1 * r.rand()
            loop.add(start + st * six, epiano(sy.midi_hz(p), int(0.9 * SR)),
                     0.07 * vel, 0.3 if k % 2 else -0.3)

    for b, st, length, d in compose_melody(track, r):
        p = key.pitch(d)
        gate = length * six / SR * 0.92
        n = int((gate + 0.9) * SR)
        loop.add(b * bar + st * six, lead_note(track["lead"], sy.midi_hz(p), n, gate), 0.13, 0.08)

    kit = drum_kit(track["seed"])
    for b in range(track["bars"]):
        for part, gain, pan in (("kick", 0.3, 0.0), ("snare", 0.15, -0.05), ("hat", 0.05, 0.25)):
            pattern = track[part]
            if not pattern:
                continue
            for st, ch in enumerate(pattern.ljust(16, ".")):
                if ch == "x":
                    vel = 1.0 - 0.25 * r.rand() - (0.2 if st % 4 else 0.0)
                    loop.add(b * bar + st * six, kit[part], gain * vel, pan)

    loop.reverb(1.8, track["reverb"], track["seed"] + 9)
    x = sy.soft_limit(loop.buf / (np.max(np.abs(loop.buf)) + 1e-12) * 1.05, 0.85)
    return sy.normalise(x, PEAK_DB)


def main():
    # One track a run, so that the build renders them side by side; --list
    # names the files, "<track>.caf" each.
    if sys.argv[1:] == ["--list"]:
        for name in TRACKS:
            print(name + ".caf")
        return
    if len(sys.argv) != 3 or sys.argv[1] not in TRACKS:
        sys.exit("usage: make_music.py {%s} OUTPUT.caf\n       make_music.py --list" % ",".join(sorted(TRACKS)))
    out = sys.argv[2]
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    x = render(sys.argv[1])
    sf.write(out, sy.to_int16(x), SR, format="CAF", subtype="PCM_16")


if __name__ == "__main__":
    main()
