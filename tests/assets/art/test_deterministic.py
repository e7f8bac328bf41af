"""Running the generators again gives the same bytes as the bundle holds."""
import filecmp
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import artcheck  # noqa: E402

ASSETS = None
# generator, arguments after the output folder, files it writes
RUNS = [
    ("sprites/make_sprites.py", [], ["Sprites.plist", "objects.png", "clouds.png",
                                     "vehicles.png", "crash.png"]),
    ("hud/make_hud.py", [], ["hud.png", "timer.png", "takeOff-dn.png", "fps_images.png"]),
    ("fonts/make_fonts.py", [], ["Helvetica32.fnt", "Helvetica32.png",
                                 "Helvetica-Bold32.fnt", "Helvetica-Bold32.png"]),
    ("audio/make_sfx.py", [], ["landing1.mp3", "takeoff1.mp3", "crash.mp3", "beep.caf"]),
    ("effects/make_effects.py", [], ["fire.png", "streak.png", "particle_sample.plist"]),
    ("kova/make_kova.py", [], ["kova_messageBox.png", "kova_button_green_downSkin.png"]),
]


class Deterministic(unittest.TestCase):
    def test_same_bytes_again(self):
        with tempfile.TemporaryDirectory() as tmp:
            for script, extra, files in RUNS:
                subprocess.run([sys.executable, "-B", os.path.join(ASSETS, script), tmp] + extra, check=True)
                for name in files:
                    with self.subTest(file=name):
                        self.assertTrue(filecmp.cmp(os.path.join(tmp, name), artcheck.res(name),
                                                    shallow=False), name + " differs")
            out = os.path.join(tmp, "theme4.caf")
            subprocess.run([sys.executable, "-B", os.path.join(ASSETS, "audio/make_music.py"), "theme4", out],
                           check=True)
            self.assertTrue(filecmp.cmp(out, artcheck.res("theme4.caf"), shallow=False))


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: test_deterministic.py RESOURCES_DIR ASSETS_DIR")
    ASSETS = sys.argv.pop(2)
    artcheck.main()
