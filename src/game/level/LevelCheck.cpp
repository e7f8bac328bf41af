/*
 * Checks an airport against the rules the game relies on and returns every problem found as a
 * readable sentence; the list is empty when the level passes. check covers names, each runway's
 * paths and how they join, the go-around tracks of runway pairs, gate spacing, and each trail's
 * path and sprites. checkFile reads the file first and turns a read failure into a single problem.
 * spriteNames supplies the set of names that the trail sprite test uses.
 */
#include "game/level/LevelCheck.h"

#include "game/level/AirportParser.h"

#include "platform/foundation/Format.h"
#include "platform/plist/PropertyList.h"

#include "zentor/xml/ParserError.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

float distance(Zentor::Point2D a, Zentor::Point2D b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

std::string inQuotes(std::string const& s)
{
    return "\"" + s + "\"";
}

std::string point(Zentor::Point2D p)
{
    return ns::format("(%.1f, %.1f)", static_cast<double>(p.x), static_cast<double>(p.y));
}

// Every empty name is reported each time it occurs. A repeated name is reported once, on its
// second use, however often it recurs.
void checkNames(std::vector<std::string> const& names, char const* what, std::vector<std::string>& problems)
{
    std::map<std::string, int> seen;
    for (auto const& n : names) {
        if (n.empty())
            problems.push_back(std::string("a ") + what + " has no name");
        else if (++seen[n] == 2)
            problems.push_back(std::string(what) + " name " + inQuotes(n) + " is used twice");
    }
}

bool insideGoAroundBox(Zentor::Bounds2D const& b)
{
    // The inequalities are strict, so a bound that touches the box edge counts as leaving it, and
    // empty bounds never pass.
    return !b.empty && b.minX > GameRules::GO_AROUND_MIN_X && b.maxX < GameRules::GO_AROUND_MAX_X &&
           b.minY > GameRules::GO_AROUND_MIN_Y && b.maxY < GameRules::GO_AROUND_MAX_Y;
}

// Distance of p along a runway from its start.
float along(Runway const& r, Zentor::Point2D p)
{
    Zentor::Point2D a = r.centreLine.getStart();
    Zentor::Point2D b = r.centreLine.getEnd();
    float length = distance(a, b);
    if (length <= 0.0f)
        return 0.0f;
    // Projects p - a onto the centre line and divides by the line's length. For a line from (0,0)
    // to (10,0), p = (3,4) gives 30 / 10 = 3. A zero-length line gives 0 for every point.
    return ((p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y)) / length;
}

float cross(Zentor::Point2D o, Zentor::Point2D p, Zentor::Point2D q)
{
    // The sign tells on which side of the line o-p the point q lies; the result is zero when the
    // three points are collinear.
    return (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x);
}

bool onSegment(Zentor::Point2D a, Zentor::Point2D b, Zentor::Point2D p)
{
    // Collinearity is tested exactly in float, then the point is checked against the segment's
    // bounding box. This catches touching or overlapping cases that the strict-sign test misses.
    return cross(a, b, p) == 0.0f && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) &&
           std::min(a.y, b.y) <= p.y && p.y <= std::max(a.y, b.y);
}

// Whether the segments a-b and c-d have a point in common.
bool segmentsCross(Zentor::Point2D a, Zentor::Point2D b, Zentor::Point2D c, Zentor::Point2D d)
{
    float d1 = cross(c, d, a);
    float d2 = cross(c, d, b);
    float d3 = cross(a, b, c);
    float d4 = cross(a, b, d);
    // A proper crossing means each segment's ends lie strictly on opposite sides of the other's
    // line. Touching or collinear overlaps fall through to the onSegment tests below.
    if (((d1 > 0.0f && d2 < 0.0f) || (d1 < 0.0f && d2 > 0.0f)) && ((d3 > 0.0f && d4 < 0.0f) || (d3 < 0.0f && d4 > 0.0f)))
        return true;
    return onSegment(c, d, a) || onSegment(c, d, b) || onSegment(a, b, c) || onSegment(a, b, d);
}

using Track = std::vector<Zentor::Point2D>;

// Where an arrival sent round flies: the rest of its approach (points every
// 4 units), the landing roll and straight on until it leaves the go-around
// box. Empty when the runway takes no arrivals.
Track goAroundTrack(Runway const& r)
{
    Track track;
    // The track needs an approach and a first taxi-back path. The touchdown is the approach's end,
    // and the roll ends where the first taxi-back path starts.
    if (!r.approachPath || r.taxiBackPaths.empty() || !r.taxiBackPaths.front())
        return track;
    float length = r.approachPath->getLength();
    // There is at least one step. An approach 10 units long gives n = 2, so points are taken at t
    // = 0, 0.5 and 1.
    int n = std::max(1, static_cast<int>(length / 4.0f));
    for (int i = 0; i <= n; ++i)
        track.push_back(r.approachPath->evaluate(static_cast<float>(i) / static_cast<float>(n)));
    Zentor::Point2D touchdown = track.back();
    Zentor::Point2D end = r.taxiBackPaths.front()->evaluate(0.0f);
    track.push_back(end);
    float roll = distance(touchdown, end);
    // When touchdown and roll end coincide there is no direction to extend in, so the track stops
    // there.
    if (roll <= 0.0f)
        return track;
    float ux = (end.x - touchdown.x) / roll;
    float uy = (end.y - touchdown.y) / roll;
    // For each axis the direction moves along, this finds the distance to that side of the box;
    // the smallest one is where the track leaves. For example, end (0,0), direction (1,0) and a
    // max X of 100 give a reach of 100.
    float reach = 1e9f;
    if (ux > 0.0f)
        reach = std::min(reach, (GameRules::GO_AROUND_MAX_X - end.x) / ux);
    if (ux < 0.0f)
        reach = std::min(reach, (GameRules::GO_AROUND_MIN_X - end.x) / ux);
    if (uy > 0.0f)
        reach = std::min(reach, (GameRules::GO_AROUND_MAX_Y - end.y) / uy);
    if (uy < 0.0f)
        reach = std::min(reach, (GameRules::GO_AROUND_MIN_Y - end.y) / uy);
    // An end already past a box edge would give a negative reach. Clamping it to 0 makes the last
    // point equal to the roll end.
    reach = std::max(reach, 0.0f);
    track.push_back({end.x + ux * reach, end.y + uy * reach});
    return track;
}

bool tracksCross(Track const& a, Track const& b)
{
    // Every segment pair is tested, so the cost grows with the product of the two point counts.
    for (std::size_t i = 1; i < a.size(); ++i)
        for (std::size_t j = 1; j < b.size(); ++j)
            if (segmentsCross(a[i - 1], a[i], b[j - 1], b[j]))
                return true;
    return false;
}

} // namespace

std::vector<std::string> LevelCheck::check(Airport const& airport, std::set<std::string> const* spriteNames)
{
    std::vector<std::string> problems;
    if (!airport.traffic || airport.traffic->isEmpty())
        problems.push_back("no traffic schedule");

    std::vector<std::string> names;
    for (auto const& r : airport.runways)
        names.push_back(r ? r->name : std::string());
    checkNames(names, "runway", problems);
    names.clear();
    for (auto const& t : airport.trails)
        names.push_back(t ? t->name : std::string());
    checkNames(names, "trail", problems);

    std::vector<Zentor::Point2D> gates;
    for (auto const& r : airport.runways) {
        if (!r)
            continue;
        std::string const what = "runway " + inQuotes(r->name);
        if (r->approachPath) {
            if (r->taxiBackPaths.empty())
                problems.push_back(what + ": an approach needs a taxi-back path");
            float length = r->approachPath->getLength();
            // Written as !(>=) so that a NaN length is reported as well.
            if (!(length >= MIN_APPROACH_LENGTH))
                problems.push_back(what + ns::format(": approach is %.0f units long, at least %.0f needed",
                                                     static_cast<double>(length),
                                                     static_cast<double>(MIN_APPROACH_LENGTH)));
            if (!insideGoAroundBox(r->approachPath->getBounds()))
                problems.push_back(what + ": approach leaves the go-around box");
        }
        for (std::size_t i = 0; i < r->taxiBackPaths.size(); ++i) {
            auto const& back = r->taxiBackPaths[i];
            if (!back)
                continue;
            // Each path's start is compared with the start of the first path. The break makes a
            // runway report this mismatch only once.
            if (distance(back->evaluate(0.0f), r->taxiBackPaths[0]->evaluate(0.0f)) > SAME_POINT) {
                problems.push_back(what + ": taxi-back paths do not all start at one point");
                break;
            }
        }
        // Taxi-back ends (t = 1) and taxi starts (t = 0) are both collected as gates for the
        // spacing test below.
        for (auto const& back : r->taxiBackPaths)
            if (back)
                gates.push_back(back->evaluate(1.0f));
        if (!r->taxiPaths.empty() && !r->lineUpPath)
            problems.push_back(what + ": taxi paths need a line-up path");
        if (!r->taxiPaths.empty() && !r->leavePath)
            problems.push_back(what + ": taxi paths need a leave path");
        for (std::size_t i = 0; i < r->taxiPaths.size(); ++i) {
            auto const& taxi = r->taxiPaths[i];
            if (!taxi)
                continue;
            gates.push_back(taxi->evaluate(0.0f));
            if (r->lineUpPath && distance(taxi->evaluate(1.0f), r->lineUpPath->evaluate(0.0f)) > SAME_POINT)
                problems.push_back(what + ns::format(": taxi path %zu does not end where the line-up path starts", i));
        }
        if (r->approachPath && r->lineUpPath) {
            // Both terms are positions along the centre line: the approach's end (touchdown) minus
            // the line-up path's end (take-off start). Touchdown at 120 and take-off start at 20
            // give a clearance of 100.
            float clearance = along(*r, r->approachPath->evaluate(1.0f)) - along(*r, r->lineUpPath->evaluate(1.0f));
            if (!(clearance >= GameRules::MIN_TOUCHDOWN_CLEARANCE))
                problems.push_back(what + ns::format(": touchdown point lies %.0f units past the take-off start, at "
                                                     "least %.0f needed (an arrival must pass clear above a "
                                                     "departure lined up)",
                                                     static_cast<double>(clearance),
                                                     static_cast<double>(GameRules::MIN_TOUCHDOWN_CLEARANCE)));
        }
    }

    for (std::size_t i = 0; i < airport.runways.size(); ++i)
        for (std::size_t j = i + 1; j < airport.runways.size(); ++j) {
            auto const& a = airport.runways[i];
            auto const& b = airport.runways[j];
            // Runway pairs whose centre lines cross are skipped, as are pairs with a null runway;
            // only separate runways have their go-around tracks compared.
            if (!a || !b || segmentsCross(a->centreLine.getStart(), a->centreLine.getEnd(), b->centreLine.getStart(),
                                          b->centreLine.getEnd()))
                continue;
            Track ta = goAroundTrack(*a);
            Track tb = goAroundTrack(*b);
            if (!ta.empty() && !tb.empty() && tracksCross(ta, tb))
                problems.push_back("go-around tracks of runways " + inQuotes(a->name) + " and " + inQuotes(b->name)
                                   + " cross inside the go-around box");
        }

    std::vector<Zentor::Point2D> distinct;
    // A gate within 0.5 units of one already kept is merged into it, so a taxi-back end that is
    // also a taxi start counts only once.
    for (auto const& g : gates) {
        bool known = false;
        for (auto const& d : distinct)
            known = known || distance(g, d) <= 0.5f;
        if (!known)
            distinct.push_back(g);
    }
    // Each pair of distinct gates closer than MIN_GATE_SPACING is reported, so three gates close
    // together give three problems.
    for (std::size_t i = 0; i < distinct.size(); ++i)
        for (std::size_t j = i + 1; j < distinct.size(); ++j)
            if (distance(distinct[i], distinct[j]) < MIN_GATE_SPACING)
                problems.push_back("gates at " + point(distinct[i]) + " and " + point(distinct[j])
                                   + ns::format(" are closer than %.0f units", static_cast<double>(MIN_GATE_SPACING)));

    for (auto const& t : airport.trails) {
        if (!t)
            continue;
        std::string const what = "trail " + inQuotes(t->name);
        if (!t->path)
            problems.push_back(what + " has no path");
        if (spriteNames) {
            // Sprite tests run only when a name set is given. The night variant is tested only
            // after the day sprite is found.
            if (!spriteNames->count(t->spritesID))
                problems.push_back(what + ": sprite " + inQuotes(t->spritesID) + " is not defined");
            else if (!spriteNames->count(t->spritesID + " night"))
                problems.push_back(what + ": sprite " + inQuotes(t->spritesID) + " has no night variant "
                                   + inQuotes(t->spritesID + " night"));
        }
    }
    return problems;
}

std::vector<std::string> LevelCheck::checkFile(std::string const& airportPath, std::set<std::string> const* spriteNames)
{
    AirportParser parser;
    try {
        // Only std::exception failures are caught. A failed read returns that single problem, and
        // the structural checks then never run.
        parser.parseFile(airportPath);
    } catch (std::exception const& e) {
        return {std::string("airport file cannot be read: ") + e.what()};
    }
    return check(*parser.airport, spriteNames);
}

std::set<std::string> LevelCheck::spriteNames(std::string const& spritesPlistPath)
{
    ns::plist::Value value = ns::plist::readFile(spritesPlistPath);
    std::set<std::string> names;
    // Only the dictionary's top-level keys are kept; the definitions themselves are ignored.
    for (auto const& [name, definition] : value.asDictionary())
        names.insert(name);
    return names;
}
