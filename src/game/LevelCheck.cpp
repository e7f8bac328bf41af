/*
 * Checks a parsed airport level and returns readable problem strings, with an empty list when none
 * is found. check looks at the traffic schedule, duplicate runway and trail names, and each
 * runway's approach, taxi-back, taxi, line-up and leave paths. It gathers gate points from path
 * ends and compares them pairwise for spacing. Finally it checks trails and, when given a set of
 * sprite names, their sprites and night variants. checkFile parses a file first, and spriteNames
 * supplies the sprite set from a plist's top-level keys.
 */
#include "game/LevelCheck.h"

#include "game/AirportParser.h"

#include "platform/foundation/Format.h"
#include "platform/plist/PropertyList.h"

#include "zentor/xml/ParserError.h"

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

// Every empty name is reported; a duplicate is reported once, on its second use, so the names a,
// b, a, a give one "used twice".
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
    // Strict comparisons, so a path touching the box edge counts as leaving it; empty bounds fail
    // too.
    return !b.empty && b.minX > LevelCheck::GO_AROUND_MIN_X && b.maxX < LevelCheck::GO_AROUND_MAX_X
           && b.minY > LevelCheck::GO_AROUND_MIN_Y && b.maxY < LevelCheck::GO_AROUND_MAX_Y;
}

} // namespace

std::vector<std::string> LevelCheck::check(Airport const& airport, std::set<std::string> const* spriteNames)
{
    std::vector<std::string> problems;
    // A missing schedule and an empty one give the same problem.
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
            // Written as !(>=) so a NaN length also counts as too short.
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
            // Each start is compared with the first path's start; the first mismatch is reported
            // once and the loop stops.
            if (distance(back->evaluate(0.0f), r->taxiBackPaths[0]->evaluate(0.0f)) > SAME_POINT) {
                problems.push_back(what + ": taxi-back paths do not all start at one point");
                break;
            }
        }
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
            // Checked only when a line-up path exists; a missing one was already reported above.
            if (r->lineUpPath && distance(taxi->evaluate(1.0f), r->lineUpPath->evaluate(0.0f)) > SAME_POINT)
                problems.push_back(what + ns::format(": taxi path %zu does not end where the line-up path starts", i));
        }
    }

    std::vector<Zentor::Point2D> distinct;
    // A gate within 0.5 units of one already kept is merged with it, so (10, 10) and (10.3, 10)
    // count as one gate, not as a too-close pair.
    for (auto const& g : gates) {
        bool known = false;
        for (auto const& d : distinct)
            known = known || distance(g, d) <= 0.5f;
        if (!known)
            distinct.push_back(g);
    }
    // With i < j, each close pair of distinct gates is reported exactly once.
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
        // A null set skips all sprite checks.
        if (spriteNames) {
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
        parser.parseFile(airportPath);
    } catch (std::exception const& e) {
        // A parse failure gives a one-item list, and check is not run.
        return {std::string("airport file cannot be read: ") + e.what()};
    }
    return check(*parser.airport, spriteNames);
}

std::set<std::string> LevelCheck::spriteNames(std::string const& spritesPlistPath)
{
    ns::plist::Value value = ns::plist::readFile(spritesPlistPath);
    std::set<std::string> names;
    // Only the dictionary's keys are kept; the definitions are not read.
    for (auto const& [name, definition] : value.asDictionary())
        names.insert(name);
    return names;
}
