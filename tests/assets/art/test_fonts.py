"""The bitmap fonts read the way the engine reads them: one page that exists
at the declared size, every printable ASCII character inside it, and kerning
pairs that apply."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import artcheck  # noqa: E402
import fnt  # noqa: E402

FONTS = ["Helvetica32.fnt", "Helvetica-Bold32.fnt"]
MAX_TEXTURE = 2048


class BitmapFonts(unittest.TestCase):
    def each(self):
        for name in FONTS:
            with self.subTest(font=name):
                yield name, fnt.Font(artcheck.res(name))

    def test_common_line_and_single_page(self):
        for name, f in self.each():
            self.assertIsNotNone(f.common)
            self.assertEqual(f.page_count, 1)
            self.assertLessEqual(f.scale_w, MAX_TEXTURE)
            self.assertLessEqual(f.scale_h, MAX_TEXTURE)
            self.assertTrue(0 < f.base <= f.line_height)
            self.assertEqual(len(f.pages), 1)
            pid, image = f.pages[0]
            self.assertEqual(pid, 0)
            path = artcheck.res(image)
            self.assertTrue(os.path.isfile(path), image)
            w, h, ctype = artcheck.png_info(path)
            self.assertEqual((w, h), (f.scale_w, f.scale_h))
            self.assertEqual(ctype, 6)

    def test_characters(self):
        for name, f in self.each():
            page = artcheck.Image(artcheck.res(f.pages[0][1]))
            for c in range(32, 127):
                self.assertIn(c, f.chars, "%s lacks %r" % (name, chr(c)))
            for c, d in f.chars.items():
                self.assertLess(c, 2048)
                self.assertTrue(0 <= d["x"] and 0 <= d["y"] and d["x"] + d["w"] <= page.w
                                and d["y"] + d["h"] <= page.h, "%s: %d off the page" % (name, c))
                self.assertGreaterEqual(d["xadvance"], 0)
                if chr(c).isalnum():
                    self.assertGreater(d["w"] * d["h"], 0)
                    self.assertGreater(page.max_alpha(d["x"], d["y"], d["w"], d["h"]), 0,
                                       "%s: %r is blank" % (name, chr(c)))
                    # the glyph sits inside the line
                    self.assertGreaterEqual(d["yoffset"] + d["h"], 0)
                    self.assertLessEqual(d["yoffset"], f.line_height)
            self.assertGreater(f.chars[32]["xadvance"], 0)

    def test_kerning(self):
        for name, f in self.each():
            self.assertGreater(len(f.kerning), 0)
            for key, amount in f.kerning.items():
                self.assertIn(key >> 16, f.chars)
                self.assertIn(key & 0xFFFF, f.chars)
                self.assertNotEqual(amount, 0)
            # A and V pull together; the reverse order is its own pair
            self.assertLess(f.kern(ord("A"), ord("V")), 0)
            self.assertLess(f.width("AV"), f.chars[65]["xadvance"] + f.chars[86]["xadvance"])

    def test_hud_texts_fit_their_slots(self):
        # the HUD shows its labels at 26/32 of the font size in slots of
        # (1024 - 180) / 4 points on a 1024-point window
        f = fnt.Font(artcheck.res("Helvetica32.fnt"))
        for text in ("Landings: 999", "Takeoffs: 999", "Cash: $-99999", "Day: 99"):
            self.assertLess(f.width(text) * 26 / 32, (1024 - 180) / 4, text)


if __name__ == "__main__":
    artcheck.main()
