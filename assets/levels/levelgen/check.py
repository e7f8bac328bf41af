"""Checks a level's airport file against the rules the game relies on.

The check reads the airport file as the game does (path text through the
same SVG subset, the y axis mirrored into game space) and reports every
broken rule as a sentence.  The generator runs it before writing a level,
and the level tests run it again on the built bundles.
"""
import math
import xml.etree.ElementTree as ET

SCENE_W, SCENE_H = 1024.0, 768.0
# The game's rule numbers the checks use, in scene units.  The game keeps
# them in src/game/model/GameRules.h (and the gate spacing in LevelCheck.h);
# the game's tests fail when the two disagree.
GO_AROUND_BOX = (-100.0, -40.0, 1064.0, 868.0)   # x0, y0, x1, y1 in game space
AIRCRAFT_RADIUS = 10.0
MIN_GATE_SPACING = 25.0
# An arrival descends over the last DESCENT units of its approach from
# cruising height to the ground; two aircraft crash when less than
# CRASH_DISTANCE apart and within HEIGHT_BAND of each other's height.  A
# departure lined up at the take-off start is passed over safely when the
# arrival is still above the band wherever it is within the crash distance:
# the touchdown point must lie HEIGHT_BAND * DESCENT / CRUISING_HEIGHT +
# CRASH_DISTANCE = 53.5 units past the take-off start, rounded up.
DESCENT = 300.0
CRUISING_HEIGHT = 200.0
HEIGHT_BAND = 25.0
CRASH_DISTANCE = 2 * (AIRCRAFT_RADIUS - 2)
MIN_TOUCHDOWN_CLEARANCE = math.ceil(HEIGHT_BAND * DESCENT / CRUISING_HEIGHT + CRASH_DISTANCE)
# An approach is at least as long as the descent.
MIN_APPROACH = DESCENT
TRAIL_SPRITES = ("cars", "boats", "trucks")
# Places the player must see and touch are kept out of these picture-space
# rectangles (x0, y0, x1, y1): the HUD bar (48 high), the command panel column
# under it at either side (up to three 176 x 52 buttons from 85 down, 43 in
# from the edge), the quit button at the bottom left and the timer with the
# pause and speed buttons at the bottom right.
KEEP_OUT = ((0, 0, 1024, 60), (0, 60, 222, 300), (802, 60, 1024, 300),
            (0, 700, 130, 768), (740, 700, 1024, 768))


# What a phone shows.  On a window of 480 x 320 points (both phones: the
# high-resolution one has two pixels to the point) the play layer is drawn at
# the scale `MainScene::scale` gives and placed at its centred position moved
# by the level's "iphone-offset" (x added, y subtracted).  Over it lie the HUD
# (its bar along the top, the quit button at the bottom left, the timer plate
# with the pause and speed buttons and the clock at the bottom right) and the
# command panel, a column of up to three command buttons at the left or the
# right ("ControlsLeft").  The sizes are the HUD art's (assets/hud/make_hud.py)
# and the scene's placing rules (HUDNode, ControlNode), in points at a
# 1024-point window; tests/game/play/play_parts_test.cpp fails when these
# figures differ from the game's screen.
HUD_BAR = (1024.0, 48.0)          # "hud.png", scaled to the window's width
TIMER_PLATE = (300.0, 64.0)       # "timer.png"
QUIT_BUTTON = (112.0, 48.0)       # "quit-up.png"
COMMAND_BUTTON = (176.0, 52.0)    # "taxi-up.png" and the other commands
PANEL_SIDE_INSET = 128.0 / 3      # panel figures, times window width / 1024
PANEL_TOP_INSET = 256.0 / 3
PANEL_GAP = 64.0 / 3
PANEL_BUTTONS = 3                 # the most commands an aircraft is offered at once
# What the player must see and touch stays this far (scene units) inside the
# window and clear of the HUD and the panel: an aircraft standing there is
# shown whole, and where aircraft use a runway the whole width of its strip.
VIEW_MARGIN = AIRCRAFT_RADIUS
# An arrival's last FINAL_APPROACH units, below a third of its cruising
# height, are watched like the runway: the player must see it coming down
# before a departure lines up or an aircraft crosses in front of it.
FINAL_APPROACH = DESCENT / 3
# Stretches (a landing roll, a line-up, a take-off roll) are checked at points
# this far apart.
STRETCH_STEP = 8.0


class Screen:
    """A device's window: its size in points and the offset element it reads."""

    def __init__(self, name, width, height, pixels_per_point, pad=False, offset_tag="iphone-offset"):
        self.name = name
        self.width = float(width)
        self.height = float(height)
        self.pixels_per_point = pixels_per_point
        self.pad = pad
        self.offset_tag = offset_tag if not pad else None

    def layer_scale(self):
        """The play layer's scale on this window (`MainScene::scale`)."""
        return {480: 0.8, 960: 1.6}.get(int(self.width), 1.0)

    def strips(self):
        """What the HUD and the panel cover: (name, (x0, y0, x1, y1)) in points, y up."""
        W, H = self.width, self.height
        k0 = W / HUD_BAR[0]
        k = k0 - 0.3 if self.pad else k0
        s = W / 1024.0
        panel_top = H - s * PANEL_TOP_INSET
        panel_bottom = panel_top - s * (PANEL_BUTTONS * COMMAND_BUTTON[1] + (PANEL_BUTTONS - 1) * PANEL_GAP)
        left = s * PANEL_SIDE_INSET
        right = W - s * PANEL_SIDE_INSET
        return [("the HUD bar", (0.0, H - k0 * HUD_BAR[1], W, H)),
                ("the quit button", (0.0, 0.0, k * QUIT_BUTTON[0], k * QUIT_BUTTON[1])),
                ("the timer plate", (W - k * TIMER_PLATE[0], 0.0, W, k * TIMER_PLATE[1])),
                ("the command panel on the left", (left, panel_bottom, left + s * COMMAND_BUTTON[0], panel_top)),
                ("the command panel on the right", (right - s * COMMAND_BUTTON[0], panel_bottom, right, panel_top))]

    def layer_position(self, offset):
        x = self.width * 0.5 - SCENE_W * 0.5
        y = self.height * 0.5 - SCENE_H * 0.5
        if self.offset_tag:
            x += offset[0]
            y -= offset[1]
        return (x, y)

    def to_screen(self, offset, p):
        """A game-space point of the scene in the window's points."""
        px, py = self.layer_position(offset)
        L = self.layer_scale()
        return (px + L * p[0], py + L * p[1])

    def window(self, offset):
        """The part of the scene the window shows, in picture space (x0, y0, x1, y1)."""
        px, py = self.layer_position(offset)
        L = self.layer_scale()
        return ((0 - px) / L, SCENE_H - (self.height - py) / L, (self.width - px) / L, SCENE_H - (0 - py) / L)

    def clearance(self, offset, p):
        """How far (scene units) a game-space point lies inside the window and
        clear of every strip, and what limits it: (distance, what).  Negative
        when it is out of view or under a strip."""
        L = self.layer_scale()
        x, y = self.to_screen(offset, p)
        best = (min(x, self.width - x, y, self.height - y) / L, None)
        for name, (x0, y0, x1, y1) in self.strips():
            d = max(x0 - x, x - x1, y0 - y, y - y1) / L
            if d < best[0]:
                best = (d, name)
        return best


PHONE_SCREENS = (Screen("phone", 480, 320, 1), Screen("phone2x", 480, 320, 2))


class PathError(ValueError):
    pass


def parse_path(text):
    """SVG path data to a polyline in game space (y mirrored), plus command letters seen."""
    cmds = []
    tokens = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c in " \t\r\n,":
            i += 1
        elif c.isalpha():
            if c not in "MmZzHhVvLlCcSsQqTt":
                raise PathError("unrecognised path command %r" % c)
            tokens.append(c)
            i += 1
        else:
            j = i + 1
            while j < n and (text[j].isdigit() or text[j] in ".eE" or
                             (text[j] in "+-" and text[j - 1] in "eE")):
                j += 1
            try:
                tokens.append(float(text[i:j]))
            except ValueError:
                raise PathError("bad number %r" % text[i:j])
            i = j
    pts = []
    cur = (0.0, 0.0)
    start = cur
    ctrl = (0.0, 0.0)
    cmd = "M"
    k = 0

    def nums(m):
        nonlocal k
        vals = tokens[k:k + m]
        if len(vals) < m or any(isinstance(v, str) for v in vals):
            raise PathError("missing numbers after %s" % cmd)
        k += m
        return vals

    def line(a, b):
        if not pts:
            pts.append(a)
        pts.append(b)

    def curve(ctrlpts):
        if not pts:
            pts.append(ctrlpts[0])
        steps = 24
        for s in range(1, steps + 1):
            t = s / steps
            q = list(ctrlpts)
            while len(q) > 1:
                q = [(q[m][0] + (q[m + 1][0] - q[m][0]) * t, q[m][1] + (q[m + 1][1] - q[m][1]) * t)
                     for m in range(len(q) - 1)]
            pts.append(q[0])

    while k < len(tokens):
        if isinstance(tokens[k], str):
            cmd = tokens[k]
            k += 1
            cmds.append(cmd)
            if cmd in "Zz":
                if cur != start:
                    line(cur, start)
                continue
        rel = cmd.islower()
        C = cmd.upper()
        base = cur if rel else (0.0, 0.0)
        if C == "M":
            x, y = nums(2)
            cur = start = (base[0] + x, base[1] + y)
        elif C == "L":
            x, y = nums(2)
            nxt = (base[0] + x, base[1] + y)
            line(cur, nxt)
            cur = nxt
        elif C == "H":
            (x,) = nums(1)
            nxt = (base[0] + x, cur[1])
            line(cur, nxt)
            cur = nxt
        elif C == "V":
            (y,) = nums(1)
            nxt = (cur[0], base[1] + y)
            line(cur, nxt)
            cur = nxt
        elif C == "C":
            v = nums(6)
            c1 = (base[0] + v[0], base[1] + v[1])
            ctrl = (base[0] + v[2], base[1] + v[3])
            nxt = (base[0] + v[4], base[1] + v[5])
            curve([cur, c1, ctrl, nxt])
            cur = nxt
        elif C == "S":
            v = nums(4)
            c1 = (2 * cur[0] - ctrl[0], 2 * cur[1] - ctrl[1])
            ctrl = (base[0] + v[0], base[1] + v[1])
            nxt = (base[0] + v[2], base[1] + v[3])
            curve([cur, c1, ctrl, nxt])
            cur = nxt
        elif C == "Q":
            v = nums(4)
            ctrl = (base[0] + v[0], base[1] + v[1])
            nxt = (base[0] + v[2], base[1] + v[3])
            curve([cur, ctrl, nxt])
            cur = nxt
        elif C == "T":
            v = nums(2)
            ctrl = (2 * cur[0] - ctrl[0], 2 * cur[1] - ctrl[1])
            nxt = (base[0] + v[0], base[1] + v[1])
            curve([cur, ctrl, nxt])
            cur = nxt
    if len(pts) < 2:
        raise PathError("path has no lines or curves")
    return [(x, -y) for x, y in pts], cmds


def plen(pts):
    return sum(math.dist(pts[i], pts[i + 1]) for i in range(len(pts) - 1))


def signed_distance(p, s, e):
    """Distance of p from the segment s-e, signed by the side (the game's rule)."""
    d = (e[0] - s[0], e[1] - s[1])
    n = (-d[1], d[0])
    v = (p[0] - s[0], p[1] - s[1])
    if d[0] * v[0] + d[1] * v[1] < 0:
        r = math.dist(p, s)
        return r if n[0] * v[0] + n[1] * v[1] >= 0 else -r
    w = (p[0] - e[0], p[1] - e[1])
    if d[0] * w[0] + d[1] * w[1] > 0:
        r = math.dist(p, e)
        return r if n[0] * w[0] + n[1] * w[1] >= 0 else -r
    ln = math.hypot(*n)
    return (n[0] * v[0] + n[1] * v[1]) / ln


def entering(p, direction, rw):
    """The game's test of an aircraft entering a runway strip across it."""
    d = signed_distance(p, rw["start"], rw["end"])
    if abs(d) >= AIRCRAFT_RADIUS + rw["width"] * 0.5 + 2 + 4:
        return False
    s, e = rw["start"], rw["end"]
    dd = (e[0] - s[0], e[1] - s[1])
    ln = math.hypot(*dd)
    nrm = (-dd[1] / ln, dd[0] / ln)
    k = direction[0] * nrm[0] + direction[1] * nrm[1]
    return d * k < 0 and abs(k) > 0.5


def incursions(pts, runways, skip, own=None):
    """Runways that an aircraft following pts rolls onto without a crossing stop.

    An aircraft touches a strip when its centre comes within the half width
    plus its radius of the centre line; the game stops a taxiing aircraft
    only when it enters the strip margin at more than 30 degrees.  A visit
    to `own` that begins at the path's start (leaving the runway after
    landing) is allowed.
    """
    out = []
    for rw in runways:
        if rw["name"] in skip:
            continue
        margin = AIRCRAFT_RADIUS + rw["width"] * 0.5 + 6
        visit = False
        stopped = False
        for i in range(1, len(pts)):
            a, b = pts[i - 1], pts[i]
            seg = math.dist(a, b)
            if seg == 0:
                continue
            direction = ((b[0] - a[0]) / seg, (b[1] - a[1]) / seg)
            steps = max(1, int(seg / 0.5))
            for s in range(steps):
                p = (a[0] + (b[0] - a[0]) * s / steps, a[1] + (b[1] - a[1]) * s / steps)
                d = abs(signed_distance(p, rw["start"], rw["end"]))
                if d >= margin:
                    visit = stopped = False
                    continue
                if not visit:
                    visit = True
                    stopped = (i == 1 and s == 0 and rw["name"] == own)
                if entering(p, direction, rw):
                    stopped = True
                if d < rw["width"] * 0.5 + AIRCRAFT_RADIUS and not stopped:
                    if rw["name"] not in out:
                        out.append(rw["name"])
    return out


def _samples(pts, step=4.0):
    out = []
    travelled, target = 0.0, 0.0
    for i in range(len(pts) - 1):
        a, b = pts[i], pts[i + 1]
        seg = math.dist(a, b)
        if seg == 0:
            continue
        d = ((b[0] - a[0]) / seg, (b[1] - a[1]) / seg)
        while target <= travelled + seg:
            t = (target - travelled) / seg
            out.append(((a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t), d))
            target += step
        travelled += seg
    return out


def head_on(routes, min_length=12.0):
    """Pairs of routes that share a stretch of taxiway in opposite directions.

    Taxiing aircraft never crash into each other, and two meeting head-on
    both keep going, so such a stretch would let them pass through each
    other.  Returns (name a, name b, shared length) for each such pair.
    """
    cell = 8.0
    grid = {}
    sampled = []
    for k, (name, pts) in enumerate(routes):
        smp = _samples(pts)
        sampled.append(smp)
        for p, d in smp:
            grid.setdefault((int(p[0] // cell), int(p[1] // cell)), []).append((k, p, d))
    shared = {}
    for k, smp in enumerate(sampled):
        for p, d in smp:
            cx, cy = int(p[0] // cell), int(p[1] // cell)
            hit = set()
            for gx in (cx - 1, cx, cx + 1):
                for gy in (cy - 1, cy, cy + 1):
                    for j, q, e in grid.get((gx, gy), ()):
                        if j > k and j not in hit and math.dist(p, q) < 2.5 and d[0] * e[0] + d[1] * e[1] < -0.7:
                            hit.add(j)
            for j in hit:
                shared[(k, j)] = shared.get((k, j), 0.0) + 4.0
    return [(routes[k][0], routes[j][0], n) for (k, j), n in sorted(shared.items()) if n >= min_length]


def crossings(pts, runways, skip):
    """Points where an aircraft following pts stops before a runway it must cross."""
    out = []
    inside = {}
    for i in range(1, len(pts)):
        a, b = pts[i - 1], pts[i]
        seg = math.dist(a, b)
        if seg == 0:
            continue
        direction = ((b[0] - a[0]) / seg, (b[1] - a[1]) / seg)
        steps = max(1, int(seg / 0.5))
        for s in range(steps):
            p = (a[0] + (b[0] - a[0]) * s / steps, a[1] + (b[1] - a[1]) * s / steps)
            for rw in runways:
                if rw["name"] in skip:
                    continue
                near = abs(signed_distance(p, rw["start"], rw["end"])) < AIRCRAFT_RADIUS + rw["width"] * 0.5 + 6
                if entering(p, direction, rw):
                    if not inside.get(rw["name"]):
                        out.append((rw["name"], p))
                    inside[rw["name"]] = True
                elif not near:
                    inside[rw["name"]] = False
    return out


def _segments_cross(a, b, c, d):
    """Whether the segments a-b and c-d have a point in common."""
    def cross(o, p, q):
        return (p[0] - o[0]) * (q[1] - o[1]) - (p[1] - o[1]) * (q[0] - o[0])
    d1, d2 = cross(c, d, a), cross(c, d, b)
    d3, d4 = cross(a, b, c), cross(a, b, d)
    if ((d1 > 0 and d2 < 0) or (d1 < 0 and d2 > 0)) and ((d3 > 0 and d4 < 0) or (d3 < 0 and d4 > 0)):
        return True

    def on(o, p, q):
        return (cross(o, p, q) == 0 and min(o[0], p[0]) <= q[0] <= max(o[0], p[0])
                and min(o[1], p[1]) <= q[1] <= max(o[1], p[1]))
    return on(c, d, a) or on(c, d, b) or on(a, b, c) or on(a, b, d)


def go_around_track(rw):
    """Where an arrival sent round flies: the rest of its approach, along the
    landing roll and on in the runway's direction until it leaves the
    go-around box."""
    ap, back = rw["approach"], rw["back"]
    if not ap or not back or not back[0]:
        return None
    td, end = ap[-1], back[0][0]
    ln = math.dist(td, end)
    if ln == 0:
        return list(ap)
    u = ((end[0] - td[0]) / ln, (end[1] - td[1]) / ln)
    x0, y0, x1, y1 = GO_AROUND_BOX
    exits = [((hi if v > 0 else lo) - p) / v
             for lo, hi, p, v in ((x0, x1, end[0], u[0]), (y0, y1, end[1], u[1])) if v != 0]
    reach = max(0.0, min(exits))
    out = (end[0] + u[0] * reach, end[1] + u[1] * reach)
    return list(ap) + [end, out]


def tracks_cross(a, b):
    """Whether two polylines have a point in common."""
    for i in range(1, len(a)):
        for j in range(1, len(b)):
            if _segments_cross(a[i - 1], a[i], b[j - 1], b[j]):
                return True
    return False


def to_picture(p):
    return (p[0], SCENE_H - p[1])


def in_keep_out(p):
    q = to_picture(p)
    return any(x0 <= q[0] <= x1 and y0 <= q[1] <= y1 for x0, y0, x1, y1 in KEEP_OUT)


def in_scene(p):
    return 0 <= p[0] <= SCENE_W and 0 <= p[1] <= SCENE_H


def _point_along(a, b, t):
    return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t)


def _stretch(a, b, step=STRETCH_STEP):
    """Points from a to b at most `step` apart, both ends included."""
    n = max(1, int(math.ceil(math.dist(a, b) / step)))
    return [_point_along(a, b, i / n) for i in range(n + 1)]


def _path_stretch(pts, keep, step=STRETCH_STEP):
    """Points along pts at most `step` apart while `keep` holds for them; the
    first point for which it fails ends the list (and is its last)."""
    out = []
    for p, _ in _samples(pts, step):
        out.append(p)
        if not keep(p):
            return out
    if not out or out[-1] != pts[-1]:
        out.append(pts[-1])
    return out


def _last_stretch(pts, length, step=STRETCH_STEP):
    """The last `length` units of pts, at most `step` apart, its end included."""
    total = plen(pts)
    return [p for i, (p, _) in enumerate(_samples(pts, step)) if total - i * step <= length] + [pts[-1]]


def view_points(runways, gates, stops):
    """What the player must see and touch on any screen: (description, game-space point, margin).

    The gates (where departures appear and arrivals park); for every runway
    where its aircraft are low or on the ground: the last FINAL_APPROACH
    units of the approach, the landing roll from the touchdown point along
    the centre line and on along each taxi-back path until it turns off the
    strip onto the taxiway, the line-up from the holding point and the
    take-off roll up to where the aircraft lifts off (stretches as points
    STRETCH_STEP apart); the stops before a runway crossing, and the ends of
    the flight paths that lie in the scene (an approach normally enters and
    a climb-out leaves beyond its edge).  The margin is how far each must
    stay inside the view: an aircraft's radius; where aircraft come onto or
    leave the centre line (touchdown, landing roll end, take-off start and
    end) half the runway's strip width.
    """
    out = [("gate at %.0f, %.0f" % to_picture(g), g, VIEW_MARGIN) for g in gates]
    for rw in runways:
        what = "runway %r" % rw["name"]
        strip = max(VIEW_MARGIN, rw["width"] * 0.5)
        ap, up, leave = rw["approach"], rw["lineUp"], rw["leave"]
        backs = [b for b in rw["back"] if b]

        def on_strip(p):
            return abs(signed_distance(p, rw["start"], rw["end"])) < rw["width"] * 0.5

        if ap:
            if in_scene(ap[0]):
                out.append((what + " approach entry", ap[0], VIEW_MARGIN))
            out += [(what + " final approach", p, VIEW_MARGIN) for p in _last_stretch(ap, FINAL_APPROACH)[:-1]]
            out.append((what + " touchdown point", ap[-1], strip))
            if backs:
                out += [(what + " landing roll", p, VIEW_MARGIN) for p in _stretch(ap[-1], backs[0][0])[1:-1]]
        if backs:
            out.append((what + " landing roll end", backs[0][0], strip))
            for i, b in enumerate(backs):
                roll = _path_stretch(b, on_strip)
                out += [(what + " roll-out on taxi-back path %d" % i, p, VIEW_MARGIN) for p in roll[1:-1]]
                out.append((what + " turn-off onto taxi-back path %d" % i, roll[-1], VIEW_MARGIN))
        if up:
            out.append((what + " holding point", up[0], VIEW_MARGIN))
            out += [(what + " line-up", p, VIEW_MARGIN) for p in _path_stretch(up, lambda p: True)[1:-1]]
            out.append((what + " take-off start", up[-1], strip))
        if leave:
            if up:
                out += [(what + " take-off roll", p, VIEW_MARGIN) for p in _stretch(up[-1], leave[0])[1:-1]]
            out.append((what + " take-off roll end", leave[0], strip))
            if in_scene(leave[-1]):
                out.append((what + " climb-out exit", leave[-1], VIEW_MARGIN))
    return out + [(what, p, VIEW_MARGIN) for what, p in stops]


def phone_view_problems(root, points, screens=PHONE_SCREENS):
    """Points the phones do not show, or show under the HUD or the command panel."""
    problems = []
    for screen in screens:
        offset = _point(root, screen.offset_tag)
        if offset is None:
            continue
        x0, y0, x1, y1 = screen.window(offset)
        shown = "the %s shows x %.0f..%.0f, y %.0f..%.0f" % (screen.name, x0, x1, y0, y1)
        if x0 < -0.01 or y0 < -0.01 or x1 > SCENE_W + 0.01 or y1 > SCENE_H + 0.01:
            problems.append("%s: beyond the scene's picture" % shown)
        worst = {}    # a stretch is told once, where it breaks the rule most
        for what, p, margin in points:
            d, strip = screen.clearance(offset, p)
            if d < margin and (what not in worst or d - margin < worst[what][0] - worst[what][2]):
                worst[what] = (d, strip, margin)
        for what, (d, strip, margin) in worst.items():
            if strip is None:
                where = "is out of view" if d < 0 else "is closer than %.0f units to the edge of the view" % margin
                problems.append("%s: %s %s (%s)" % (screen.name, what, where, shown))
            else:
                where = "lies under" if d < 0 else "is closer than %.0f units to" % margin
                problems.append("%s: %s %s %s" % (screen.name, what, where, strip))
    return problems


def _text(el, tag):
    c = el.find(tag)
    return None if c is None or c.text is None else c.text


def _point(el, tag):
    c = el.find(tag)
    if c is None:
        return None
    return (float(_text(c, "x") or 0), float(_text(c, "y") or 0))


def check_airport(xml_bytes, number):
    """Problems of one airport file (a list of sentences) and facts found on the way."""
    problems = []
    info = {"crossings": 0, "runways": 0, "gates": 0, "taxi_paths": 0}
    try:
        root = ET.fromstring(xml_bytes)
    except ET.ParseError as e:
        return ["airport file is not well formed: %s" % e], info

    def path(el, what):
        try:
            pts, cmds = parse_path(el.text or "")
        except PathError as e:
            problems.append("%s: %s" % (what, e))
            return None
        if not cmds or cmds[0] != "M" or any(c in "Mm" for c in cmds[1:]):
            problems.append("%s: path must start with one moveto and have no other" % what)
        if any(c in "Zz" for c in cmds):
            problems.append("%s: path must not close" % what)
        return pts

    music = _text(root, "music")
    if music != "theme%d.caf" % number:
        problems.append("music is %r, expected %r" % (music, "theme%d.caf" % number))
    for tag in ("iphone-offset", "iphone4-offset"):
        if root.find(tag) is None:
            problems.append("missing %s" % tag)

    traffic = root.find("traffic")
    if traffic is None or not traffic.findall("interval"):
        problems.append("no traffic schedule")
    else:
        for iv in traffic.findall("interval"):
            st = iv.find("start")
            day = int(_text(st, "day") or 0) if st is not None else 0
            hour = int(_text(st, "hour") or 0) if st is not None else 0
            inc = int(_text(iv, "incoming") or -1)
            out = int(_text(iv, "outgoing") or -1)
            if day < 1 or not 0 <= hour <= 23 or inc < 0 or out < 0:
                problems.append("bad traffic interval day %d hour %d" % (day, hour))

    runways = []
    names = set()
    for el in root.findall("runway"):
        name = _text(el, "name") or ""
        what = "runway %r" % name
        if not name:
            problems.append("a runway has no name")
        elif name in names:
            problems.append("runway name %r is used twice" % name)
        names.add(name)
        start, end = _point(el, "start"), _point(el, "end")
        width = float(_text(el, "width") or 0)
        if start is None or end is None or width <= 0 or start == end:
            problems.append("%s: needs start, end and a width" % what)
            continue
        for tag in ("minSpawnInterval", "arrivalScore", "departureScore", "arrivalTime", "departureTime"):
            if _text(el, tag) is None:
                problems.append("%s: missing %s" % (what, tag))
        rw = {"name": name, "start": start, "end": end, "width": width}
        rw["approach"] = path(el.find("approachPath"), what + " approach") if el.find("approachPath") is not None else None
        rw["lineUp"] = path(el.find("lineUpPath"), what + " line-up") if el.find("lineUpPath") is not None else None
        rw["leave"] = path(el.find("leavePath"), what + " leave") if el.find("leavePath") is not None else None
        rw["taxi"] = [path(t, what + " taxi path %d" % i) for i, t in enumerate(el.findall("taxiPath"))]
        rw["back"] = [path(t, what + " taxi-back path %d" % i) for i, t in enumerate(el.findall("taxiBackPath"))]
        runways.append(rw)
    info["runways"] = len(runways)
    if not runways:
        problems.append("no runways")

    def on_centre(p, rw, what):
        if abs(signed_distance(p, rw["start"], rw["end"])) > 1.0:
            problems.append("%s is not on the centre line of runway %r" % (what, rw["name"]))

    def along(p, rw):
        s, e = rw["start"], rw["end"]
        d = (e[0] - s[0], e[1] - s[1])
        return ((p[0] - s[0]) * d[0] + (p[1] - s[1]) * d[1]) / math.hypot(*d)

    gates = []
    stops = []
    for rw in runways:
        what = "runway %r" % rw["name"]
        hw = rw["width"] * 0.5
        ap = rw["approach"]
        if ap:
            if not rw["back"]:
                problems.append("%s: an approach needs a taxi-back path" % what)
            if plen(ap) < MIN_APPROACH:
                problems.append("%s: approach is %.0f units long, at least %.0f needed" % (what, plen(ap), MIN_APPROACH))
            x0, y0, x1, y1 = GO_AROUND_BOX
            if any(not (x0 + 2 <= p[0] <= x1 - 2 and y0 + 2 <= p[1] <= y1 - 2) for p in ap):
                problems.append("%s: approach leaves the go-around box" % what)
            on_centre(ap[-1], rw, what + " touchdown point")
            if rw["back"] and rw["back"][0]:
                on_centre(rw["back"][0][0], rw, what + " landing roll end")
                if along(rw["back"][0][0], rw) <= along(ap[-1], rw) + 50:
                    problems.append("%s: landing roll must run forward along the runway" % what)
            fin = (ap[-1][0] - ap[-2][0], ap[-1][1] - ap[-2][1])
            s, e = rw["start"], rw["end"]
            d = (e[0] - s[0], e[1] - s[1])
            if (fin[0] * d[0] + fin[1] * d[1]) / (math.hypot(*fin) * math.hypot(*d)) < 0.995:
                problems.append("%s: approach does not end aligned with the runway" % what)
        backs = [b for b in rw["back"] if b]
        for b in backs[1:]:
            if math.dist(b[0], backs[0][0]) > 0.01:
                problems.append("%s: taxi-back paths do not all start at one point" % what)
                break
        for i, b in enumerate(backs):
            gates.append(b[-1])
            # Leaving the own runway must not count as a crossing.
            first = crossings(b, [rw], ())
            if first and math.dist(first[0][1], b[0]) < rw["width"] + 30:
                problems.append("%s: taxi-back path %d stops at its own runway on the way off" % (what, i))
            cr = crossings(b, runways, ())
            info["crossings"] += len(cr)
            stops += [("crossing of %r on %s taxi-back path %d" % (name, what, i), p) for name, p in cr]
            for name in incursions(b, runways, (), own=rw["name"]):
                problems.append("%s: taxi-back path %d runs onto runway %r without a crossing stop" % (what, i, name))
        taxis = [t for t in rw["taxi"] if t]
        info["taxi_paths"] += len(taxis)
        if taxis and not rw["lineUp"]:
            problems.append("%s: taxi paths need a line-up path" % what)
        if taxis and not rw["leave"]:
            problems.append("%s: taxi paths need a leave path" % what)
        for i, t in enumerate(taxis):
            gates.append(t[0])
            if rw["lineUp"] and math.dist(t[-1], rw["lineUp"][0]) > 0.01:
                problems.append("%s: taxi path %d does not end where the line-up path starts" % (what, i))
            for name in incursions(t, runways, (rw["name"],)):
                problems.append("%s: taxi path %d runs onto runway %r without a crossing stop" % (what, i, name))
            cr = crossings(t, runways, (rw["name"],))
            info["crossings"] += len(cr)
            stops += [("crossing of %r on %s taxi path %d" % (name, what, i), p) for name, p in cr]
            for name, p in cr:
                if in_keep_out(p):
                    problems.append("%s: crossing of %r on taxi path %d lies under the HUD or panel" % (what, name, i))
            if in_keep_out(t[-1]):
                problems.append("%s: holding point of taxi path %d lies under the HUD or panel" % (what, i))
        if rw["lineUp"]:
            hold = rw["lineUp"][0]
            if abs(signed_distance(hold, rw["start"], rw["end"])) < hw + 2 * AIRCRAFT_RADIUS - 4:
                problems.append("%s: holding point is too close to the runway" % what)
            for other in runways:
                if other is not rw and abs(signed_distance(hold, other["start"], other["end"])) < other["width"] * 0.5 + 16:
                    problems.append("%s: holding point lies on runway %r" % (what, other["name"]))
            on_centre(rw["lineUp"][-1], rw, what + " line-up end")
            if rw["leave"]:
                on_centre(rw["leave"][0], rw, what + " take-off roll end")
                if along(rw["leave"][0], rw) <= along(rw["lineUp"][-1], rw) + 100:
                    problems.append("%s: take-off roll must run forward along the runway" % what)
            if crossings(rw["lineUp"], runways, (rw["name"],)) or incursions(rw["lineUp"], runways, (rw["name"],)):
                problems.append("%s: line-up path crosses another runway" % what)
            if ap:
                clearance = along(ap[-1], rw) - along(rw["lineUp"][-1], rw)
                if clearance < MIN_TOUCHDOWN_CLEARANCE:
                    problems.append("%s: touchdown point lies %.0f units past the take-off start, at least %d needed "
                                    "(an arrival must pass clear above a departure lined up)"
                                    % (what, clearance, MIN_TOUCHDOWN_CLEARANCE))
    # Go-arounds climb to cruising height and fly on past the runway: the
    # tracks of two runways must not meet, or two aircraft sent round at
    # once can collide up there.  Runways whose strips cross cannot keep
    # their tracks apart; their crossing is the player's to manage.
    for i, a in enumerate(runways):
        for b in runways[i + 1:]:
            ta, tb = go_around_track(a), go_around_track(b)
            if not ta or not tb or _segments_cross(a["start"], a["end"], b["start"], b["end"]):
                continue
            if tracks_cross(ta, tb):
                problems.append("go-around tracks of runways %r and %r cross inside the go-around box"
                                % (a["name"], b["name"]))
    routes = []
    for rw in runways:
        routes += [("runway %r taxi path %d" % (rw["name"], i), t) for i, t in enumerate(rw["taxi"]) if t]
        routes += [("runway %r taxi-back path %d" % (rw["name"], i), b) for i, b in enumerate(rw["back"]) if b]
    for a, b, n in head_on(routes):
        problems.append("%s and %s share %.0f units of taxiway in opposite directions" % (a, b, n))
    info["gates"] = len(gates)
    distinct = []
    for g in gates:
        if all(math.dist(g, q) > 0.5 for q in distinct):
            distinct.append(g)
    info["view_points"] = view_points(runways, distinct, stops)
    problems += phone_view_problems(root, info["view_points"])
    for i in range(len(distinct)):
        if in_keep_out(distinct[i]):
            problems.append("gate at %.0f, %.0f lies under the HUD or panel" % to_picture(distinct[i]))
        for j in range(i + 1, len(distinct)):
            if math.dist(distinct[i], distinct[j]) < MIN_GATE_SPACING:
                problems.append("gates at %.0f, %.0f and %.0f, %.0f are closer than %.0f units"
                                % (to_picture(distinct[i]) + to_picture(distinct[j]) + (MIN_GATE_SPACING,)))

    trail_names = set()
    for el in root.findall("trail"):
        name = _text(el, "name") or ""
        what = "trail %r" % name
        if not name or name in trail_names:
            problems.append("trail name %r is missing or used twice" % name)
        trail_names.add(name)
        sprites = _text(el, "sprites")
        if sprites not in TRAIL_SPRITES:
            problems.append("%s: sprites %r is not one of %s" % (what, sprites, ", ".join(TRAIL_SPRITES)))
        if float(_text(el, "speed") or 0) <= 0:
            problems.append("%s: needs a speed" % what)
        pel = el.find("path")
        pts = path(pel, what) if pel is not None else None
        if pts is None:
            if pel is None:
                problems.append("%s: no path" % what)
            continue
        for p in (pts[0], pts[-1]):
            if -10 < p[0] < SCENE_W + 10 and -10 < p[1] < SCENE_H + 10:
                problems.append("%s: starts or ends inside the scene" % what)
                break
    info["trails"] = len(trail_names)
    return problems, info
