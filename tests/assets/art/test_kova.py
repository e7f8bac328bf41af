"""The message box holds its text and buttons where the box lays them out,
and each button skin has a pressed state of its size that looks different."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import artcheck  # noqa: E402

SKINS = [("kova_button_%s_upSkin.png" % c, "kova_button_%s_downSkin.png" % c) for c in ("white", "green", "red")]


class MessageBoxImages(unittest.TestCase):
    def load(self, name):
        path = artcheck.res(name)
        self.assertTrue(os.path.isfile(path), "missing " + name)
        self.assertEqual(artcheck.png_info(path)[2], 6, name + " should be RGBA")
        return artcheck.Image(path)

    def test_box_frames_the_text_and_the_buttons(self):
        box = self.load("kova_messageBox.png")
        # Text at (34, 41, 250, 58); buttons up to 121 wide centred at x 94,
        # 160 and 223 on y 124, 34 high: all of it on the opaque panel.
        self.assertEqual((box.w, box.h), (320, 160))
        for x, y in ((34, 41), (283, 98), (34, 107), (283, 140), (160, 124)):
            with self.subTest(point=(x, y)):
                self.assertGreater(box.max_alpha(x, y, 1, 1), 200)

    def test_skins_stretch_from_their_middle_and_show_when_pressed(self):
        for up, down in SKINS:
            with self.subTest(skin=up):
                a, b = self.load(up), self.load(down)
                self.assertEqual((a.w, a.h), (b.w, b.h))
                self.assertEqual(a.h, 34)  # the button height
                self.assertFalse(a.data == b.data, "both states look the same")
                # The middle column and row are what stretches: opaque.
                self.assertGreater(a.max_alpha(a.w // 2, a.h // 2, 1, 1), 200)


if __name__ == "__main__":
    artcheck.main()
