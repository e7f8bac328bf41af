"""Sprites.plist defines every sprite name the play scene looks up, with the
frame counts it needs, and every rectangle lies on a drawing of its image."""
import os
import plistlib
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import artcheck  # noqa: E402

SHEET_RECTS = ["plane level", "plane level night", "shadow level", "plane selection"]
BANKING = ["plane left", "plane left night", "shadow left",
           "plane right", "plane right night", "shadow right"]
ICONS = ["requesting taxi", "requesting taxi red"]
# names picked at random frames of; each with its night twin where the game asks
TRAILS = ["cars", "boats", "trucks"]

POINT = re.compile(r"^\{\s*(-?[0-9.]+)\s*,\s*(-?[0-9.]+)\s*\}$")


def parse_pair(s):
    m = POINT.match(s)
    if not m:
        raise ValueError("not a point or size string: %r" % s)
    return float(m.group(1)), float(m.group(2))


def rect(d):
    x, y = parse_pair(d["origin"])
    w, h = parse_pair(d["size"])
    return x, y, w, h


class SpriteDefinitions(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(artcheck.res("Sprites.plist"), "rb") as f:
            cls.defs = plistlib.load(f)
        cls.images = {}

    def image(self, name):
        if name not in self.images:
            path = artcheck.res(name)
            self.assertTrue(os.path.isfile(path), "missing image " + name)
            self.images[name] = artcheck.Image(path)
        return self.images[name]

    def assert_drawn(self, image, d, what):
        """The rectangle is given, lies inside the image and is not empty."""
        self.assertIn("origin", d, what + ": no origin")
        self.assertIn("size", d, what + ": no size")
        x, y, w, h = rect(d)
        img = self.image(image)
        self.assertGreater(w, 0, what)
        self.assertGreater(h, 0, what)
        self.assertTrue(0 <= x and 0 <= y and x + w <= img.w and y + h <= img.h,
                        "%s: rectangle %s outside %s (%dx%d)" % (what, (x, y, w, h), image, img.w, img.h))
        self.assertGreater(img.max_alpha(x, y, w, h), 0, what + ": rectangle is blank")

    def frames(self, name):
        d = self.defs[name]
        self.assertIsInstance(d.get("frames"), list, name + " has no frames")
        return d["frames"]

    def test_every_name_the_scene_uses_is_defined(self):
        wanted = (["plane sprite sheet", "clouds", "crash"] + SHEET_RECTS + BANKING + ICONS
                  + TRAILS + [t + " night" for t in TRAILS])
        missing = [n for n in wanted if n not in self.defs]
        self.assertEqual(missing, [])

    def test_sheet_and_its_rectangles(self):
        sheet = self.defs["plane sprite sheet"]
        self.assertEqual(sheet["image"], "objects.png")
        if "capacity" in sheet:
            self.assertIsInstance(sheet["capacity"], int)
            self.assertGreaterEqual(sheet["capacity"], 4)   # shadow, day, night, selection
        for name in SHEET_RECTS:
            with self.subTest(name=name):
                self.assert_drawn(sheet["image"], self.defs[name], name)

    def test_banking_sets(self):
        image = self.defs["plane sprite sheet"]["image"]
        n = len(self.frames("plane left"))
        self.assertGreaterEqual(n, 2, "banking needs a level frame and at least one bank")
        for name in BANKING:
            with self.subTest(name=name):
                frames = self.frames(name)
                self.assertEqual(len(frames), n, name + ": every banking set has the count of plane left")
                for i, f in enumerate(frames):
                    self.assert_drawn(image, f, "%s frame %d" % (name, i))
        # frame 0 is the level look of each set
        self.assertEqual(rect(self.frames("plane left")[0]), rect(self.defs["plane level"]))
        self.assertEqual(rect(self.frames("plane left night")[0]), rect(self.defs["plane level night"]))
        self.assertEqual(rect(self.frames("shadow left")[0]), rect(self.defs["shadow level"]))

    def test_banking_frames_keep_the_body_size(self):
        # the node scales the body by the level width once; frames that changed
        # size would make the aircraft grow or jump while banking
        day = rect(self.defs["plane level"])[2:]
        night = rect(self.defs["plane level night"])[2:]
        shadow = rect(self.defs["shadow level"])[2:]
        self.assertEqual(night[1], day[1], "day and night bodies share their height and anchor")
        for name, size in (("plane left", day), ("plane right", day), ("shadow left", shadow),
                           ("shadow right", shadow), ("plane left night", night),
                           ("plane right night", night)):
            for f in self.frames(name):
                self.assertEqual(rect(f)[2:], size, name)

    def test_right_hand_night_frames_are_their_own_drawings(self):
        # the node mirrors the day and shadow sprites for a right bank but never
        # the night sprite, so its right-hand banks must be drawn apart (and
        # differ from the left-hand ones beyond the level frame)
        image = self.image(self.defs["plane sprite sheet"]["image"])
        left = self.frames("plane left night")
        right = self.frames("plane right night")
        for i in range(1, len(left)):
            same = image.region(*rect(left[i])) == image.region(*rect(right[i]))
            self.assertFalse(same, "night frame %d is the same for both banks" % i)

    def test_request_icons_are_whole_sprites(self):
        for name in ICONS:
            with self.subTest(name=name):
                d = self.defs[name]
                self.assert_drawn(d["image"], d, name)

    def test_random_frame_sprites(self):
        self.assertGreaterEqual(len(self.frames("clouds")), 4,
                                "a crowded sky uses frame 3 of the clouds")
        for name in ["clouds"] + TRAILS + [t + " night" for t in TRAILS]:
            with self.subTest(name=name):
                d = self.defs[name]
                frames = self.frames(name)
                self.assertGreaterEqual(len(frames), 1)
                for i, f in enumerate(frames):
                    self.assert_drawn(f.get("image", d.get("image")), f, "%s frame %d" % (name, i))

    def test_night_twins_match_their_day_frames(self):
        # the node shows frame k of the night twin over frame k of the day sprite
        for name in TRAILS:
            with self.subTest(name=name):
                day, night = self.frames(name), self.frames(name + " night")
                self.assertEqual(len(day), len(night))
                for a, b in zip(day, night):
                    self.assertEqual(rect(a)[2:], rect(b)[2:])

    def test_crash_animation(self):
        d = self.defs["crash"]
        self.assertIn("image", d)
        self.assert_drawn(d["image"], d, "crash still")
        frames = self.frames("crash")
        self.assertGreaterEqual(len(frames), 2)
        for i, f in enumerate(frames):
            # the animation cuts every frame from the definition's own image
            self.assertNotIn("image", f)
            self.assert_drawn(d["image"], f, "crash frame %d" % i)

    def test_definitions_use_only_known_keys(self):
        keys = {"image", "origin", "size", "flipX", "flipY", "frames", "capacity"}
        for name, d in self.defs.items():
            self.assertLessEqual(set(d), keys, name)
            for f in d.get("frames", []):
                self.assertLessEqual(set(f), keys - {"frames", "capacity"}, name)


if __name__ == "__main__":
    artcheck.main()
