"""Chooses the part of a level that the phones show.

A phone's window shows 600 x 400 of the scene's 1024 x 768 units, moved by
the level's "iphone-offset".  The offset is chosen so that every place the
level check wants in view (gates, where aircraft paths meet the runways,
crossing stops) lies as far as possible inside the window and clear of the
HUD and of the command panel on either side: the window centre is searched
on a grid over the whole scene, and the one where the point nearest to
breaking the check (closest to an edge or a strip for the margin it must
keep) has the most room to spare wins (ties go to the first found, so every
run chooses the same).
"""
from . import check

COARSE = 8.0        # scene units between the first candidates
FINE = 1.0          # then around the best of them


def offset_for(screen, centre):
    """The offset that centres `screen`'s window on a picture-space point."""
    L = screen.layer_scale()
    return (check.SCENE_W * 0.5 - L * centre[0], L * (check.SCENE_H - centre[1]) - check.SCENE_H * 0.5)


def pixel_offset(screen, centre):
    """The same window as a pixel offset on a window of `screen`'s size in pixels
    ("iphone4-offset": the 960 x 640 pixel window at layer scale 1.6)."""
    k = screen.pixels_per_point
    L = screen.layer_scale() * k
    return (check.SCENE_W * 0.5 - L * centre[0], L * (check.SCENE_H - centre[1]) - check.SCENE_H * 0.5)


def offsets(centre):
    """The airport file's offsets for a window centre: "iphone-offset", which
    both phones read, and "iphone4-offset", the same window in pixels of the
    high-resolution phone."""
    low, high = check.PHONE_SCREENS
    return {"iphone-offset": offset_for(low, centre), "iphone4-offset": pixel_offset(high, centre)}


def _spare(screens, centre, points, floor=None):
    """The room to spare of the window centred there; once it falls to
    `floor` (the best found so far) the rest is not looked at."""
    worst = float("inf")
    for screen in screens:
        offset = offset_for(screen, centre)
        for _, p, margin in points:
            d, _ = screen.clearance(offset, p)
            if d - margin < worst:
                worst = d - margin
                if floor is not None and worst <= floor:
                    return worst
    return worst


def _range(lo, hi, step):
    out = []
    v = lo
    while v <= hi + 1e-9:
        out.append(v)
        v += step
    return out


def best_window(points, screens=check.PHONE_SCREENS):
    """The window centre (picture space) with the most room to spare, and that room
    (negative: no window passes the check)."""
    half_w = max(s.width / s.layer_scale() for s in screens) / 2
    half_h = max(s.height / s.layer_scale() for s in screens) / 2
    xs = (half_w, check.SCENE_W - half_w)
    ys = (half_h, check.SCENE_H - half_h)
    best = None
    for x in _range(xs[0], xs[1], COARSE):
        for y in _range(ys[0], ys[1], COARSE):
            d = _spare(screens, (x, y), points, None if best is None else best[1])
            if best is None or d > best[1]:
                best = ((x, y), d)
    (cx, cy), _ = best
    for x in _range(max(xs[0], cx - COARSE), min(xs[1], cx + COARSE), FINE):
        for y in _range(max(ys[0], cy - COARSE), min(ys[1], cy + COARSE), FINE):
            d = _spare(screens, (x, y), points, best[1])
            if d > best[1]:
                best = ((x, y), d)
    return best
