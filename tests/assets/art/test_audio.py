"""Every sound decodes through libsndfile, stays below -1 dBFS, and starts and
ends so that it plays (effects) or loops (music) without a click."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import artcheck  # noqa: E402
import numpy as np  # noqa: E402
import soundfile as sf  # noqa: E402

PEAK = 10 ** (-1.0 / 20)          # -1 dBFS
EFFECTS = {  # file: (container, shortest, longest seconds)
    "landing1.mp3": ("MP3", 2.0, 10.0),
    "takeoff1.mp3": ("MP3", 2.0, 10.0),
    "crash.mp3": ("MP3", 1.0, 6.0),
    "beep.caf": ("CAF", 0.1, 1.5),
}
MUSIC = ["bgmusic.caf"] + ["theme%d.caf" % i for i in range(1, 7)]


def load(name):
    path = artcheck.res(name)
    info = sf.info(path)
    data, rate = sf.read(path, always_2d=True, dtype="float64")
    return info, data, rate


def seam_step(x):
    """The jump from the last frame back to the first, against the largest
    steps inside the file (99.9th percentile), per channel."""
    inner = np.abs(np.diff(x, axis=0))
    limit = np.percentile(inner, 99.9, axis=0)
    jump = np.abs(x[0] - x[-1])
    return jump, limit


class Sounds(unittest.TestCase):
    def test_effects(self):
        for name, (container, shortest, longest) in EFFECTS.items():
            with self.subTest(name=name):
                info, x, rate = load(name)
                self.assertEqual(info.format, container)
                self.assertIn(info.channels, (1, 2))
                self.assertIn(rate, (22050, 44100))
                self.assertTrue(shortest <= len(x) / rate <= longest, len(x) / rate)
                self.assertLessEqual(np.max(np.abs(x)), PEAK, "clips or is too hot")
                self.assertGreater(np.max(np.abs(x)), 0.1, "nearly silent")
                # starts and ends in silence: no click when it starts or stops
                edge = int(0.005 * rate)
                self.assertLess(np.max(np.abs(x[:2])), 0.02)
                self.assertLess(np.max(np.abs(x[-edge:])), 0.01)

    def test_music_loops(self):
        lengths = set()
        for name in MUSIC:
            with self.subTest(name=name):
                info, x, rate = load(name)
                self.assertEqual(info.format, "CAF")
                self.assertEqual(info.subtype, "PCM_16")
                seconds = len(x) / rate
                self.assertTrue(16.0 <= seconds <= 40.0, seconds)
                self.assertLessEqual(np.max(np.abs(x)), PEAK)
                rms = np.sqrt(np.mean(x ** 2))
                self.assertGreater(rms, 0.05, "too quiet to be music")
                jump, limit = seam_step(x)
                self.assertTrue(np.all(jump <= limit), "click at the loop point: %s > %s" % (jump, limit))
                # no silent gap at either end of the loop
                edge = int(0.05 * rate)
                self.assertGreater(np.sqrt(np.mean(x[:edge] ** 2)), rms * 0.1)
                self.assertGreater(np.sqrt(np.mean(x[-edge:] ** 2)), rms * 0.1)
                lengths.add(len(x))
        self.assertGreater(len(lengths), 1, "every airport should not sound the same")

    def test_tracks_differ(self):
        first = {}
        for name in MUSIC:
            _, x, _ = load(name)
            first[name] = x[:22050].tobytes()
        self.assertEqual(len(set(first.values())), len(MUSIC))

    def test_seam_check_catches_a_cut(self):
        # the loop check must see a loop cut in the middle of a waveform
        t = np.arange(22050) / 22050.0
        tone = np.sin(2 * np.pi * 220.0 * t)[:, None]
        cut = tone[: 22050 - 25]
        jump, limit = seam_step(cut)
        self.assertTrue(np.all(jump > limit))
        jump, limit = seam_step(tone)
        self.assertTrue(np.all(jump <= limit))


if __name__ == "__main__":
    artcheck.main()
