"""Draws a level's pictures with cairo: day, night, phone variants and icon.

Everything is drawn from the level's own data: taxiways are the strokes of
the taxi, taxi-back and line-up paths, runways the strips between their
"start" and "end" points, roads the roads whose lanes are trails.  Random
details (trees, mowing stripes, windows) come from a generator seeded with
the level's seed, so every run writes the same bytes.
"""
import math
import random

import artkit as ak  # assets/common, put on the path by generate.py
import cairo

from . import geom
from .geom import add, sub, mul, unit, perp, dist, lerp, resample, seg_dist

W, H = geom.SCENE_W, geom.SCENE_H


def rgb(colour, a=None):
    """A palette name or "#RRGGBB" as floats, with alpha when given."""
    c = ak.rgb(colour)
    return c if a is None else c + (a,)


# The game's palette (artkit.PALETTE) under the names the drawing uses.
GRASS = rgb("grass")
GRASS_STRIPE = rgb("grass_stripe")
WATER = rgb("water")
SAND = rgb("sand")
RUNWAY = rgb("runway")
TAXIWAY = rgb("taxiway")
MARKING = rgb("markings")
TAXI_LINE = rgb("yellow")
APRON = rgb("concrete")
ROOF = rgb("roof")
ROAD = rgb("road")
NIGHT_BASE = rgb("night_tint")
EDGE_LIGHT = rgb("light_warm")
TAXI_EDGE_LIGHT = rgb("light_blue")
CENTRE_LIGHT = rgb("light_green")
WINDOW_LIGHT = rgb("window_light")
RED_LIGHT = rgb("light_red")

TAXI_WIDTH = 14.0

# Stroke glyphs for runway designators on a 4 x 6 grid (y down).
GLYPHS = {
    "0": [[(0, 0), (4, 0), (4, 6), (0, 6), (0, 0)]],
    "1": [[(1, 1), (2, 0), (2, 6)], [(1, 6), (3, 6)]],
    "2": [[(0, 0), (4, 0), (4, 3), (0, 3), (0, 6), (4, 6)]],
    "3": [[(0, 0), (4, 0), (4, 6), (0, 6)], [(1, 3), (4, 3)]],
    "4": [[(0, 0), (0, 3), (4, 3)], [(3, 0), (3, 6)]],
    "5": [[(4, 0), (0, 0), (0, 3), (4, 3), (4, 6), (0, 6)]],
    "6": [[(4, 0), (0, 0), (0, 6), (4, 6), (4, 3), (0, 3)]],
    "7": [[(0, 0), (4, 0), (4, 6)]],
    "8": [[(0, 0), (4, 0), (4, 6), (0, 6), (0, 0)], [(0, 3), (4, 3)]],
    "9": [[(4, 3), (0, 3), (0, 0), (4, 0), (4, 6), (0, 6)]],
    "L": [[(0, 0), (0, 6), (4, 6)]],
    "R": [[(0, 6), (0, 0), (4, 0), (4, 3), (0, 3), (4, 6)]],
    "C": [[(4, 0), (0, 0), (0, 6), (4, 6)]],
}


def polygon(ctx, pts):
    ctx.move_to(*pts[0])
    for p in pts[1:]:
        ctx.line_to(*p)
    ctx.close_path()


def runway_corners(rw, extra=0.0):
    d, s = rw.dir, rw.side
    hw = rw.width / 2.0 + extra
    a = sub(rw.start, mul(d, extra))
    b = add(rw.end, mul(d, extra))
    return [add(a, mul(s, -hw)), add(b, mul(s, -hw)), add(b, mul(s, hw)), add(a, mul(s, hw))]


def point_in_polygon(p, poly):
    x, y = p
    inside = False
    n = len(poly)
    for i in range(n):
        x1, y1 = poly[i]
        x2, y2 = poly[(i + 1) % n]
        if (y1 > y) != (y2 > y):
            xi = x1 + (y - y1) * (x2 - x1) / (y2 - y1)
            if x < xi:
                inside = not inside
    return inside


class Scene:
    """Precomputed geometry shared by the day and night drawings."""

    def __init__(self, level):
        self.level = level
        self.taxi_paths = []
        seen = set()
        for p in level.all_taxi_paths():
            if id(p) not in seen:
                seen.add(id(p))
                self.taxi_paths.append(p)
        self.taxi_polys = [p.flat(3.0) for p in self.taxi_paths]
        self.taxi_segments = []
        for pts in self.taxi_polys:
            for i in range(len(pts) - 1):
                self.taxi_segments.append((pts[i], pts[i + 1]))
        self.grid = {}
        for a, b in self.taxi_segments:
            for cell in self._cells(a, b):
                self.grid.setdefault(cell, []).append((a, b))

    @staticmethod
    def _cells(a, b, size=32):
        x0, x1 = sorted((a[0], b[0]))
        y0, y1 = sorted((a[1], b[1]))
        for cx in range(int(math.floor((x0 - 20) / size)), int(math.floor((x1 + 20) / size)) + 1):
            for cy in range(int(math.floor((y0 - 20) / size)), int(math.floor((y1 + 20) / size)) + 1):
                yield (cx, cy)

    def taxi_distance(self, p):
        cell = (int(math.floor(p[0] / 32)), int(math.floor(p[1] / 32)))
        best = 1e9
        for a, b in self.grid.get(cell, ()):
            best = min(best, seg_dist(p, a, b))
        return best

    def on_runway(self, p, margin=0.0):
        for rw in self.level.runways:
            if point_in_polygon(p, runway_corners(rw, margin)):
                return True
        return False

    def on_pavement(self, p, margin=0.0):
        if self.taxi_distance(p) < TAXI_WIDTH / 2 + margin:
            return True
        if self.on_runway(p, margin):
            return True
        for poly in self.level.aprons:
            if point_in_polygon(p, poly):
                return True
        return False

    def ground_free(self, p, clearance):
        """True where a tree may stand: grass, away from pavement, roads and water."""
        lv = self.level
        if self.on_runway(p, clearance + 40) or self.taxi_distance(p) < TAXI_WIDTH / 2 + clearance:
            return False
        for poly in lv.aprons + lv.water + lv.sand + lv.parking + [f[0] for f in lv.fields]:
            if point_in_polygon(p, poly):
                return False
            if min(seg_dist(p, poly[i], poly[(i + 1) % len(poly)]) for i in range(len(poly))) < clearance:
                return False
        for road in lv.roads:
            pts = road.path.flat(6.0)
            if min(seg_dist(p, pts[i], pts[i + 1]) for i in range(len(pts) - 1)) < road.width / 2 + clearance:
                return False
        for corners, width in lv.rivers:
            pts = geom.Path(corners, 60).flat(6.0)
            if min(seg_dist(p, pts[i], pts[i + 1]) for i in range(len(pts) - 1)) < width / 2 + 8 + clearance:
                return False
        for t in lv.terminals:
            if dist(p, t.centre) < max(t.size) / 2 + clearance + 6:
                return False
        return True


# ---------------------------------------------------------------- day layers

def draw_grass(ctx, lv, rng):
    ctx.set_source_rgb(*GRASS)
    ctx.paint()
    # Mowing stripes: broad bands across the field, slightly darker.
    ctx.save()
    ctx.translate(W / 2, H / 2)
    ctx.rotate(math.radians(-12))
    ctx.set_source_rgba(*GRASS_STRIPE, 0.55)
    band = 36
    for i in range(-20, 21, 2):
        ctx.rectangle(-900, i * band, 1800, band)
    ctx.fill()
    ctx.restore()
    # A little texture: faint darker and lighter speckles.
    for _ in range(1400):
        x, y = rng.uniform(0, W), rng.uniform(0, H)
        r = rng.uniform(1.0, 2.6)
        if rng.random() < 0.5:
            ctx.set_source_rgba(*GRASS_STRIPE, 0.35)
        else:
            ctx.set_source_rgba(0.56, 0.70, 0.42, 0.25)
        ctx.arc(x, y, r, 0, 2 * math.pi)
        ctx.fill()


def draw_fields(ctx, lv):
    for poly, colour in lv.fields:
        polygon(ctx, poly)
        ctx.set_source_rgb(*rgb(colour))
        ctx.fill_preserve()
        ctx.set_source_rgba(0.30, 0.38, 0.22, 0.35)
        ctx.set_line_width(1.5)
        ctx.stroke()
        # Furrows along the longest edge.
        a, b = poly[0], poly[1]
        d = unit(sub(b, a))
        n = perp(d)
        ctx.save()
        polygon(ctx, poly)
        ctx.clip()
        ctx.set_source_rgba(0, 0, 0, 0.07)
        ctx.set_line_width(1.2)
        for k in range(-60, 60):
            p = add(a, mul(n, k * 6))
            ctx.move_to(*add(p, mul(d, -600)))
            ctx.line_to(*add(p, mul(d, 600)))
        ctx.stroke()
        ctx.restore()


def draw_water(ctx, lv):
    for poly in lv.sand:
        polygon(ctx, poly)
        ctx.set_source_rgb(*SAND)
        ctx.fill()
    for corners, width in lv.rivers:
        p = geom.Path(corners, 60)
        ctx.set_line_cap(cairo.LINE_CAP_BUTT)
        ctx.set_line_join(cairo.LINE_JOIN_ROUND)
        p.trace(ctx)
        ctx.set_source_rgb(*SAND)
        ctx.set_line_width(width + 14)
        ctx.stroke()
        p.trace(ctx)
        ctx.set_source_rgb(*WATER)
        ctx.set_line_width(width)
        ctx.stroke()
        for off, dash in ((-0.22, [26, 40]), (0.18, [18, 46])):
            lane = geom.Path(geom.offset_polyline([c[:2] for c in corners], width * off), 60)
            lane.trace(ctx)
            ctx.set_source_rgba(1, 1, 1, 0.13)
            ctx.set_line_width(1.4)
            ctx.set_line_cap(cairo.LINE_CAP_ROUND)
            ctx.set_dash(dash, 7)
            ctx.stroke()
            ctx.set_dash([])
    for poly in lv.water:
        polygon(ctx, poly)
        ctx.set_source_rgb(*WATER)
        ctx.fill()
        # A lighter rim and a few wave marks.
        polygon(ctx, poly)
        ctx.set_source_rgba(1, 1, 1, 0.16)
        ctx.set_line_width(3)
        ctx.stroke()
    rng = random.Random(lv.seed + 5)
    ctx.set_source_rgba(1, 1, 1, 0.12)
    ctx.set_line_width(1.4)
    for poly in lv.water:
        xs = [p[0] for p in poly]
        ys = [p[1] for p in poly]
        for _ in range(90):
            x, y = rng.uniform(min(xs), max(xs)), rng.uniform(min(ys), max(ys))
            if point_in_polygon((x, y), poly) and point_in_polygon((x + 14, y), poly):
                ctx.move_to(x, y)
                ctx.curve_to(x + 4, y - 3, x + 8, y - 3, x + 12, y)
                ctx.stroke()


def draw_roads(ctx, lv, night=False):
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.set_line_cap(cairo.LINE_CAP_BUTT)
    for road in lv.roads:
        road.path.trace(ctx)
        ctx.set_source_rgba(0.23, 0.25, 0.22, 0.5)
        ctx.set_line_width(road.width + 4)
        ctx.stroke()
    for road in lv.roads:
        road.path.trace(ctx)
        ctx.set_source_rgb(*ROAD)
        ctx.set_line_width(road.width)
        ctx.stroke()
    for road in lv.roads:
        if road.width >= 10:
            road.path.trace(ctx)
            ctx.set_source_rgba(*MARKING, 0.55)
            ctx.set_line_width(1.0)
            ctx.set_dash([7, 7])
            ctx.stroke()
            ctx.set_dash([])
    for poly in lv.parking:
        polygon(ctx, poly)
        ctx.set_source_rgb(*ROAD)
        ctx.fill()
        xs = [p[0] for p in poly]
        ys = [p[1] for p in poly]
        ctx.save()
        polygon(ctx, poly)
        ctx.clip()
        ctx.set_source_rgba(*MARKING, 0.5)
        ctx.set_line_width(0.8)
        for y in range(int(min(ys)) + 4, int(max(ys)), 22):
            for x in range(int(min(xs)) + 4, int(max(xs)) - 4, 7):
                ctx.move_to(x, y)
                ctx.line_to(x, y + 9)
        ctx.stroke()
        ctx.restore()


def draw_strips(ctx, lv):
    """The mown grass strip around each runway, a shade lighter than the field."""
    for rw in lv.runways:
        polygon(ctx, runway_corners(rw, 38))
        ctx.set_source_rgba(0.62, 0.76, 0.47, 0.22)
        ctx.fill()


def draw_aprons(ctx, lv):
    for poly in lv.aprons:
        polygon(ctx, poly)
        ctx.set_source_rgb(*APRON)
        ctx.fill_preserve()
        ctx.set_source_rgba(0, 0, 0, 0.18)
        ctx.set_line_width(1.5)
        ctx.stroke()
        # Concrete slab joints.
        xs = [p[0] for p in poly]
        ys = [p[1] for p in poly]
        ctx.save()
        polygon(ctx, poly)
        ctx.clip()
        ctx.set_source_rgba(0, 0, 0, 0.06)
        ctx.set_line_width(1)
        for x in range(int(min(xs)) // 20 * 20, int(max(xs)) + 20, 20):
            ctx.move_to(x + 0.5, min(ys))
            ctx.line_to(x + 0.5, max(ys))
        for y in range(int(min(ys)) // 20 * 20, int(max(ys)) + 20, 20):
            ctx.move_to(min(xs), y + 0.5)
            ctx.line_to(max(xs), y + 0.5)
        ctx.stroke()
        ctx.restore()


def clip_outside_aprons(ctx, lv):
    """Clips drawing to the ground outside the aprons (taxilanes there are paint only)."""
    ctx.rectangle(-50, -50, W + 100, H + 100)
    for poly in lv.aprons:
        polygon(ctx, poly)
    ctx.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
    ctx.clip()
    ctx.set_fill_rule(cairo.FILL_RULE_WINDING)


def draw_taxiways(ctx, sc):
    ctx.save()
    clip_outside_aprons(ctx, sc.level)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    for p in sc.taxi_paths:
        p.trace(ctx)
        ctx.set_source_rgba(0.30, 0.32, 0.30, 0.55)
        ctx.set_line_width(TAXI_WIDTH + 4)
        ctx.stroke()
    for p in sc.taxi_paths:
        p.trace(ctx)
        ctx.set_source_rgb(*TAXIWAY)
        ctx.set_line_width(TAXI_WIDTH)
        ctx.stroke()
    ctx.restore()


def draw_taxi_lines(ctx, sc):
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    for p in sc.taxi_paths:
        p.trace(ctx)
        ctx.set_source_rgb(*TAXI_LINE)
        ctx.set_line_width(1.4)
        ctx.stroke()


def draw_glyphs(ctx, text, centre, up, height):
    """Stroke glyphs whose tops point along `up`, centred at `centre`."""
    u = unit(up)
    right = perp(u)     # the reader's right when facing along u
    k = height / 6.0
    gap = 1.6
    total = len(text) * 4 + (len(text) - 1) * gap
    ctx.set_line_width(k * 0.95)
    ctx.set_line_cap(cairo.LINE_CAP_SQUARE)
    ctx.set_line_join(cairo.LINE_JOIN_MITER)
    for i, ch in enumerate(text):
        x0 = -total / 2 + i * (4 + gap)
        for stroke in GLYPHS[ch]:
            for j, (gx, gy) in enumerate(stroke):
                lx = (x0 + gx) * k
                ly = (gy - 3) * k
                p = add(add(centre, mul(right, lx)), mul(u, -ly))
                if j == 0:
                    ctx.move_to(*p)
                else:
                    ctx.line_to(*p)
        ctx.stroke()


def draw_runway(ctx, rw, bold=1.0):
    d, s = rw.dir, rw.side
    hw = rw.width / 2.0
    # Shoulder, then asphalt.
    polygon(ctx, runway_corners(rw, 3))
    ctx.set_source_rgba(0.33, 0.35, 0.33, 0.7)
    ctx.fill()
    polygon(ctx, runway_corners(rw))
    ctx.set_source_rgb(*RUNWAY)
    ctx.fill()
    ctx.set_source_rgb(*MARKING)
    L = rw.length
    # Edge lines.
    ctx.set_line_width(1.3 * bold)
    ctx.set_line_cap(cairo.LINE_CAP_BUTT)
    for side in (-1, 1):
        a = rw.at(2, side * (hw - 2))
        b = rw.at(L - 2, side * (hw - 2))
        ctx.move_to(*a)
        ctx.line_to(*b)
    ctx.stroke()
    # Threshold bars ("piano keys") at both ends and the designators.
    names = rw.designators()
    for end in (0, 1):
        s0 = 5.0 if end == 0 else L - 5.0
        sgn = 1.0 if end == 0 else -1.0
        bars = 6
        span = rw.width - 8
        bw = span / (bars * 2 - 1)
        for i in range(bars * 2 - 1):
            if i % 2:
                continue
            off = -span / 2 + i * bw + bw / 2
            a = rw.at(s0, off)
            b = rw.at(s0 + sgn * 22, off)
            ctx.set_line_width(bw * 0.9)
            ctx.move_to(*a)
            ctx.line_to(*b)
            ctx.stroke()
        up = mul(d, sgn)
        height = min(17.0, rw.width * 0.56)
        number, letter = names[end][:2], names[end][2:]
        if letter:
            # The letter stands nearer the threshold, the number beyond it.
            draw_glyphs(ctx, letter, rw.at(s0 + sgn * 36, 0), up, height * 0.9)
            draw_glyphs(ctx, number, rw.at(s0 + sgn * 58, 0), up, height)
        else:
            draw_glyphs(ctx, number, rw.at(s0 + sgn * 40, 0), up, height)
        # Touchdown zone and aiming point markings.
        for sd, wd, ln in ((80, 1.8, 12), (104, 3.6, 22)):
            for side in (-1, 1):
                off = side * hw * 0.5
                a = rw.at(s0 + sgn * sd, off)
                b = rw.at(s0 + sgn * (sd + ln), off)
                ctx.set_line_width(wd * bold)
                ctx.move_to(*a)
                ctx.line_to(*b)
                ctx.stroke()
    # Dashed centre line between the designators.
    a = rw.at(60, 0)
    b = rw.at(L - 60, 0)
    ctx.set_line_width(1.4 * bold)
    ctx.set_dash([12, 9])
    ctx.move_to(*a)
    ctx.line_to(*b)
    ctx.stroke()
    ctx.set_dash([])


def hold_points(lv):
    """Holding positions: where the game stops taxiing aircraft.

    Departures hold at the end of their taxi path; on every route the
    crossing stops are found with the game's own rule (`check.crossings`),
    so the painted bars are where aircraft really wait.
    """
    from . import check
    runways = [{"name": rw.name, "start": rw.game_start(), "end": rw.game_end(), "width": rw.width}
               for rw in lv.runways]
    marks = []
    routes = []
    for rw in lv.runways:
        for p, _ in rw.taxi:
            marks.append((p.end, p.end_direction()))
            routes.append((p, (rw.name,)))
        for p in rw.taxi_back:
            routes.append((p, ()))
    for path, skip in routes:
        pts = path.flat(1.0)
        game = [geom.to_game(p) for p in pts]
        for _, q in check.crossings(game, runways, skip):
            p = geom.to_game(q)             # mirroring twice returns to picture space
            i = min(range(len(pts) - 1), key=lambda k: seg_dist(p, pts[k], pts[k + 1]))
            marks.append((p, unit(sub(pts[i + 1], pts[i]))))
    out = []
    for p, d in marks:
        if all(dist(p, q) > 6 for q, _ in out):
            out.append((p, d))
    return out


def draw_hold_marks(ctx, lv):
    ctx.set_source_rgb(*TAXI_LINE)
    ctx.set_line_cap(cairo.LINE_CAP_BUTT)
    for p, d in hold_points(lv):
        n = perp(d)
        hw = TAXI_WIDTH / 2
        for k, dashed in ((0.0, False), (2.8, False), (5.6, True), (8.4, True)):
            c = add(p, mul(d, k - 2.0))
            a = add(c, mul(n, -hw))
            b = add(c, mul(n, hw))
            ctx.set_line_width(1.3)
            if dashed:
                ctx.set_dash([2.6, 1.8])
            ctx.move_to(*a)
            ctx.line_to(*b)
            ctx.stroke()
            ctx.set_dash([])


def draw_stands(ctx, lv):
    for p, into in lv.stands:
        u = unit(into)
        n = perp(u)
        # Stop bar ahead of the nose and a safety box around the stand.
        ctx.set_source_rgba(*MARKING, 0.9)
        ctx.set_line_width(1.2)
        a = add(p, mul(u, 13))
        ctx.move_to(*add(a, mul(n, -5)))
        ctx.line_to(*add(a, mul(n, 5)))
        ctx.stroke()
        ctx.set_source_rgba(0.85, 0.25, 0.2, 0.35)
        ctx.set_line_width(0.9)
        ctx.set_dash([3, 2.5])
        box = [add(add(p, mul(u, -14)), mul(n, -15)), add(add(p, mul(u, 18)), mul(n, -15)),
               add(add(p, mul(u, 18)), mul(n, 15)), add(add(p, mul(u, -14)), mul(n, 15))]
        polygon(ctx, box)
        ctx.stroke()
        ctx.set_dash([])


def building_corners(t):
    cx, cy = t.centre
    w, h = t.size
    a = math.radians(t.angle)
    ca, sa = math.cos(a), math.sin(a)
    out = []
    for dx, dy in ((-w / 2, -h / 2), (w / 2, -h / 2), (w / 2, h / 2), (-w / 2, h / 2)):
        out.append((cx + dx * ca - dy * sa, cy + dx * sa + dy * ca))
    return out


def draw_buildings(ctx, lv):
    for t in lv.terminals:
        pts = building_corners(t)
        # Shadow.
        polygon(ctx, [add(p, (5, 5)) for p in pts])
        ctx.set_source_rgba(0, 0, 0, 0.22)
        ctx.fill()
        polygon(ctx, pts)
        if t.kind == "hangar":
            ctx.set_source_rgb(*rgb("#B7BDC5"))
        elif t.kind == "shed":
            ctx.set_source_rgb(*rgb("#B59C7E"))
        else:
            ctx.set_source_rgb(*ROOF)
        ctx.fill_preserve()
        ctx.set_source_rgb(*rgb("#8E959E"))
        ctx.set_line_width(1.5)
        ctx.stroke()
        cx, cy = t.centre
        w, h = t.size
        ctx.save()
        ctx.translate(cx, cy)
        ctx.rotate(math.radians(t.angle))
        if t.kind == "terminal":
            # Roof ridge, skylights and rooftop plant.
            ctx.set_source_rgba(0, 0, 0, 0.10)
            ctx.rectangle(-w / 2 + 4, -1.5, w - 8, 3)
            ctx.fill()
            ctx.set_source_rgb(*rgb("#AEB6C1"))
            n = max(2, int(w // 40))
            for i in range(n):
                x = -w / 2 + (i + 0.5) * w / n
                ctx.rectangle(x - 6, -h / 2 + 5, 12, 6)
                ctx.rectangle(x - 4, h / 2 - 11, 8, 6)
            ctx.fill()
        elif t.kind == "hangar":
            ctx.set_source_rgba(0, 0, 0, 0.12)
            ctx.set_line_width(1)
            for i in range(1, 6):
                y = -h / 2 + i * h / 6
                ctx.move_to(-w / 2 + 2, y)
                ctx.line_to(w / 2 - 2, y)
            ctx.stroke()
        elif t.kind == "tower":
            ctx.set_source_rgb(*rgb("#7FA7C9"))
            ctx.arc(0, 0, min(w, h) * 0.32, 0, 2 * math.pi)
            ctx.fill()
        ctx.restore()


def draw_jetways(ctx, lv):
    """Boarding bridges from the terminal face to each stand's nose."""
    terms = [t for t in lv.terminals if t.kind == "terminal"]
    if not terms:
        return
    for p, into in lv.stands:
        u = unit(into)
        nose = add(p, mul(u, 6))
        # The bridge runs from the nose along the stand axis to the building.
        far = add(p, mul(u, 60))
        ctx.set_line_cap(cairo.LINE_CAP_BUTT)
        ctx.move_to(*add(nose, mul(perp(u), 6)))
        ctx.line_to(*add(far, mul(perp(u), 6)))
        ctx.set_source_rgba(0, 0, 0, 0.18)
        ctx.set_line_width(5)
        ctx.stroke()
        ctx.move_to(*add(nose, mul(perp(u), 5)))
        ctx.line_to(*add(far, mul(perp(u), 5)))
        ctx.set_source_rgb(*rgb("#D5D9DF"))
        ctx.set_line_width(4)
        ctx.stroke()


def tree_positions(lv, sc):
    rng = random.Random(lv.seed + 11)
    trees = []
    for poly, count in lv.tree_areas:
        xs = [p[0] for p in poly]
        ys = [p[1] for p in poly]
        tries = 0
        placed = 0
        while placed < count and tries < count * 30:
            tries += 1
            p = (rng.uniform(min(xs), max(xs)), rng.uniform(min(ys), max(ys)))
            if not point_in_polygon(p, poly):
                continue
            r = rng.uniform(5.0, 9.5)
            if not sc.ground_free(p, r + 4):
                continue
            if any(dist(p, q) < (r + rr) * 0.8 for q, rr, _ in trees):
                continue
            trees.append((p, r, rng.random()))
            placed += 1
    return trees


def draw_trees(ctx, trees):
    for p, r, v in trees:
        ctx.arc(p[0] + r * 0.35, p[1] + r * 0.45, r, 0, 2 * math.pi)
        ctx.set_source_rgba(0, 0, 0, 0.22)
        ctx.fill()
    for p, r, v in trees:
        base = (0.27 + v * 0.06, 0.44 + v * 0.07, 0.22 + v * 0.03)
        ctx.arc(p[0], p[1], r, 0, 2 * math.pi)
        ctx.set_source_rgb(*base)
        ctx.fill()
        ctx.arc(p[0] - r * 0.25, p[1] - r * 0.25, r * 0.55, 0, 2 * math.pi)
        ctx.set_source_rgba(1, 1, 0.8, 0.10)
        ctx.fill()


def draw_day(ctx, lv, bold=1.0):
    sc = Scene(lv)
    rng = random.Random(lv.seed)
    draw_grass(ctx, lv, rng)
    draw_fields(ctx, lv)
    draw_strips(ctx, lv)
    draw_water(ctx, lv)
    draw_roads(ctx, lv)
    draw_aprons(ctx, lv)
    draw_taxiways(ctx, sc)
    draw_taxi_lines(ctx, sc)
    for rw in lv.runways:
        draw_runway(ctx, rw, bold)
    draw_hold_marks(ctx, lv)
    draw_stands(ctx, lv)
    draw_jetways(ctx, lv)
    draw_buildings(ctx, lv)
    draw_trees(ctx, tree_positions(lv, sc))
    return sc


# -------------------------------------------------------------------- night

def glow(ctx, p, colour, radius, alpha):
    g = cairo.RadialGradient(p[0], p[1], 0, p[0], p[1], radius)
    g.add_color_stop_rgba(0, *colour, alpha)
    g.add_color_stop_rgba(1, *colour, 0)
    ctx.set_source(g)
    ctx.arc(p[0], p[1], radius, 0, 2 * math.pi)
    ctx.fill()


def light(ctx, p, colour, size=1.3, halo=4.5, halo_alpha=0.35):
    """A lamp: an added halo, then the lamp itself in its own colour."""
    glow(ctx, p, colour, halo, halo_alpha)
    op = ctx.get_operator()
    ctx.set_operator(cairo.OPERATOR_OVER)
    ctx.set_source_rgb(*colour)
    ctx.arc(p[0], p[1], size, 0, 2 * math.pi)
    ctx.fill()
    ctx.set_operator(op)


def draw_night(ctx, lv, bold=1.0):
    sc = draw_day(ctx, lv, bold)
    # Darken to about a quarter and tint blue.
    ctx.set_operator(cairo.OPERATOR_MULTIPLY)
    ctx.set_source_rgb(0.21, 0.22, 0.31)
    ctx.paint()
    ctx.set_operator(cairo.OPERATOR_ADD)
    ctx.set_source_rgb(*NIGHT_BASE)
    ctx.paint()
    ctx.set_operator(cairo.OPERATOR_OVER)
    ctx.set_operator(cairo.OPERATOR_ADD)
    # Apron floodlight pools.
    for poly in lv.aprons:
        xs = [p[0] for p in poly]
        ys = [p[1] for p in poly]
        cx, cy = sum(xs) / len(xs), sum(ys) / len(ys)
        r = max(max(xs) - min(xs), max(ys) - min(ys)) * 0.55
        glow(ctx, (cx, cy), (0.55, 0.48, 0.30), r, 0.28)
    # Street lights along the roads.
    for road in lv.roads:
        for p, d in resample(road.path.flat(4.0), 46.0, 10.0):
            q = add(p, mul(perp(d), road.width / 2 + 3))
            glow(ctx, q, (1.0, 0.72, 0.35), 16, 0.22)
    # Terminal windows.
    rng = random.Random(lv.seed + 17)
    windows = []
    for t in lv.terminals:
        pts = building_corners(t)
        for i in range(4):
            a, b = pts[i], pts[(i + 1) % 4]
            n = max(1, int(dist(a, b) / 7))
            for k in range(n):
                if rng.random() < 0.25:
                    continue
                p = lerp(a, b, (k + 0.5) / n)
                c = WINDOW_LIGHT if t.kind != "hangar" else (0.80, 0.88, 1.0)
                glow(ctx, p, c, 7, 0.22)
                windows.append((p, c))
    ctx.set_operator(cairo.OPERATOR_OVER)
    for p, c in windows:
        ctx.set_source_rgb(*c)
        ctx.rectangle(p[0] - 1.5, p[1] - 1.5, 3.0, 3.0)
        ctx.fill()
    ctx.set_operator(cairo.OPERATOR_ADD)
    # Taxiway edge lights (blue) and centre-line lights (green).
    placed = []
    for pts in sc.taxi_polys:
        for p, d in resample(pts, 18.0, 4.0):
            for side in (-1, 1):
                q = add(p, mul(perp(d), side * (TAXI_WIDTH / 2 + 1.5)))
                if sc.taxi_distance(q) < TAXI_WIDTH / 2 - 0.5 or sc.on_runway(q, 4):
                    continue
                if any(point_in_polygon(q, poly) for poly in lv.aprons):
                    continue
                if any(abs(q[0] - o[0]) < 7 and abs(q[1] - o[1]) < 7 for o in placed):
                    continue
                placed.append(q)
                light(ctx, q, TAXI_EDGE_LIGHT, 1.1, 4.0, 0.45)
    centre = []
    for pts in sc.taxi_polys:
        for p, d in resample(pts, 12.0, 2.0):
            if sc.on_runway(p, 0):
                continue
            if any(abs(p[0] - o[0]) < 5 and abs(p[1] - o[1]) < 5 for o in centre):
                continue
            centre.append(p)
            light(ctx, p, CENTRE_LIGHT, 0.8, 3.0, 0.35)
    # Runway edge lights (warm white), threshold (green) and end (red) bars.
    for rw in lv.runways:
        hw = rw.width / 2 + 1.5
        n = int(rw.length // 20)
        for i in range(n + 1):
            s = i * rw.length / n
            for side in (-1, 1):
                light(ctx, rw.at(s, side * hw), EDGE_LIGHT, 1.2, 5.0, 0.45)
        for i in range(7):
            off = -rw.width / 2 + i * rw.width / 6
            light(ctx, rw.at(1.0, off), (0.45, 1.0, 0.55), 1.1, 4.0, 0.45)
            light(ctx, rw.at(rw.length - 1.0, off), RED_LIGHT, 1.1, 4.0, 0.45)
        # Centre-line lights on the runway, faint white.
        for s in range(30, int(rw.length) - 20, 15):
            light(ctx, rw.at(s, 0), (0.95, 0.95, 1.0), 0.6, 2.2, 0.25)
    # Approach light row before the start of each runway.
    for rw in lv.runways:
        for k in range(1, 7):
            p = rw.at(-k * 12.0, 0)
            if 0 <= p[0] <= W and 0 <= p[1] <= H and not sc.on_pavement(p):
                light(ctx, p, EDGE_LIGHT, 1.0, 5.0, 0.4)
    ctx.set_operator(cairo.OPERATOR_OVER)


# ------------------------------------------------------------------- output

def render(lv, kind, path):
    """Writes one picture of the level: kind is day, night, phone_day, phone_night or icon."""
    if kind == "icon":
        surf = cairo.ImageSurface(cairo.FORMAT_RGB24, W, H)
        draw_day(cairo.Context(surf), lv)
        icon = cairo.ImageSurface(cairo.FORMAT_RGB24, ICON_SIZE[0], ICON_SIZE[1])
        ctx = cairo.Context(icon)
        ctx.scale(ICON_SIZE[0] / W, ICON_SIZE[1] / H)
        ctx.set_source_surface(surf, 0, 0)
        ctx.get_source().set_filter(cairo.FILTER_GOOD)
        ctx.paint()
        icon.write_to_png(path)
        return
    surf = cairo.ImageSurface(cairo.FORMAT_RGB24, W, H)
    ctx = cairo.Context(surf)
    bold = 1.3 if kind.startswith("phone") else 1.0
    if kind.endswith("night"):
        draw_night(ctx, lv, bold)
    else:
        draw_day(ctx, lv, bold)
    surf.write_to_png(path)


ICON_SIZE = (256, 192)

# The level's picture in the two-player confirmation view: "play<n>.png" for
# phones, "play<n>-iPad.png" for pads, the day picture framed in white.
PLAY_SIZES = {"": (128, 96), "-iPad": (256, 192)}


def play_picture(day_png, size, path):
    """Writes the framed, scaled copy of an already drawn day picture."""
    day = cairo.ImageSurface.create_from_png(day_png)
    w, h = size
    border = max(2, w // 64)
    surf = cairo.ImageSurface(cairo.FORMAT_RGB24, w, h)
    ctx = cairo.Context(surf)
    ctx.set_source_rgb(1, 1, 1)
    ctx.paint()
    ctx.save()
    ctx.translate(border, border)
    ctx.scale((w - 2 * border) / day.get_width(), (h - 2 * border) / day.get_height())
    ctx.set_source_surface(day, 0, 0)
    ctx.get_source().set_filter(cairo.FILTER_GOOD)
    ctx.paint()
    ctx.restore()
    surf.write_to_png(path)
