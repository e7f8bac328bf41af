"""The data a level is made of.

A level is plain data: runways with their flight and taxi paths, trails for
the environment objects, the traffic schedule, and the scenery that only the
pictures show (water, sand, roads, aprons, terminals, stands, trees).  Both
the airport file and the pictures are produced from one `Level`, so the art
always shows the paths the aircraft really follow.
"""
import math

from .geom import Path, add, mul, sub, unit, perp, dist, to_game


class Runway:
    """One runway strip, used in the direction from `start` to `end`.

    `start` and `end` are the two ends of the paved strip in picture space.
    Arrivals and departures both travel from `start` towards `end`.
    """

    def __init__(self, name, start, end, width=28.0, arrival_score=1000,
                 departure_score=1000, min_spawn_interval=12.0,
                 arrival_time=40.0, departure_time=30.0, suffix=""):
        self.name = name
        self.start = start
        self.end = end
        self.width = width
        self.arrival_score = arrival_score
        self.departure_score = departure_score
        self.min_spawn_interval = min_spawn_interval
        self.arrival_time = arrival_time
        self.departure_time = departure_time
        self.suffix = suffix          # "L", "R" or "C" painted after the number
        self.approach = None
        self.line_up = None
        self.leave = None
        self.taxi = []                # (Path, disabled)
        self.taxi_back = []

    # Helpers to place things relative to the strip.
    @property
    def dir(self):
        return unit(sub(self.end, self.start))

    @property
    def side(self):
        """Unit vector to the right of the direction of travel (on screen)."""
        return perp(self.dir)

    @property
    def length(self):
        return dist(self.start, self.end)

    def at(self, s, off=0.0):
        """The point `s` units from the start along the strip, `off` to the right."""
        return add(add(self.start, mul(self.dir, s)), mul(self.side, off))

    def heading(self, reverse=False):
        d = self.dir
        if reverse:
            d = (-d[0], -d[1])
        g = (d[0], -d[1])           # game space: y up, north at the top
        h = math.degrees(math.atan2(g[0], g[1])) % 360.0
        n = int(round(h / 10.0)) % 36
        return 36 if n == 0 else n

    def designators(self):
        """Painted numbers at the start and at the end of the strip."""
        opposite = {"L": "R", "R": "L", "C": "C", "": ""}[self.suffix]
        return ("%02d%s" % (self.heading(), self.suffix),
                "%02d%s" % (self.heading(True), opposite))

    def game_start(self):
        return to_game(self.start)

    def game_end(self):
        return to_game(self.end)


class Trail:
    def __init__(self, name, corners, sprites, speed, interval_min=1.0,
                 interval_max=10.0, animated=False, r=40.0):
        self.name = name
        self.path = Path(corners, r)
        self.sprites = sprites
        self.speed = speed
        self.interval_min = interval_min
        self.interval_max = interval_max
        self.animated = animated


class Road:
    """A road drawn on the ground; its lanes are trails (one per direction)."""

    def __init__(self, corners, width=12.0, r=40.0, bridge=False):
        self.corners = corners
        self.width = width
        self.r = r
        self.path = Path(corners, r)


class Terminal:
    """A building: a rectangle centred at `centre`, `size` wide and high, turned by `angle` degrees."""

    def __init__(self, centre, size, angle=0.0, kind="terminal"):
        self.centre = centre
        self.size = size
        self.angle = angle
        self.kind = kind            # "terminal", "hangar", "tower" or "shed"


class Level:
    def __init__(self, number, key, title):
        self.number = number        # 1-based
        self.key = key              # bundle name
        self.title = title
        self.music = "theme%d.caf" % number
        self.runways = []
        self.trails = []
        self.roads = []
        self.traffic = []           # (day, hour, incoming, outgoing)
        self.water = []             # polygons (picture space)
        self.rivers = []            # (corners, width)
        self.sand = []              # polygons drawn under the water
        self.fields = []            # (polygon, colour) crop fields
        self.aprons = []            # polygons
        self.terminals = []
        self.stands = []            # (point, heading vector into the stand)
        self.parking = []           # car parks: polygons
        self.tree_areas = []        # (polygon, count)
        self.seed = number * 7919

    def all_taxi_paths(self):
        for rw in self.runways:
            for p, _ in rw.taxi:
                yield p
            for p in rw.taxi_back:
                yield p
            if rw.line_up:
                yield rw.line_up

    def gates(self):
        """Stand points: where departures wait and arrivals park."""
        pts = []
        for rw in self.runways:
            for p, _ in rw.taxi:
                pts.append(p.start)
            for p in rw.taxi_back:
                pts.append(p.end)
        return pts
