#!/usr/bin/python3
"""Builds the level bundles and the level list.

  generate.py --list                 names of every file it can write (relative)
  generate.py --out DIR --plist      writes DIR/airports.plist
  generate.py --out DIR --level N    writes DIR/<key>.bundle/* for level N (1-based) and
                                     DIR/playN.png, DIR/playN-iPad.png (its two-player picture)
  generate.py --check                checks every level and prints what it finds

Every level is checked before it is written; a level that breaks a rule
stops the build with the list of problems.
"""
import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "common"))  # artkit, for the renderer

from levelgen import check, export, levels, phone  # noqa: E402

BUNDLE_FILES = ("airport.xml", "bg.png", "night.png", "iPhone_bg.png", "iPhone_night.png", "icon.png")
PICTURES = {"bg.png": "day", "night.png": "night", "iPhone_bg.png": "phone_day",
            "iPhone_night.png": "phone_night", "icon.png": "icon"}


def checked_xml(lv):
    xml = export.airport_xml(lv)
    problems, info = check.check_airport(xml.encode("utf-8"), lv.number)
    if problems:
        sys.stderr.write("level %d (%s) breaks the level rules:\n" % (lv.number, lv.key))
        for p in problems:
            sys.stderr.write("  - %s\n" % p)
        sys.exit(1)
    return xml, info


def write_atomic(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def play_picture_name(lv, suffix):
    return "play%d%s.png" % (lv.number, suffix)


def write_level(lv, out):
    from levelgen import render      # cairo is needed only to draw
    xml, _ = checked_xml(lv)
    folder = os.path.join(out, lv.key + ".bundle")
    os.makedirs(folder, exist_ok=True)
    write_atomic(os.path.join(folder, "airport.xml"), xml.encode("utf-8"))
    for name, kind in PICTURES.items():
        tmp = os.path.join(folder, name + ".tmp.png")
        render.render(lv, kind, tmp)
        os.replace(tmp, os.path.join(folder, name))
    # The two-player confirmation view's picture of the level, beside the bundles.
    for suffix, size in render.PLAY_SIZES.items():
        name = play_picture_name(lv, suffix)
        tmp = os.path.join(out, name + ".tmp.png")
        render.play_picture(os.path.join(folder, "bg.png"), size, tmp)
        os.replace(tmp, os.path.join(out, name))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out")
    ap.add_argument("--level", type=int)
    ap.add_argument("--plist", action="store_true")
    ap.add_argument("--list", action="store_true")
    ap.add_argument("--check", action="store_true")
    a = ap.parse_args()
    all_levels = levels.all_levels()
    if a.list:
        print("airports.plist")
        for lv in all_levels:
            for f in BUNDLE_FILES:
                print("%s.bundle/%s" % (lv.key, f))
            for suffix in ("", "-iPad"):
                print(play_picture_name(lv, suffix))
        return
    if a.check:
        for lv in all_levels:
            xml, info = checked_xml(lv)
            print("level %d %-14s runways %d, taxi paths %d, gates %d, crossings %d, trails %d"
                  % (lv.number, lv.key, info["runways"], info["taxi_paths"], info["gates"],
                     info["crossings"], info["trails"]))
            centre = export.phone_window(lv)
            _, spare = phone.best_window(info["view_points"])
            screen = check.PHONE_SCREENS[0]
            x0, y0, x1, y1 = screen.window(phone.offset_for(screen, centre))
            print("  phones show x %.0f..%.0f, y %.0f..%.0f, %.0f units to spare" % (x0, x1, y0, y1, spare))
        return
    if not a.out:
        ap.error("--out is needed")
    os.makedirs(a.out, exist_ok=True)
    if a.plist:
        write_atomic(os.path.join(a.out, "airports.plist"), export.level_list(all_levels))
    if a.level is not None:
        if not 1 <= a.level <= len(all_levels):
            ap.error("no level %d" % a.level)
        write_level(all_levels[a.level - 1], a.out)


if __name__ == "__main__":
    main()
