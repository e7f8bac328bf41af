"""The six airports of the game, easiest first.

Each function returns one `Level` in picture space (x right, y down, the
1024 x 768 scene).  Keep the play area clear of the HUD bar along the top,
the command panel column under it at either side and the buttons in the
bottom corners (the rectangles of `check.KEEP_OUT`): gates, holding points
and runway crossings must lie outside them.  A phone shows only 600 x 400
of the scene, with the same HUD and panel over it: everything the player
works with (gates, holding points, crossings, where aircraft touch down,
turn off, line up and lift off) must fit in such a window, the middle 314
units of its top 176 units only, where the panel columns leave them free
(`check.PHONE_SCREENS`; the generator chooses the window, levelgen/phone.py).
"""
from .geom import Path, add, mul
from .model import Level, Runway, Trail, Road, Terminal


# Traffic: (day, hour, arrivals, departures) from that time on.  After the
# last interval its numbers repeat for every three game hours (45 s), so the
# last one is the steady load: what a careful player can keep clearing with
# no aircraft held over two minutes (tests/game/soak_levels_test.cpp plays
# it).  One runway clears about one arrival and one or two departures per
# 45 s; levels grow busier through their days and from level to level with
# the runways they add.


def lanes(road, name, sprites, speed, offset=3.0, both=True, **kw):
    """Trails along a road: one on each side, running in opposite directions."""
    from .geom import offset_polyline
    corners = [(c[0], c[1]) for c in road.corners]
    out = [Trail(name + "-a", offset_polyline(corners, offset), sprites, speed, r=road.r, **kw)]
    if both:
        back = list(reversed(offset_polyline(corners, -offset)))
        out.append(Trail(name + "-b", back, sprites, speed, r=road.r, **kw))
    return out


def meadowfield():
    """One runway, one gate for departures and one for arrivals, one route each."""
    lv = Level(1, "Meadowfield", "Meadowfield")
    rw = Runway("09", (180, 400), (820, 400), width=28)
    rw.approach = Path([(-90, 540), (110, 400, 110), rw.at(170)])
    rw.line_up = Path([(240, 450), (240, 400, 28), rw.at(95)])
    rw.leave = Path([rw.at(440), (900, 400), (1000, 380, 90), (1120, 300)])
    rw.taxi.append((Path([(430, 590), (430, 548), (240, 548, 24), (240, 450)], 24), False))
    rw.taxi_back.append(Path([rw.at(345), (590, 400, 34), (590, 548, 26), (530, 548, 22), (530, 590)], 24))
    lv.runways.append(rw)
    lv.aprons.append([(370, 528), (720, 528), (720, 622), (370, 622)])
    lv.stands += [((430, 590), (0, 1)), ((530, 590), (0, 1))]
    lv.terminals.append(Terminal((545, 650), (330, 52)))
    lv.terminals.append(Terminal((770, 560), (60, 44), kind="hangar"))
    lv.terminals.append(Terminal((330, 585), (22, 22), kind="tower"))
    road = Road([(-40, 728), (400, 728), (700, 716, 60), (1064, 716)])
    spur = Road([(640, 718), (640, 700)], width=10)
    lv.roads += [road, spur]
    lv.parking.append([(600, 678), (760, 678), (760, 702), (600, 702)])
    north = Road([(880, -40), (900, 150, 80), (1064, 230)], width=10)
    lv.roads.append(north)
    lv.trails += lanes(road, "valley-road", "cars", 22.0)
    lv.trails += lanes(north, "farm-lane", "trucks", 14.0, offset=2.5, both=False)
    lv.water.append([(40, 110), (110, 85), (170, 110), (180, 170), (120, 205), (55, 185), (30, 150)])
    lv.sand.append([(28, 104), (110, 76), (180, 104), (192, 172), (122, 215), (48, 194), (20, 150)])
    lv.fields += [([(260, 110), (480, 80), (500, 240), (290, 270)], "#A9B96A"),
                  ([(520, 90), (760, 110), (740, 260), (530, 240)], "#8FAE5E"),
                  ([(20, 600), (170, 600), (170, 690), (20, 690)], "#B9B06E")]
    lv.tree_areas += [([(0, 60), (1024, 60), (1024, 330), (0, 330)], 70),
                      ([(0, 470), (1024, 470), (1024, 768), (0, 768)], 60)]
    lv.traffic = [(1, 9, 1, 1), (1, 12, 1, 1), (1, 15, 1, 2), (1, 18, 2, 1), (1, 22, 1, 1),
                  (2, 6, 2, 2), (2, 12, 2, 2), (2, 18, 2, 2), (3, 6, 1, 1)]
    return lv


def larkhill():
    """One runway with a parallel loop: three stands for departures, three for arrivals."""
    lv = Level(2, "Larkhill", "Larkhill")
    rw = Runway("27", (850, 330), (190, 330), width=28)
    rw.approach = Path([(1110 - 50, 470), (930, 330, 100), rw.at(170)])
    rw.line_up = Path([(790, 388), (790, 330, 28), rw.at(100)])
    rw.leave = Path([rw.at(450), (120, 330), (20, 300, 90), (-120, 200)])
    # The stands sit close enough to the runway that a phone shows both
    # below the command panel's reach.
    lane_y = 465
    stand_y = 520
    exit_pt = rw.at(440)
    for x in (380, 500, 620):
        rw.taxi.append((Path([(x, stand_y), (x, lane_y), (790, lane_y, 30), (790, 388)], 24), False))
    for x in (440, 560, 680):
        rw.taxi_back.append(Path([exit_pt, (350, 330, 36), (350, lane_y, 30), (x, lane_y, 22), (x, stand_y)], 24))
    lv.runways.append(rw)
    lv.aprons.append([(330, 442), (760, 442), (760, 550), (330, 550)])
    for x in (380, 500, 620, 440, 560, 680):
        lv.stands.append(((x, stand_y), (0, 1)))
    lv.terminals += [Terminal((540, 578), (440, 52)), Terminal((250, 500), (70, 50), kind="hangar"),
                     Terminal((815, 515), (24, 24), kind="tower")]
    river = [(-40, 150), (200, 120, 120), (420, 175, 120), (700, 120, 120), (1064, 160)]
    lv.rivers.append((river, 46))
    lv.trails += [Trail("river-east", [(p[0], p[1] - 8) + p[2:] for p in river], "boats", 8.0, r=120),
                  Trail("river-west", list(reversed([(p[0], p[1] + 8) + p[2:] for p in river])), "boats", 6.5, r=120)]
    road = Road([(-40, 712), (300, 712), (520, 700, 60), (1064, 700)])
    bridge = Road([(930, 808), (930, 500, 80), (960, 200, 80), (980, -40)], width=10)
    lv.roads += [road, bridge, Road([(540, 702), (540, 604)], width=10)]
    lv.parking.append([(470, 676), (640, 676), (640, 694), (470, 694)])
    lv.trails += lanes(road, "town-road", "cars", 24.0)
    lv.trails += lanes(bridge, "bridge-road", "trucks", 16.0, offset=2.5)
    lv.fields += [([(60, 420), (150, 410), (160, 520), (70, 530)], "#A9B96A"),
                  ([(860, 420), (1000, 430), (990, 560), (870, 550)], "#8FAE5E")]
    lv.tree_areas += [([(0, 60), (1024, 60), (1024, 290), (0, 290)], 50),
                      ([(0, 380), (1024, 380), (1024, 768), (0, 768)], 70)]
    lv.traffic = [(1, 9, 1, 1), (1, 12, 2, 1), (1, 15, 1, 2), (1, 18, 2, 2), (1, 22, 1, 1),
                  (2, 6, 2, 2), (2, 9, 2, 2), (2, 15, 2, 3), (2, 21, 1, 1), (3, 6, 1, 2)]
    return lv


def bayview():
    """Two runways by the sea; routes to and from the second runway cross the first."""
    lv = Level(3, "Bayview", "Bayview")
    r1 = Runway("09", (180, 330), (790, 330), width=28, arrival_score=1200, departure_score=1200)
    # Runway 08 climbs gently enough that an arrival sent round there leaves
    # the go-around box east of the scene before its track meets 09's.
    r2 = Runway("08", (250, 500), (730, 420), width=28, arrival_score=1200, departure_score=1200)
    r1.approach = Path([(-90, 200), (70, 330, 110), r1.at(170)])
    r1.line_up = Path([(240, 280), (240, 330, 28), r1.at(95)])
    r1.leave = Path([r1.at(450), (880, 330), (980, 300, 90), (1120, 200)])
    # One-way apron: every aircraft on the lane travels west.  Runway 09
    # departures leave it at its west end, runway 08 departures turn south at
    # x 300; runway 09 arrivals join from the east end, runway 08 arrivals
    # come up at x 650.  The stands sit close together in the middle, so that
    # a phone shows them beside the command panel.
    lane_y = 212
    stand_y = 170
    e1 = r1.at(440)
    for x in (245, 353, 425):
        r1.taxi.append((Path([(x, stand_y), (x, lane_y), (240, lane_y, 26), (240, 280)], 24), False))
    for x in (497,):
        r1.taxi_back.append(Path([e1, (700, 330, 36), (700, lane_y, 30), (x, lane_y, 22), (x, stand_y)], 24))
    corner = r2.at(-229)
    r2.approach = Path([(-90, 560), (corner[0], corner[1], 100), r2.at(170)])
    hold2 = r2.at(70, -48)
    r2.line_up = Path([hold2, (r2.at(70)[0], r2.at(70)[1], 26), r2.at(110)])
    r2.leave = Path([r2.at(410), r2.end, r2.at(700), (1130, 330)], 120)
    pre = add(hold2, mul(r2.side, -40))
    for x in (317, 461, 533):
        r2.taxi.append((Path([(x, stand_y), (x, lane_y), (300, lane_y, 16), (300, 390, 30),
                              pre, hold2], 22), False))
    e2 = r2.at(360)
    for x in (281, 389):
        r2.taxi_back.append(Path([e2, r2.at(400), (650, 390, 34), (650, lane_y, 24),
                                  (x, lane_y, 22), (x, stand_y)], 22))
    lv.runways += [r1, r2]
    lv.aprons.append([(222, 140), (560, 140), (560, 236), (222, 236)])
    for x in range(245, 534, 36):
        lv.stands.append(((x, stand_y), (0, -1)))
    lv.terminals += [Terminal((395, 112), (320, 44)), Terminal((580, 265), (24, 24), kind="tower"),
                     Terminal((120, 170), (80, 56), kind="hangar")]
    lv.water.append([(880, -10), (1034, -10), (1034, 778), (820, 778), (845, 600), (900, 420), (870, 220)])
    lv.sand.append([(850, -10), (1034, -10), (1034, 778), (790, 778), (815, 600), (872, 420), (842, 220)])
    lv.trails += [Trail("bay-north", [(960, 808), (950, 400, 200), (990, -40)], "boats", 7.0, r=200),
                  Trail("bay-south", [(1010, -40), (985, 380, 200), (1000, 808)], "boats", 9.0, r=200)]
    coast = Road([(800, -40), (810, 200, 80), (780, 420, 100), (770, 600, 100), (740, 808)])
    lv.roads.append(coast)
    lv.trails += lanes(coast, "coast-road", "cars", 22.0)
    access = Road([(-40, 100), (200, 100, 30), (216, 60), (216, -40)], width=10)
    lv.roads.append(access)
    lv.trails += lanes(access, "terminal-road", "cars", 18.0, offset=2.5)
    lv.parking.append([(90, 56), (190, 56), (190, 86), (90, 86)])
    lv.fields += [([(20, 470), (170, 450), (180, 560), (30, 580)], "#A9B96A")]
    lv.tree_areas += [([(0, 380), (760, 380), (760, 768), (0, 768)], 60),
                      ([(0, 60), (170, 60), (170, 280), (0, 280)], 18)]
    lv.traffic = [(1, 9, 2, 2), (1, 12, 2, 2), (1, 15, 2, 3), (1, 18, 3, 2), (1, 22, 1, 1),
                  (2, 6, 2, 2), (2, 9, 3, 3), (2, 15, 3, 3), (2, 21, 2, 1), (3, 6, 2, 1)]
    return lv


def rivermouth():
    """Two runways crossing each other; each one's taxi routes cross the other runway."""
    lv = Level(4, "Rivermouth", "Rivermouth")
    a = Runway("09", (370, 290), (850, 290), width=28, arrival_score=1400, departure_score=1400)
    b = Runway("04", (300, 620), (730, 130), width=28, arrival_score=1400, departure_score=1400)
    # Runway 09 is short: its aircraft use it from the holding point at x 390
    # to the turn-off at x 680, a stretch a phone shows between the command
    # panel's columns.
    a.approach = Path([(-90, 160), (170, 290, 110), a.at(110)])
    a.line_up = Path([(390, 340), (390, 290, 28), a.at(40)])
    a.leave = Path([a.at(250), (880, 290), (990, 250, 90), (1120, 150)])
    corner = b.at(-215)
    b.approach = Path([(-90, 650), (corner[0], corner[1], 90), b.at(170)])
    hold_b = b.at(60, 50)
    pre_b = add(hold_b, mul(b.side, 40))
    b.line_up = Path([hold_b, (b.at(60)[0], b.at(60)[1], 26), b.at(100)])
    # Runway 04 departures lift off just short of runway 09.
    b.leave = Path([b.at(430), b.at(900)])
    lane_y = 525
    stand_y = 580
    for x in (600, 645, 690):
        a.taxi.append((Path([(x, stand_y), (x, lane_y), (560, lane_y, 26), (560, 470, 30),
                             (390, 470, 30), (390, 340)], 24), False))
        b.taxi.append((Path([(x, stand_y), (x, lane_y), (575, lane_y, 24), (540, 620, 30),
                             pre_b, hold_b], 24), False))
    for x in (745, 790):
        a.taxi_back.append(Path([a.at(260), (680, 290, 34), (680, 440, 30), (730, 440, 30), (730, lane_y, 26),
                                 (x, lane_y, 22), (x, stand_y)], 24))
        b.taxi_back.append(Path([b.at(300), b.at(330), (620, 440, 40), (730, 440, 30),
                                 (730, lane_y, 26), (x, lane_y, 22), (x, stand_y)], 24))
    lv.runways += [a, b]
    lv.aprons.append([(555, 500), (830, 500), (830, 616), (555, 616)])
    for x in (600, 645, 690, 745, 790):
        lv.stands.append(((x, stand_y), (0, 1)))
    lv.terminals += [Terminal((695, 642), (270, 46)), Terminal((880, 560), (26, 26), kind="tower"),
                     Terminal((470, 690), (90, 50), kind="hangar")]
    river = [(130, -40), (110, 200, 120), (170, 420, 140), (90, 620, 140), (60, 808)]
    lv.rivers.append((river, 54))
    lv.trails += [Trail("river-down", [(p[0] - 9, p[1]) + p[2:] for p in river], "boats", 7.0, r=60),
                  Trail("river-up", list(reversed([(p[0] + 9, p[1]) + p[2:] for p in river])), "boats", 5.5, r=60)]
    east = Road([(950, -40), (930, 300, 100), (960, 560, 100), (940, 808)])
    south = Road([(-40, 735), (400, 735), (560, 722, 50), (960, 722)], width=10)
    lv.roads += [east, south, Road([(700, 724), (700, 700)], width=10)]
    lv.parking.append([(620, 696), (800, 696), (800, 712), (620, 712)])
    lv.trails += lanes(east, "harbour-road", "trucks", 15.0)
    lv.trails += [Trail("shore-road", [(-40, 737), (400, 737), (560, 724, 50), (940, 724), (942, 808)], "cars", 22.0, r=40)]
    lv.fields += [([(880, 620), (1010, 610), (1015, 680), (885, 690)], "#B9B06E")]
    lv.tree_areas += [([(180, 60), (1024, 60), (1024, 250), (180, 250)], 55),
                      ([(180, 330), (1024, 330), (1024, 768), (180, 768)], 55)]
    lv.traffic = [(1, 9, 2, 2), (1, 12, 2, 2), (1, 15, 2, 2), (1, 18, 3, 2), (1, 22, 1, 2),
                  (2, 6, 3, 2), (2, 9, 3, 3), (2, 15, 3, 3), (2, 21, 2, 2), (3, 6, 2, 2)]
    return lv


def twin_pines():
    """Parallel runways: routes to and from the south runway cross the north one."""
    lv = Level(5, "TwinPines", "Twin Pines")
    # The terminal stands north of the runways.  120 units between the
    # strips: arrivals leaving 09R queue for the 09L crossing without
    # standing on 09R.
    n = Runway("09L", (170, 330), (830, 330), width=28, suffix="L", arrival_score=1600, departure_score=1600)
    s = Runway("09R", (200, 450), (840, 450), width=28, suffix="R", arrival_score=1600, departure_score=1600)
    n.approach = Path([(-90, 210), (60, 330, 110), n.at(280)])
    n.line_up = Path([(365, 288), (365, 330, 28), n.at(220)])
    n.leave = Path([n.at(500), (880, 330), (990, 290, 90), (1120, 200)])
    s.approach = Path([(-90, 570), (60, 450, 110), s.at(170)])
    s.line_up = Path([(250, 408), (250, 450, 28), s.at(95)])
    s.leave = Path([s.at(500), (900, 450), (1000, 500, 90), (1120, 580)])
    # One-way apron: every aircraft on the lane travels west.  09L
    # departures leave it at its west end, 09R departures turn south at
    # x 505 and cross 09L; 09L arrivals join from the east end, 09R arrivals
    # cross 09L at x 620.  The stands sit close together in the middle, so
    # that a phone shows them beside the command panel.
    lane_y = 228
    stand_y = 185
    n.taxi.append((Path([(365, stand_y), (365, 288)], 24), False))
    for x in (405, 485):
        n.taxi.append((Path([(x, stand_y), (x, lane_y), (365, lane_y, 26), (365, 288)], 24), False))
    s.taxi.append((Path([(605, stand_y), (605, lane_y), (505, lane_y, 26), (505, 390, 26),
                         (250, 390, 20), (250, 408)], 24), False))
    for x in (565, 645):
        n.taxi_back.append(Path([n.at(545), (760, 330, 34), (760, lane_y, 30), (x, lane_y, 22), (x, stand_y)], 24))
    for x in (445, 525):
        s.taxi_back.append(Path([s.at(340), (620, 450, 34), (620, lane_y, 26), (x, lane_y, 22), (x, stand_y)], 24))
    lv.runways += [n, s]
    lv.aprons.append([(335, 160), (680, 160), (680, 250), (335, 250)])
    for x in range(365, 646, 40):
        lv.stands.append(((x, stand_y), (0, -1)))
    lv.terminals += [Terminal((505, 128), (380, 48)), Terminal((830, 260), (26, 26), kind="tower"),
                     Terminal((235, 205), (80, 60), kind="hangar"), Terminal((235, 272), (80, 50), kind="hangar")]
    lv.water.append([(600, 690), (700, 660), (820, 672), (860, 720), (800, 760), (640, 758), (590, 725)])
    lv.sand.append([(592, 684), (700, 652), (826, 664), (870, 720), (804, 768), (636, 768), (580, 725)])
    road = Road([(-40, 70), (300, 70, 60), (480, 58, 60), (560, 70, 40), (1064, 70)])
    pines = Road([(1000, -40), (980, 250, 120), (1010, 520, 80), (1064, 560)], width=10)
    lv.roads += [road, pines, Road([(505, 72), (505, 104)], width=10)]
    lv.parking.append([(560, 80), (680, 80), (680, 94), (560, 94)])
    lv.trails += lanes(road, "pine-road", "cars", 24.0)
    lv.trails += lanes(pines, "forest-track", "trucks", 14.0, offset=2.5)
    lv.tree_areas += [([(0, 40), (1024, 40), (1024, 250), (0, 250)], 40),
                      ([(0, 520), (1024, 520), (1024, 768), (0, 768)], 90),
                      ([(860, 250), (1024, 250), (1024, 520), (860, 520)], 30),
                      ([(0, 380), (170, 380), (170, 520), (0, 520)], 12)]
    lv.traffic = [(1, 9, 2, 2), (1, 12, 3, 3), (1, 15, 3, 3), (1, 18, 3, 3), (1, 22, 2, 1),
                  (2, 6, 3, 3), (2, 9, 3, 3), (2, 15, 4, 3), (2, 21, 2, 2), (3, 6, 2, 3)]
    return lv


def grand_harbour():
    """Parallel runways and a third landing runway; the busiest schedule."""
    lv = Level(6, "GrandHarbour", "Grand Harbour")
    # Three parallel runways south of the terminal, all used westwards:
    # 27R and 27C for landings and take-offs, 27L, by the harbour, for
    # landings only.  The approaches come in from the east, fanning out, and
    # the go-around tracks run straight on west, side by side.
    n = Runway("27R", (850, 310), (230, 310), width=28, suffix="R", arrival_score=2000, departure_score=2000)
    s = Runway("27C", (880, 415), (230, 415), width=28, suffix="C", arrival_score=2000, departure_score=2000)
    c = Runway("27L", (760, 466), (250, 466), width=26, suffix="L", arrival_score=2000, departure_score=2000)
    n.approach = Path([(1060, 190), (960, 310, 100), n.at(290)])
    n.line_up = Path([(645, 268), (645, 310, 24), n.at(230)])
    n.leave = Path([n.at(550), (120, 310), (20, 260, 90), (-120, 180)])
    s.approach = Path([(1060, 330), (960, 415, 100), s.at(215)])
    s.line_up = Path([(750, 373), (750, 415, 24), s.at(155)])
    s.leave = Path([s.at(455), (120, 415), (20, 455, 90), (-120, 540)])
    c.approach = Path([(1060, 580), (930, 466, 120), c.at(130)])
    # One-way apron: every aircraft on the lane travels east.  27R
    # departures leave it at its east end, 27C departures turn south at
    # x 585 and cross 27R; 27R arrivals join at its west end, 27C arrivals
    # cross 27R at x 395, 27L arrivals taxi round the west ends of the
    # runways.  The stands sit close together in the middle, so that a phone
    # shows them beside the command panel.
    lane_y = 208
    stand_y = 165
    n.taxi.append((Path([(645, stand_y), (645, 268)], 24), False))
    n.taxi.append((Path([(605, stand_y), (605, lane_y), (645, lane_y, 20), (645, 268)], 24), False))
    for x in (405, 485):
        s.taxi.append((Path([(x, stand_y), (x, lane_y), (585, lane_y, 26), (585, 358, 20),
                             (750, 358, 12), (750, 373)], 24), False))
    for x in (365, 525):
        n.taxi_back.append(Path([n.at(540), (265, 310, 34), (265, lane_y, 30), (x, lane_y, 22), (x, stand_y)], 24))
    for x in (445, 565):
        s.taxi_back.append(Path([s.at(445), (395, 415, 34), (395, lane_y, 26), (x, lane_y, 22), (x, stand_y)], 24))
    for x in (365, 525):
        c.taxi_back.append(Path([c.at(340), (175, 466, 40), (175, lane_y, 50), (x, lane_y, 22), (x, stand_y)], 24))
    lv.runways += [n, s, c]
    lv.aprons.append([(335, 140), (680, 140), (680, 230), (335, 230)])
    for x in range(365, 646, 40):
        lv.stands.append(((x, stand_y), (0, -1)))
    lv.terminals += [Terminal((505, 108), (380, 44)), Terminal((790, 235), (26, 26), kind="tower"),
                     Terminal((150, 580), (70, 56), kind="hangar")]
    lv.water.append([(420, 700), (560, 690), (700, 700), (860, 684), (1034, 690), (1034, 778), (400, 778)])
    lv.sand.append([(400, 692), (560, 680), (700, 690), (860, 674), (1034, 680), (1034, 778), (380, 778)])
    lv.trails += [Trail("ferry-east", [(360, 808), (520, 742, 120), (1064, 740)], "boats", 9.0, r=120),
                  Trail("ferry-west", [(1064, 760), (700, 758), (380, 808)], "boats", 7.0, r=120)]
    quay = Road([(-40, 748), (330, 748, 40), (372, 680, 50), (470, 636, 60), (1064, 636)])
    east = Road([(940, -40), (950, 300, 100), (920, 560, 100), (980, 650, 60), (1064, 660)], width=10)
    lv.roads += [quay, east, Road([(505, 86), (505, 60, 20), (947, 60)], width=10)]
    lv.parking.append([(710, 92), (790, 92), (790, 124), (710, 124)])
    lv.parking.append([(220, 92), (300, 92), (300, 124), (220, 124)])
    lv.trails += lanes(quay, "quay-road", "cars", 24.0)
    lv.trails += [Trail("harbour-trucks", [(c[0], c[1] + 3) + c[2:] for c in quay.corners], "trucks", 16.0, r=60)]
    lv.trails += lanes(east, "east-road", "cars", 20.0, offset=2.5)
    lv.tree_areas += [([(0, 40), (1024, 40), (1024, 260), (0, 260)], 45),
                      ([(0, 490), (1024, 490), (1024, 690), (0, 690)], 45),
                      ([(860, 260), (1024, 260), (1024, 490), (860, 490)], 20)]
    lv.traffic = [(1, 9, 2, 2), (1, 12, 3, 3), (1, 15, 3, 3), (1, 18, 4, 3), (1, 22, 2, 2),
                  (2, 6, 3, 3), (2, 9, 4, 4), (2, 15, 4, 4), (2, 21, 3, 2), (3, 6, 3, 3)]
    return lv


def all_levels():
    return [meadowfield(), larkhill(), bayview(), rivermouth(), twin_pines(), grand_harbour()]
