"""Velmora's small software synthesiser (numpy only).

Everything is deterministic: noise comes from numpy's legacy RandomState with
fixed seeds. Music is rendered into a circular buffer of exactly one loop, so
note tails and reverb wrap around to the start and the loop joins without a
click; effects are rendered into plain buffers that start and end in silence.
"""
import math

import numpy as np

TWO_PI = 2.0 * math.pi


def midi_hz(n):
    return 440.0 * 2.0 ** ((n - 69) / 12.0)


def rng(seed):
    return np.random.RandomState(seed)


# --------------------------------------------------------------- envelopes ---
def adsr(n, sr, a, d, s, r, gate):
    """Attack, decay, sustain level, release; gate = seconds the key is held."""
    t = np.arange(n) / sr
    env = np.empty(n)
    env[:] = s
    att = t < a
    env[att] = t[att] / max(a, 1e-6)
    dec = (t >= a) & (t < a + d)
    env[dec] = 1.0 - (1.0 - s) * (t[dec] - a) / max(d, 1e-6)
    level_at_gate = np.interp(gate, t, env) if n else 0.0
    rel = t >= gate
    env[rel] = level_at_gate * np.clip(1.0 - (t[rel] - gate) / max(r, 1e-6), 0.0, 1.0)
    return env


def fade(x, sr, fin, fout):
    """Raised-cosine fade in and out (seconds) applied in place along axis 0."""
    n = len(x)
    a = min(n, int(fin * sr))
    b = min(n, int(fout * sr))
    if a:
        w = 0.5 - 0.5 * np.cos(np.linspace(0, math.pi, a))
        x[:a] *= w[:, None] if x.ndim == 2 else w
    if b:
        w = 0.5 + 0.5 * np.cos(np.linspace(0, math.pi, b))
        x[n - b:] *= w[:, None] if x.ndim == 2 else w
    return x


# ------------------------------------------------------------------ voices ---
def additive(freq, n, sr, partials, detune_cents=0.0, phase=0.0):
    """Sum of harmonics [(number, amplitude), ...] of a (possibly gliding) pitch.

    freq may be a number or an array of n instantaneous frequencies.
    """
    f = np.broadcast_to(np.asarray(freq, dtype=np.float64), (n,)) * 2.0 ** (detune_cents / 1200.0)
    ph = np.cumsum(f) / sr * TWO_PI + phase
    out = np.zeros(n)
    nyq = sr / 2.0
    fmax = float(np.max(f)) if n else 0.0
    for h, amp in partials:
        if fmax * h < nyq * 0.92:
            out += amp * np.sin(h * ph)
    return out


def fm(freq, n, sr, ratio, index_start, index_end, decay):
    t = np.arange(n) / sr
    idx = index_end + (index_start - index_end) * np.exp(-t / decay)
    mod = np.sin(TWO_PI * freq * ratio * t)
    return np.sin(TWO_PI * freq * t + idx * mod)


def filtered_noise(n, sr, seed, lo, hi, tilt=0.0):
    """White noise band-limited to lo..hi Hz by an FFT mask with soft edges.

    tilt < 0 makes it darker (the amplitude falls by (f / 1000) ** tilt).
    """
    x = rng(seed).standard_normal(n)
    spectrum = np.fft.rfft(x)
    f = np.fft.rfftfreq(n, 1.0 / sr)
    mask = np.ones_like(f)
    if lo > 0:
        mask *= 1.0 / (1.0 + (lo / np.maximum(f, 1e-3)) ** 4)
    if hi < sr / 2:
        mask *= 1.0 / (1.0 + (f / hi) ** 4)
    if tilt:
        mask *= (np.maximum(f, 20.0) / 1000.0) ** tilt
    y = np.fft.irfft(spectrum * mask, n)
    return y / (np.max(np.abs(y)) + 1e-12)


# ----------------------------------------------------------- circular mixing ---
class Loop:
    """A stereo buffer of one loop; sounds that run past the end wrap round."""

    def __init__(self, seconds_exact_samples, sr):
        self.n = int(seconds_exact_samples)
        self.sr = sr
        self.buf = np.zeros((self.n, 2))

    def add(self, start, mono, gain=1.0, pan=0.0):
        """Adds a mono sound at sample `start` (wrapping), pan -1..1."""
        left = gain * math.cos((pan + 1) * math.pi / 4)
        right = gain * math.sin((pan + 1) * math.pi / 4)
        self.add_stereo(start, np.stack([mono * left, mono * right], -1))

    def add_stereo(self, start, st):
        pos = int(start) % self.n
        m = len(st)
        while m > 0:
            k = min(m, self.n - pos)
            self.buf[pos:pos + k] += st[:k]
            st = st[k:]
            m -= k
            pos = 0

    def reverb(self, seconds, mix, seed, predelay=0.02):
        """Circular convolution with a decaying-noise impulse response."""
        n_ir = int(seconds * self.sr)
        r = rng(seed)
        t = np.arange(n_ir) / self.sr
        env = np.exp(-6.9 * t / seconds)
        out = np.zeros_like(self.buf)
        for ch in range(2):
            ir = r.standard_normal(n_ir) * env
            ir[: int(predelay * self.sr)] = 0.0
            # darken the tail: a gentle moving average
            ir = np.convolve(ir, np.ones(4) / 4.0, mode="same")
            ir /= math.sqrt(np.sum(ir ** 2)) + 1e-12
            full = np.zeros(self.n)
            full[: min(n_ir, self.n)] = ir[: self.n]
            wet = np.fft.irfft(np.fft.rfft(self.buf[:, ch]) * np.fft.rfft(full), self.n)
            out[:, ch] = wet
        self.buf = self.buf + mix * out


def normalise(x, peak_db):
    peak = np.max(np.abs(x))
    target = 10.0 ** (peak_db / 20.0)
    return x * (target / peak) if peak > 0 else x


def soft_limit(x, knee=0.8):
    """Leaves samples below the knee alone and rounds off the rest."""
    y = x.copy()
    over = np.abs(x) > knee
    y[over] = np.sign(x[over]) * (knee + (1 - knee) * np.tanh((np.abs(x[over]) - knee) / (1 - knee)))
    return y


def to_int16(x):
    return np.clip(np.rint(x * 32767.0), -32768, 32767).astype(np.int16)
