"""Plane geometry for level design.

Levels are designed in picture coordinates: x to the right, y down, origin at
the top left of the 1024 x 768 scene, the same space the background images
are drawn in.  Two other spaces appear in the airport file:

* game space (x right, y up, origin at the bottom left of the scene) is where
  aircraft move; runway centre lines ("start"/"end") are written in it;
* file path space is what the readers turn into game space by mirroring y, so
  a path point (x, y) is written as (x, y - 768).
"""
import math

SCENE_W = 1024
SCENE_H = 768


def add(a, b):
    return (a[0] + b[0], a[1] + b[1])


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1])


def mul(a, k):
    return (a[0] * k, a[1] * k)


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1]


def length(a):
    return math.hypot(a[0], a[1])


def dist(a, b):
    return math.hypot(a[0] - b[0], a[1] - b[1])


def unit(a):
    n = length(a)
    return (a[0] / n, a[1] / n)


def perp(a):
    """The vector turned a quarter to the right on screen (y down)."""
    return (-a[1], a[0])


def lerp(a, b, t):
    return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t)


def to_game(p):
    return (p[0], SCENE_H - p[1])


def to_file(p):
    return (p[0], p[1] - SCENE_H)


def fmt(v):
    """A number as the airport file writes it: C locale, at most 2 decimals."""
    s = "%.2f" % v
    s = s.rstrip("0").rstrip(".")
    if s in ("-0", ""):
        s = "0"
    return s


class Path:
    """A single stroke: one start point followed by lines and quadratic curves.

    Built from a list of corner points; every inner corner is rounded with a
    quadratic curve whose ends lie `r` before and after the corner (less when
    the legs are short).  A corner may be given as (x, y, r) to choose its own
    radius.  Pieces are ('L', p0, p1) or ('Q', p0, c, p1) in picture space.
    """

    def __init__(self, corners, r=20.0):
        pts, radii = [], []
        for c in corners:
            p = (float(c[0]), float(c[1]))
            if pts and dist(pts[-1], p) < 1e-6:
                continue            # a repeated corner adds nothing
            pts.append(p)
            radii.append(float(c[2]) if len(c) > 2 else r)
        if len(pts) < 2:
            raise ValueError("a path needs two points")
        self.pieces = []
        cur = pts[0]
        for i in range(1, len(pts) - 1):
            v = pts[i]
            lin = dist(pts[i - 1], v)
            lout = dist(v, pts[i + 1])
            t = min(radii[i], lin * 0.5 if i > 1 else lin, lout * 0.5 if i < len(pts) - 2 else lout)
            a = add(v, mul(unit(sub(pts[i - 1], v)), t))
            b = add(v, mul(unit(sub(pts[i + 1], v)), t))
            if dist(cur, a) > 1e-6:
                self.pieces.append(('L', cur, a))
            self.pieces.append(('Q', a, v, b))
            cur = b
        if dist(cur, pts[-1]) > 1e-6:
            self.pieces.append(('L', cur, pts[-1]))
        self._flat = None

    @property
    def start(self):
        return self.pieces[0][1]

    @property
    def end(self):
        return self.pieces[-1][-1]

    def svg(self):
        """Path data in file space: one moveto, then absolute L and Q only."""
        out = []
        p = to_file(self.start)
        out.append("M %s %s" % (fmt(p[0]), fmt(p[1])))
        for piece in self.pieces:
            if piece[0] == 'L':
                q = to_file(piece[2])
                out.append("L %s %s" % (fmt(q[0]), fmt(q[1])))
            else:
                c = to_file(piece[2])
                q = to_file(piece[3])
                out.append("Q %s %s %s %s" % (fmt(c[0]), fmt(c[1]), fmt(q[0]), fmt(q[1])))
        return " ".join(out)

    def flat(self, step=2.0):
        """The stroke as a polyline in picture space, points about `step` apart."""
        if self._flat is None:
            pts = [self.start]
            for piece in self.pieces:
                if piece[0] == 'L':
                    n = max(1, int(math.ceil(dist(piece[1], piece[2]) / step)))
                    for k in range(1, n + 1):
                        pts.append(lerp(piece[1], piece[2], k / n))
                else:
                    _, a, c, b = piece
                    est = dist(a, c) + dist(c, b)
                    n = max(2, int(math.ceil(est / step)))
                    for k in range(1, n + 1):
                        t = k / n
                        pts.append(quad(a, c, b, t))
            self._flat = pts
        return self._flat

    def length(self):
        pts = self.flat()
        return sum(dist(pts[i], pts[i + 1]) for i in range(len(pts) - 1))

    def trace(self, ctx):
        """Adds the stroke to a cairo context's current path."""
        ctx.move_to(*self.start)
        for piece in self.pieces:
            if piece[0] == 'L':
                ctx.line_to(*piece[2])
            else:
                _, a, c, b = piece
                c1 = lerp(a, c, 2.0 / 3.0)
                c2 = lerp(b, c, 2.0 / 3.0)
                ctx.curve_to(c1[0], c1[1], c2[0], c2[1], b[0], b[1])

    def end_direction(self):
        pts = self.flat()
        return unit(sub(pts[-1], pts[-2]))

    def start_direction(self):
        pts = self.flat()
        return unit(sub(pts[1], pts[0]))


def quad(a, c, b, t):
    s = 1.0 - t
    return (s * s * a[0] + 2 * s * t * c[0] + t * t * b[0],
            s * s * a[1] + 2 * s * t * c[1] + t * t * b[1])


def resample(pts, spacing, offset=0.0):
    """Points every `spacing` units along a polyline, with the unit direction there."""
    out = []
    travelled = 0.0
    target = offset
    for i in range(len(pts) - 1):
        a, b = pts[i], pts[i + 1]
        seg = dist(a, b)
        if seg <= 0:
            continue
        while target <= travelled + seg:
            t = (target - travelled) / seg
            out.append((lerp(a, b, t), unit(sub(b, a))))
            target += spacing
        travelled += seg
    return out


def seg_dist(p, a, b):
    d = sub(b, a)
    g = dot(d, d)
    if g == 0:
        return dist(p, a)
    t = max(0.0, min(1.0, dot(sub(p, a), d) / g))
    return dist(p, add(a, mul(d, t)))


def offset_polyline(pts, off):
    """The polyline moved sideways by `off` (to the right on screen when positive)."""
    out = []
    n = len(pts)
    for i in range(n):
        if i == 0:
            d = unit(sub(pts[1], pts[0]))
        elif i == n - 1:
            d = unit(sub(pts[-1], pts[-2]))
        else:
            d = unit(add(unit(sub(pts[i], pts[i - 1])), unit(sub(pts[i + 1], pts[i]))))
        out.append(add(pts[i], mul(perp(d), off)))
    return out
