#!/usr/bin/python3
"""Tests of the generated levels.

Test_bundles     the built level list and bundles: every file present, pictures
                 (and each level's two-player picture)
                 at their sizes, airport files well formed with the elements
                 the readers expect and within the level rules, difficulty
                 growing from level to level (needs VELMORA_RESOURCES_DIR, the
                 build's Resources folder after building velmora_resources).
Test_rules       the level check catches each broken rule (fixtures made by
                 breaking a good airport file in one place), also a phone that
                 shows a gate, a holding point, a runway's touchdown point, the
                 turn-off at the end of a landing roll or the last of an
                 approach out of view or under the HUD or the command panel.
Test_deterministic  the generator writes the same bytes on every run.
"""
import math
import os
import plistlib
import re
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, os.pardir, os.pardir, os.pardir, "assets", "levels")
sys.path.insert(0, ROOT)

from levelgen import check, export, levels  # noqa: E402

PICTURE_SIZES = {"bg.png": (1024, 768), "night.png": (1024, 768), "iPhone_bg.png": (1024, 768),
                 "iPhone_night.png": (1024, 768), "icon.png": (256, 192)}


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise AssertionError("%s is not a PNG file" % path)
    return struct.unpack(">II", head[16:24])


def resources():
    d = os.environ.get("VELMORA_RESOURCES_DIR")
    if not d:
        raise unittest.SkipTest("set VELMORA_RESOURCES_DIR to the build's Resources folder")
    if not os.path.isfile(os.path.join(d, "airports.plist")):
        raise AssertionError("no airports.plist in %s: build the velmora_resources target first" % d)
    return d


class Test_bundles(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = resources()
        with open(os.path.join(cls.dir, "airports.plist"), "rb") as f:
            cls.items = plistlib.load(f)
        cls.roots = []
        for item in cls.items:
            with open(os.path.join(cls.dir, item["bundle"] + ".bundle", "airport.xml"), "rb") as f:
                cls.roots.append((f.read()))

    def test_level_list_names_six_bundles(self):
        self.assertEqual(len(self.items), 6)
        names = [item["bundle"] for item in self.items]
        self.assertEqual(len(set(names)), 6)
        for name in names:
            self.assertRegex(name, r"^[A-Za-z0-9]+$")
            self.assertTrue(os.path.isdir(os.path.join(self.dir, name + ".bundle")), name)

    def test_every_picture_exists_at_its_size(self):
        for item in self.items:
            for name, size in PICTURE_SIZES.items():
                path = os.path.join(self.dir, item["bundle"] + ".bundle", name)
                with self.subTest(path=path):
                    self.assertTrue(os.path.isfile(path))
                    self.assertEqual(png_size(path), size)

    def test_every_level_has_its_two_player_picture(self):
        for number in range(1, len(self.items) + 1):
            for suffix, size in (("", (128, 96)), ("-iPad", (256, 192))):
                path = os.path.join(self.dir, "play%d%s.png" % (number, suffix))
                with self.subTest(path=path):
                    self.assertTrue(os.path.isfile(path))
                    self.assertEqual(png_size(path), size)

    def test_airport_files_have_the_elements_the_readers_expect(self):
        for number, data in enumerate(self.roots, 1):
            with self.subTest(level=number):
                root = ET.fromstring(data)
                self.assertEqual(root.findtext("music"), "theme%d.caf" % number)
                for tag in ("iphone-offset", "iphone4-offset"):
                    self.assertIsNotNone(root.find(tag + "/x"))
                    self.assertIsNotNone(root.find(tag + "/y"))
                runways = root.findall("runway")
                self.assertGreater(len(runways), 0)
                for rw in runways:
                    for tag in ("name", "minSpawnInterval", "arrivalScore", "departureScore",
                                "arrivalTime", "departureTime", "start/x", "start/y", "end/x",
                                "end/y", "width"):
                        self.assertIsNotNone(rw.find(tag), tag)
                    self.assertTrue(rw.find("approachPath") is not None or rw.find("taxiPath") is not None)
                    for tag in ("approachPath", "lineUpPath", "leavePath", "taxiPath", "taxiBackPath"):
                        for p in rw.findall(tag):
                            self.assertRegex(p.text, r"^M [-0-9.]+ [-0-9.]+( [LQ]( [-0-9.]+)+)+$")
                intervals = root.findall("traffic/interval")
                self.assertGreater(len(intervals), 0)
                for iv in intervals:
                    for tag in ("start/day", "start/hour", "incoming", "outgoing"):
                        self.assertIsNotNone(iv.find(tag), tag)
                trails = root.findall("trail")
                self.assertGreater(len(trails), 0)
                for t in trails:
                    for tag in ("name", "path", "sprites", "speed"):
                        self.assertIsNotNone(t.find(tag), tag)

    def test_airport_files_keep_the_level_rules(self):
        for number, data in enumerate(self.roots, 1):
            with self.subTest(level=number):
                problems, _ = check.check_airport(data, number)
                self.assertEqual(problems, [])

    def test_difficulty_grows(self):
        facts = [check.check_airport(data, n)[1] for n, data in enumerate(self.roots, 1)]
        roots = [ET.fromstring(d) for d in self.roots]
        # Level 1: one runway, one route out and one route in.
        self.assertEqual(facts[0]["runways"], 1)
        self.assertEqual(len(roots[0].findall("runway/taxiPath")), 1)
        self.assertEqual(len(roots[0].findall("runway/taxiBackPath")), 1)
        # Level 2 has several gates; from level 3 on two runways and crossings.
        self.assertGreater(facts[1]["gates"], 2)
        for f in facts[2:]:
            self.assertGreaterEqual(f["runways"], 2)
            self.assertGreater(f["crossings"], 0)
        # Somewhere from level 5 on two runways run parallel.
        self.assertTrue(any(self.has_parallel(r) for r in roots[4:]))
        self.assertTrue(self.has_parallel(roots[4]))
        # The first day's traffic grows from level to level.
        day1 = []
        for r in roots:
            total = 0
            for iv in r.findall("traffic/interval"):
                if iv.findtext("start/day") == "1":
                    total += int(iv.findtext("incoming")) + int(iv.findtext("outgoing"))
            day1.append(total)
        self.assertEqual(day1, sorted(day1))
        self.assertLess(day1[0], day1[-1])

    def test_phone_offsets_show_one_window_inside_the_scene(self):
        for number, data in enumerate(self.roots, 1):
            root = ET.fromstring(data)
            ox, oy = float(root.findtext("iphone-offset/x")), float(root.findtext("iphone-offset/y"))
            qx, qy = float(root.findtext("iphone4-offset/x")), float(root.findtext("iphone4-offset/y"))
            # 480 x 320 points, layer scale 0.8, layer at (240 - 512 + ox, 160 - 384 - oy).
            px, py = 240 - 512 + ox, 160 - 384 - oy
            low = ((0 - px) / 0.8, (480 - px) / 0.8, (0 - py) / 0.8, (320 - py) / 0.8)
            # 960 x 640 pixels, layer scale 1.6, layer at (480 - 512 + qx, 320 - 384 - qy).
            px, py = 480 - 512 + qx, 320 - 384 - qy
            high = ((0 - px) / 1.6, (960 - px) / 1.6, (0 - py) / 1.6, (640 - py) / 1.6)
            with self.subTest(level=number):
                for a, b in zip(low, high):
                    self.assertAlmostEqual(a, b, places=3)
                x0, x1, y0, y1 = low
                self.assertAlmostEqual(x1 - x0, 600)
                self.assertTrue(0 <= x0 and x1 <= 1024 and 0 <= y0 and y1 <= 768, low)

    def test_phones_show_what_the_player_needs(self):
        for number, data in enumerate(self.roots, 1):
            root = ET.fromstring(data)
            _, info = check.check_airport(data, number)
            points = info["view_points"]
            # Every gate and, for every runway, where its aircraft come down,
            # touch down, roll out, turn off, hold, line up and lift off.
            self.assertEqual(len([w for w, _, _ in points if w.startswith("gate at")]),
                             len({(round(g[0]), round(g[1])) for g in self.gates(root)}))
            for rw in root.findall("runway"):
                roles = {w.split("' ", 1)[1] for w, _, _ in points
                         if w.startswith("runway '%s' " % rw.findtext("name"))}
                if rw.find("approachPath") is not None:
                    self.assertLessEqual({"final approach", "touchdown point", "landing roll", "landing roll end",
                                          "turn-off onto taxi-back path 0"}, roles)
                if rw.find("lineUpPath") is not None:
                    self.assertLessEqual({"holding point", "take-off start", "take-off roll", "take-off roll end"}, roles)
            for screen in check.PHONE_SCREENS:
                with self.subTest(level=number, screen=screen.name):
                    self.assertEqual(check.phone_view_problems(root, points, (screen,)), [])

    @staticmethod
    def gates(root):
        out = []
        for rw in root.findall("runway"):
            out += [check.parse_path(t.text)[0][0] for t in rw.findall("taxiPath")]
            out += [check.parse_path(t.text)[0][-1] for t in rw.findall("taxiBackPath")]
        return out

    @staticmethod
    def has_parallel(root):
        dirs = []
        for rw in root.findall("runway"):
            sx, sy = float(rw.findtext("start/x")), float(rw.findtext("start/y"))
            ex, ey = float(rw.findtext("end/x")), float(rw.findtext("end/y"))
            dirs.append(math.atan2(ey - sy, ex - sx))
        return any(abs(math.sin(a - b)) < 0.02 for i, a in enumerate(dirs) for b in dirs[i + 1:])


class Test_rules(unittest.TestCase):
    """Each case breaks one rule in a good airport file; the check must say so."""

    @classmethod
    def setUpClass(cls):
        cls.good = export.airport_xml(levels.all_levels()[2])   # two runways, crossings

    def assert_caught(self, xml, words, number=3):
        problems, _ = check.check_airport(xml.encode("utf-8"), number)
        self.assertTrue(any(words in p for p in problems), "no problem mentions %r: %r" % (words, problems))

    def replace_first(self, pattern, repl):
        out, n = re.subn(pattern, repl, self.good, count=1)
        self.assertEqual(n, 1, pattern)
        return out

    def test_good_file_passes(self):
        self.assertEqual(check.check_airport(self.good.encode("utf-8"), 3)[0], [])

    def test_each_broken_rule_is_reported(self):
        cases = [
            ("no traffic", re.sub(r"<traffic>.*</traffic>", "", self.good, flags=re.S), "no traffic"),
            ("wrong music", self.good.replace("theme3.caf", "theme1.caf"), "music"),
            ("runway names repeat", self.good.replace("<name>08</name>", "<name>09</name>"), "used twice"),
            ("trail names repeat", self.good.replace("<name>bay-south</name>", "<name>bay-north</name>"),
             "used twice"),
            ("approach without taxi-back",
             re.sub(r"<taxiBackPath>[^<]*</taxiBackPath>\n", "", self.good), "needs a taxi-back"),
            ("taxi path ends elsewhere",
             self.replace_first(r"(<taxiPath>[^<]*) L ([-0-9.]+) ([-0-9.]+)</taxiPath>", r"\1 L \2 -300</taxiPath>"),
             "does not end where the line-up"),
            ("taxi-back starts differ",
             re.sub(r"(<taxiBackPath>M )([-0-9.]+)", lambda m: m.group(1) + str(float(m.group(2)) + 1), self.good,
                    count=2).replace("<taxiBackPath>M ", "<taxiBackPath>M ", 1),
             "start at one point"),
            ("short approach",
             self.replace_first(r"<approachPath>[^<]*</approachPath>",
                                "<approachPath>M 100 -438 L 350 -438</approachPath>"), "at least 300"),
            ("go-around leaves the box",
             self.replace_first(r"<approachPath>M [-0-9.]+ [-0-9.]+",
                                "<approachPath>M -150 -568"), "go-around box"),
            ("second moveto",
             self.replace_first(r"<leavePath>M ([-0-9.]+) ([-0-9.]+)",
                                r"<leavePath>M \1 \2 M \1 \2"), "one moveto"),
            ("closed path", self.replace_first(r"</leavePath>", " Z</leavePath>"), "must not close"),
            ("unknown command", self.replace_first(r"</leavePath>", " A 1 1 0 0 1 5 5</leavePath>"),
             "unrecognised path command"),
            ("bad sprites", self.good.replace("<sprites>boats</sprites>", "<sprites>planes</sprites>", 1),
             "is not one of"),
            ("trail starts on screen",
             self.replace_first(r"<path>M [-0-9.]+ [-0-9.]+", "<path>M 500 -400"), "inside the scene"),
            ("not well formed", self.good.replace("</airport>", ""), "not well formed"),
        ]
        for name, xml, words in cases:
            with self.subTest(name):
                self.assert_caught(xml, words)

    def with_offset_placing(self, what, screen_point, screen=check.PHONE_SCREENS[0]):
        """The good file with its "iphone-offset" moved so that the point the
        check calls `what` appears at `screen_point` (points, y up) on a phone."""
        _, info = check.check_airport(self.good.encode("utf-8"), 3)
        p = {w: q for w, q, _ in info["view_points"]}[what]
        L = screen.layer_scale()
        ox = screen_point[0] - L * p[0] - (screen.width * 0.5 - check.SCENE_W * 0.5)
        oy = (screen.height * 0.5 - check.SCENE_H * 0.5) - (screen_point[1] - L * p[1])
        return re.sub(r"<iphone-offset><x>[^<]*</x><y>[^<]*</y></iphone-offset>",
                      "<iphone-offset><x>%r</x><y>%r</y></iphone-offset>" % (ox, oy), self.good, count=1)

    def test_phones_must_show_what_the_player_needs(self):
        # Where a point lands on the 480 x 320 point window (y up): under the
        # HUD's bar, quit button and timer plate, under the command panel on
        # either side (up to three buttons from 40 points below the top, 20
        # in from the edge), off the window or at its very edge.
        cases = [
            ("gate at 245, 170", (240, 312), "gate at 245, 170 lies under the HUD bar"),
            ("gate at 245, 170", (25, 8), "lies under the quit button"),
            ("gate at 245, 170", (440, 12), "lies under the timer plate"),
            ("runway '09' holding point", (60, 200), "holding point lies under the command panel on the left"),
            ("runway '09' holding point", (420, 270), "holding point lies under the command panel on the right"),
            ("runway '08' touchdown point", (500, 160), "touchdown point is out of view"),
            ("runway '08' take-off start", (240, -30), "take-off start is out of view"),
            ("gate at 533, 170", (475, 160), "closer than 10 units to the edge of the view"),
            # 9.6 points (12 units) below the bar: an aircraft would clear
            # it, the runway's strip would not.
            ("runway '09' touchdown point", (240, 287.9), "touchdown point is closer than 14 units to the HUD bar"),
            ("crossing of '09' on runway '08' taxi path 0", (108, 200),
             "crossing of '09' on runway '08' taxi path 0 is closer than 10 units to the command panel on the left"),
            # Past the end of its landing roll an arrival rolls on along the
            # runway to where its taxi-back path turns off: that junction,
            # the roll before it and the last of the approach count too, with
            # the panel on either side.
            ("runway '09' turn-off onto taxi-back path 0", (420, 270),
             "runway '09' turn-off onto taxi-back path 0 lies under the command panel on the right"),
            ("runway '08' turn-off onto taxi-back path 1", (60, 250),
             "runway '08' turn-off onto taxi-back path 1 lies under the command panel on the left"),
            ("runway '09' landing roll", (440, 270), "runway '09' landing roll lies under the command panel on the right"),
            ("runway '09' final approach", (100, 270),
             "runway '09' final approach lies under the command panel on the left"),
            ("runway '08' take-off roll", (240, 316), "runway '08' take-off roll lies under the HUD bar"),
        ]
        for what, at, words in cases:
            with self.subTest(what=what, at=at):
                problems, _ = check.check_airport(self.with_offset_placing(what, at).encode("utf-8"), 3)
                # Both phones read "iphone-offset": both report it.
                for name in ("phone", "phone2x"):
                    self.assertTrue(any(p.startswith(name + ": ") and words in p for p in problems),
                                    "%s: no problem mentions %r: %r" % (name, words, problems))
        # The same point well inside the window, clear of everything.
        problems, _ = check.check_airport(self.with_offset_placing("gate at 245, 170", (240, 160)).encode("utf-8"), 3)
        self.assertEqual([p for p in problems if "gate at 245, 170" in p], [])

    def test_a_window_beyond_the_picture_is_refused(self):
        xml = re.sub(r"<iphone-offset><x>[^<]*</x>", "<iphone-offset><x>400</x>", self.good, count=1)
        problems, _ = check.check_airport(xml.encode("utf-8"), 3)
        self.assertTrue(any("beyond the scene's picture" in p for p in problems), problems)

    def test_a_level_no_phone_window_can_hold_is_refused(self):
        # One runway along the top of the scene and its stands at the foot:
        # the tablet shows it all, but no 600 x 400 window holds both, so
        # whatever offset the generator chooses, the check refuses the level
        # for the phones, and for nothing else.
        from levelgen.geom import Path
        from levelgen.model import Level, Runway
        lv = Level(1, "FarApart", "Far Apart")
        rw = Runway("09", (180, 150), (820, 150))
        rw.approach = Path([(-90, 290), (110, 150, 110), rw.at(170)])
        rw.line_up = Path([(240, 200), (240, 150, 28), rw.at(95)])
        rw.leave = Path([rw.at(440), (900, 150), (1000, 130, 90), (1120, 50)])
        rw.taxi.append((Path([(430, 690), (430, 600), (240, 600, 24), (240, 200)], 24), False))
        rw.taxi_back.append(Path([rw.at(345), (590, 150, 34), (590, 600, 26), (530, 600, 22), (530, 690)], 24))
        lv.runways.append(rw)
        lv.traffic = [(1, 9, 1, 1)]
        problems, _ = check.check_airport(export.airport_xml(lv).encode("utf-8"), 1)
        self.assertTrue(problems)
        self.assertEqual([p for p in problems if not p.startswith(("phone: ", "phone2x: "))], [])
        self.assertTrue(any("out of view" in p for p in problems), problems)

    def test_gates_too_close(self):
        lv = levels.all_levels()[1]
        rw = lv.runways[0]
        p, _ = rw.taxi[0]
        q = rw.taxi[1][0]
        from levelgen.geom import Path
        # Move the second departure gate next to the first one.
        moved = Path([(p.start[0] + 20, p.start[1])] + [pc[-1] for pc in q.pieces], 0)
        rw.taxi[1] = (moved, False)
        problems, _ = check.check_airport(export.airport_xml(lv).encode("utf-8"), 2)
        self.assertTrue(any("closer than" in x for x in problems), problems)

    def test_holding_point_on_the_runway(self):
        lv = levels.all_levels()[0]
        rw = lv.runways[0]
        from levelgen.geom import Path
        rw.line_up = Path([(240, 410), (240, 400), rw.at(95)], 5)
        rw.taxi[0] = (Path([rw.taxi[0][0].start, (430, 548), (240, 548), (240, 410)], 20), False)
        problems, _ = check.check_airport(export.airport_xml(lv).encode("utf-8"), 1)
        self.assertTrue(any("too close to the runway" in x for x in problems), problems)

    def test_rolling_onto_a_runway_without_a_stop(self):
        lv = levels.all_levels()[2]
        r1, r2 = lv.runways
        from levelgen.geom import Path
        hold = r2.line_up.start
        # Slides onto runway 09 at a shallow angle, where the game would not stop it.
        r2.taxi[0] = (Path([(400, 170), (400, 212), (150, 212), (100, 300), (300, 330), (540, 420), hold], 10), False)
        problems, _ = check.check_airport(export.airport_xml(lv).encode("utf-8"), 3)
        self.assertTrue(any("runs onto runway '09' without a crossing stop" in x for x in problems), problems)

    def test_routes_meeting_head_on(self):
        lv = levels.all_levels()[0]
        rw = lv.runways[0]
        from levelgen.geom import Path
        # An arrival route driving the departure route backwards, gate to holding point.
        out = rw.taxi[0][0]
        rw.taxi_back.append(Path(list(reversed(out.flat(2.0))), 0))
        problems, _ = check.check_airport(export.airport_xml(lv).encode("utf-8"), 1)
        self.assertTrue(any("in opposite directions" in x for x in problems), problems)

    def test_crossings_are_found_where_routes_cross_a_runway(self):
        problems, info = check.check_airport(self.good.encode("utf-8"), 3)
        self.assertGreater(info["crossings"], 0)
        # Level 1 has a single runway and no crossing.
        xml1 = export.airport_xml(levels.all_levels()[0])
        self.assertEqual(check.check_airport(xml1.encode("utf-8"), 1)[1]["crossings"], 0)


class Test_deterministic(unittest.TestCase):
    def test_same_bytes_every_run(self):
        outs = []
        with tempfile.TemporaryDirectory() as tmp:
            for k in range(2):
                d = os.path.join(tmp, str(k))
                subprocess.run([sys.executable, "-B", os.path.join(ROOT, "generate.py"), "--out", d,
                                "--plist", "--level", "1"], check=True)
                files = {}
                for base, _, names in os.walk(d):
                    for n in names:
                        with open(os.path.join(base, n), "rb") as f:
                            files[os.path.relpath(os.path.join(base, n), d)] = f.read()
                outs.append(files)
        self.assertEqual(sorted(outs[0]), sorted(outs[1]))
        self.assertEqual(len(outs[0]), 9)
        for name in outs[0]:
            self.assertEqual(outs[0][name], outs[1][name], name)


if __name__ == "__main__":
    unittest.main()
