"""Writes a level's airport file and the level list.

The airport file is read by the game's level readers: element names are
case-sensitive, numbers are written in the C locale, points are children
"x" and "y", and every path is the element's text as SVG path data (one
moveto followed by absolute lines and quadratic curves) in file space,
whose y axis is the picture's moved up by the scene height.
"""
import plistlib
from xml.sax.saxutils import escape

from . import check, phone
from .geom import fmt


def _point(tag, p, indent):
    return "%s<%s><x>%s</x><y>%s</y></%s>\n" % (indent, tag, fmt(p[0]), fmt(p[1]), tag)


def phone_window(lv):
    """The centre (picture space) of the window the phones show of the level."""
    draft = _airport_xml(lv, {})
    _, info = check.check_airport(draft.encode("utf-8"), lv.number)
    if not info.get("view_points"):
        return (check.SCENE_W * 0.5, check.SCENE_H * 0.5)
    centre, _ = phone.best_window(info["view_points"])
    return centre


def airport_xml(lv):
    return _airport_xml(lv, phone.offsets(phone_window(lv)))


def _airport_xml(lv, offsets):
    out = ['<?xml version="1.0" encoding="UTF-8"?>\n',
           "<!-- %s: generated from the level definitions; do not edit. -->\n" % escape(lv.title),
           "<airport>\n",
           "  <music>%s</music>\n" % escape(lv.music)]
    for tag in ("iphone-offset", "iphone4-offset"):
        out.append(_point(tag, offsets.get(tag, (0.0, 0.0)), "  "))
    for rw in lv.runways:
        i = "    "
        out.append("  <runway>\n")
        out.append("%s<name>%s</name>\n" % (i, escape(rw.name)))
        out.append("%s<minSpawnInterval>%s</minSpawnInterval>\n" % (i, fmt(rw.min_spawn_interval)))
        out.append("%s<arrivalScore>%d</arrivalScore>\n" % (i, rw.arrival_score))
        out.append("%s<departureScore>%d</departureScore>\n" % (i, rw.departure_score))
        out.append("%s<arrivalTime>%s</arrivalTime>\n" % (i, fmt(rw.arrival_time)))
        out.append("%s<departureTime>%s</departureTime>\n" % (i, fmt(rw.departure_time)))
        out.append(_point("start", rw.game_start(), i))
        out.append(_point("end", rw.game_end(), i))
        out.append("%s<width>%s</width>\n" % (i, fmt(rw.width)))
        if rw.approach:
            out.append("%s<approachPath>%s</approachPath>\n" % (i, rw.approach.svg()))
        if rw.line_up:
            out.append("%s<lineUpPath>%s</lineUpPath>\n" % (i, rw.line_up.svg()))
        if rw.leave:
            out.append("%s<leavePath>%s</leavePath>\n" % (i, rw.leave.svg()))
        for p, disabled in rw.taxi:
            attr = ' disabled="true"' if disabled else ""
            out.append("%s<taxiPath%s>%s</taxiPath>\n" % (i, attr, p.svg()))
        for p in rw.taxi_back:
            out.append("%s<taxiBackPath>%s</taxiBackPath>\n" % (i, p.svg()))
        out.append("  </runway>\n")
    for t in lv.trails:
        i = "    "
        out.append("  <trail>\n")
        out.append("%s<name>%s</name>\n" % (i, escape(t.name)))
        out.append("%s<path>%s</path>\n" % (i, t.path.svg()))
        out.append("%s<sprites>%s</sprites>\n" % (i, escape(t.sprites)))
        out.append("%s<speed>%s</speed>\n" % (i, fmt(t.speed)))
        out.append("%s<interval-min>%s</interval-min>\n" % (i, fmt(t.interval_min)))
        out.append("%s<interval-max>%s</interval-max>\n" % (i, fmt(t.interval_max)))
        out.append("%s<animated>%d</animated>\n" % (i, 1 if t.animated else 0))
        out.append("  </trail>\n")
    out.append("  <traffic>\n")
    for day, hour, incoming, outgoing in lv.traffic:
        out.append("    <interval><start><day>%d</day><hour>%d</hour></start>"
                   "<incoming>%d</incoming><outgoing>%d</outgoing></interval>\n"
                   % (day, hour, incoming, outgoing))
    out.append("  </traffic>\n")
    out.append("</airport>\n")
    return "".join(out)


def level_list(levels):
    """The "airports" plist: one dictionary per level, its "bundle" naming X for X.bundle."""
    items = [{"bundle": lv.key, "title": lv.title} for lv in levels]
    return plistlib.dumps(items, fmt=plistlib.FMT_XML, sort_keys=True)
