"""Every image the HUD and the command panel name exists, pressed images
differ from their rest images, and the frame-rate character map has a cell for
each of "./0123456789"."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import artcheck  # noqa: E402

# (rest image, pressed or selected image) of every button
PAIRS = [
    ("quit-up.png", "quit-dn.png"),
    ("pause-up.png", "pause-dn.png"),
    ("resume-up.png", "resume-dn.png"),
    ("doubleSpeed_upSkin.png", "doubleSpeed_downSkin.png"),
    ("soundOn.png", "soundOff.png"),
    ("musicOn.png", "musicOff.png"),
] + [("%s-up.png" % s, "%s-dn.png" % s)
     for s in ("slowDown", "goAround", "taxi", "lineUp", "takeOff", "cross", "doNotCross")]
SINGLE = ["hud.png", "timer.png", "flipControls.png", "multiplayer.png", "fps_images.png"]


class HudImages(unittest.TestCase):
    def load(self, name):
        path = artcheck.res(name)
        self.assertTrue(os.path.isfile(path), "missing " + name)
        w, h, ctype = artcheck.png_info(path)
        self.assertEqual(ctype, 6, name + " should be RGBA")
        img = artcheck.Image(path)
        self.assertGreater(img.max_alpha(0, 0, img.w, img.h), 0, name + " is blank")
        return img

    def test_every_image_exists_and_shows_something(self):
        for name in SINGLE + [n for p in PAIRS for n in p]:
            with self.subTest(name=name):
                self.load(name)

    def test_states_share_a_size_and_look_different(self):
        for a, b in PAIRS:
            with self.subTest(button=a):
                ia, ib = self.load(a), self.load(b)
                self.assertEqual((ia.w, ia.h), (ib.w, ib.h))
                self.assertFalse(ia.data == ib.data, "both states look the same")

    def test_top_bar_spans_a_1024_point_window(self):
        # the HUD scales the bar by window width / bar width
        self.assertEqual(self.load("hud.png").w, 1024)

    def test_two_player_badge_fits_beside_the_day_label(self):
        # centred 20 points from the left edge: wider than 40 would leave the screen
        self.assertLessEqual(self.load("multiplayer.png").w, 40)

    def test_frame_rate_digits(self):
        img = self.load("fps_images.png")
        self.assertEqual(img.h % 24, 0)
        self.assertEqual(img.w % 16, 0)
        per_row = img.w // 16
        for i, ch in enumerate("./0123456789"):
            with self.subTest(char=ch):
                row, col = divmod(i, per_row)
                self.assertLess(row, img.h // 24)
                self.assertGreater(img.max_alpha(col * 16, row * 24, 16, 24), 0)


if __name__ == "__main__":
    artcheck.main()
