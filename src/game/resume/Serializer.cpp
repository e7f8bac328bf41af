#include "game/resume/Serializer.h"

#include "game/level/AirportParser.h"
#include "game/level/LevelBundle.h"

#include "platform/bundle/Home.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/plist/AtomicFile.h"
#include "platform/plist/PropertyList.h"
#include "zentor/xml/ParserError.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

using ns::plist::Array;
using ns::plist::Dictionary;
using ns::plist::Value;

namespace {

// Numbers beyond this are no state a game reaches: refusing them keeps the
// clock's day arithmetic, the money and the counters clear of overflow.
constexpr double LIMIT = 1e9;

using Ids = std::unordered_map<Aircraft const*, std::uint32_t>;
using IdMap = std::unordered_map<std::uint32_t, std::shared_ptr<Aircraft>>;

// ---- Writing -----------------------------------------------------------------

// The key of an object: the id's 32 bits as a signed decimal number.
std::string keyText(std::uint32_t id)
{
    return std::to_string(static_cast<std::int32_t>(id));
}

// A reference: the id's 32 bits as an unsigned integer; 0 for none (or
// for an aircraft that is not in the file).
Value reference(Ids const& ids, std::shared_ptr<Aircraft> const& a)
{
    auto it = a ? ids.find(a.get()) : ids.end();
    return Value(static_cast<std::int64_t>(it == ids.end() ? 0u : it->second));
}

Dictionary storeAircraft(Aircraft const& a, Ids const& ids)
{
    Dictionary d;
    d["location_x"] = a.location.x;
    d["location_y"] = a.location.y;
    d["direction_x"] = a.direction.x;
    d["direction_y"] = a.direction.y;
    d["height"] = a.height;
    d["cruiseSpeed"] = a.cruiseSpeed;
    d["landSpeed"] = a.landSpeed;
    d["takeOffSpeed"] = a.takeOffSpeed;
    d["taxiSpeed"] = a.taxiSpeed;
    d["speed"] = a.speed;
    d["scale"] = a.scale;
    d["time"] = a.time;
    d["totalPenalty"] = a.totalPenalty;
    d["taxiPathIndex"] = a.taxiPathIndex;
    d["state"] = static_cast<int>(a.state);
    d["suspendedState"] = static_cast<int>(a.suspendedState);
    d["stateStartTime"] = a.stateStartTime;
    d["slowedDown"] = a.slowedDown;
    d["departing"] = a.departing;
    d["currentPathDistance"] = a.currentPathDistance;
    if (a.runway)
        d["runway"] = a.runway->name;
    else
        ns::Log("Saving with no active runway");
    d["clearedForTakeoff"] = a.clearedForTakeoff;
    d["clearedForCrossing"] = a.clearedForCrossing;
    d["clearedForLineUp"] = a.clearedForLineUp;
    d["aircraftAhead"] = reference(ids, a.aircraftAhead);
    d["aircraftBehind"] = reference(ids, a.aircraftBehind);
    d["waitingFor"] = reference(ids, a.waitingFor);
    return d;
}

Dictionary storeEnvironmentObject(EnvironmentObject const& eo)
{
    Dictionary d;
    d["location_x"] = eo.location.x;
    d["location_y"] = eo.location.y;
    d["direction_x"] = eo.direction.x;
    d["direction_y"] = eo.direction.y;
    d["speed"] = eo.speed;
    d["exited"] = eo.exited;
    d["currentPathDistance"] = eo.currentPathDistance;
    if (eo.trail)
        d["trail"] = eo.trail->name;
    else
        ns::Log("Saving with no active trail");
    return d;
}

Dictionary storeQueues(GameModel::QueueMap const& queues, Ids const& ids)
{
    Dictionary d;
    for (auto const& [runway, queue] : queues) {
        if (!runway)
            continue;
        Array list;
        for (auto const& a : queue) {
            auto it = a ? ids.find(a.get()) : ids.end();
            if (it != ids.end())
                list.emplace_back(static_cast<std::int64_t>(it->second));
        }
        d[runway->name] = std::move(list);
    }
    return d;
}

// ---- Reading -------------------------------------------------------------------

[[noreturn]] void damaged(std::string const& what)
{
    throw ResumeFile::Error("Saved game is damaged: " + what);
}

// Typed reads of one dictionary; a missing key reads as 0 or false, a
// value of the wrong kind or out of range is damage.
class Fields {
public:
    Fields(Dictionary const& d, std::string context) : d_(d), context_(std::move(context)) {}

    Value const* find(char const* key) const
    {
        auto it = d_.find(key);
        return it == d_.end() ? nullptr : &it->second;
    }

    float real(char const* key) const
    {
        Value const* v = find(key);
        if (!v)
            return 0.0f;
        if (!v->isNumber())
            bad(key, "is not a number");
        double d = v->toDouble();
        if (!std::isfinite(d) || std::fabs(d) > LIMIT)
            bad(key, "is out of range");
        return static_cast<float>(d);
    }

    float nonNegativeReal(char const* key) const
    {
        float f = real(key);
        if (f < 0.0f)
            bad(key, "is negative");
        return f;
    }

    int integer(char const* key) const
    {
        Value const* v = find(key);
        if (!v)
            return 0;
        if (!v->isNumber())
            bad(key, "is not a number");
        double d = v->isInteger() ? static_cast<double>(v->asInteger()) : v->toDouble();
        if (!std::isfinite(d) || std::fabs(d) > LIMIT)
            bad(key, "is out of range");
        return static_cast<int>(d); // truncated, as a number object reads a real
    }

    bool boolean(char const* key) const
    {
        Value const* v = find(key);
        if (!v)
            return false;
        if (!v->isNumber())
            bad(key, "is not a number");
        return v->toDouble() != 0.0;
    }

    Aircraft::State state(char const* key) const
    {
        int s = integer(key);
        if (!Aircraft::isValidState(s))
            bad(key, "is no aircraft state");
        return static_cast<Aircraft::State>(s);
    }

    // A name (runway, trail); nullptr when the key is missing.
    std::string const* name(char const* key) const
    {
        Value const* v = find(key);
        if (!v)
            return nullptr;
        if (!v->isString())
            bad(key, "is not a string");
        return &v->asString();
    }

    // A reference or queue entry: the id's 32 bits; 0 when missing.
    std::uint32_t id(char const* key) const
    {
        Value const* v = find(key);
        return v ? idOf(*v, key) : 0u;
    }

    std::uint32_t idOf(Value const& v, char const* what) const
    {
        if (!v.isInteger())
            bad(what, "is not an identity number");
        std::int64_t i = v.asInteger();
        // Another file's numbering may be signed or unsigned; anything
        // wider than 32 bits names no object.
        if (i < INT32_MIN || i > static_cast<std::int64_t>(UINT32_MAX))
            return 0u;
        return static_cast<std::uint32_t>(i);
    }

    // A sub-dictionary; nullptr when missing.
    Dictionary const* dictionary(char const* key) const
    {
        Value const* v = find(key);
        if (!v)
            return nullptr;
        if (!v->isDictionary())
            bad(key, "is not a dictionary");
        return &v->asDictionary();
    }

    [[noreturn]] void bad(char const* key, char const* problem) const
    {
        damaged(context_ + "\"" + key + "\" " + problem);
    }

private:
    Dictionary const& d_;
    std::string context_;
};

// The id of a dictionary key: decimal text of a 32-bit number, signed or
// unsigned.
std::uint32_t keyId(std::string const& key, char const* what)
{
    std::int64_t v = 0;
    auto const* first = key.data();
    auto const* last = key.data() + key.size();
    auto [end, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || end != last || key.empty() || v < INT32_MIN || v > static_cast<std::int64_t>(UINT32_MAX))
        damaged(std::string(what) + " key \"" + key + "\" is not an identity number");
    return static_cast<std::uint32_t>(v);
}

// The entries of an object dictionary in id order: the writer numbers the
// objects in list order, so this is the order of the stored game.
std::vector<std::pair<std::uint32_t, Dictionary const*>> entriesById(Dictionary const* objects, char const* what)
{
    std::vector<std::pair<std::uint32_t, Dictionary const*>> entries;
    if (!objects)
        return entries;
    std::set<std::uint32_t> seen;
    for (auto const& [key, value] : *objects) {
        std::uint32_t id = keyId(key, what);
        if (!seen.insert(id).second)
            damaged(std::string("two ") + what + " entries have the identity number " + key);
        if (!value.isDictionary())
            damaged(std::string(what) + " " + key + " is not a dictionary");
        entries.emplace_back(id, &value.asDictionary());
    }
    std::sort(entries.begin(), entries.end(), [](auto const& a, auto const& b) { return a.first < b.first; });
    return entries;
}

// Breaks the links between aircraft that never made it into a model, so
// that a failed load leaves no reference cycle behind.
struct LinkBreaker {
    std::vector<std::shared_ptr<Aircraft>>* list;
    ~LinkBreaker()
    {
        if (!list)
            return;
        for (auto const& a : *list)
            a->unlink();
    }
};

std::shared_ptr<Aircraft> resolve(IdMap const& ids, std::uint32_t id, Aircraft const* self)
{
    if (id == 0)
        return nullptr;
    auto it = ids.find(id);
    if (it == ids.end() || it->second.get() == self)
        return nullptr;
    return it->second;
}

void loadAircraft(Aircraft& a, Fields const& f, std::map<std::string, std::shared_ptr<Runway>> const& runways,
                  IdMap const& ids)
{
    a.location = Zentor::Point2D(f.real("location_x"), f.real("location_y"));
    a.direction = Zentor::Vector2D(f.real("direction_x"), f.real("direction_y"));
    a.height = f.real("height");
    a.cruiseSpeed = f.real("cruiseSpeed");
    a.landSpeed = f.real("landSpeed");
    a.takeOffSpeed = f.real("takeOffSpeed");
    a.taxiSpeed = f.real("taxiSpeed");
    a.speed = f.real("speed");
    a.scale = f.real("scale");
    a.time = f.real("time");
    a.totalPenalty = f.integer("totalPenalty");
    a.taxiPathIndex = f.integer("taxiPathIndex");
    if (a.taxiPathIndex < 0)
        f.bad("taxiPathIndex", "is negative");
    a.state = f.state("state");
    a.suspendedState = f.state("suspendedState");
    a.stateStartTime = f.real("stateStartTime");
    a.slowedDown = f.boolean("slowedDown");
    a.departing = f.boolean("departing");
    // Paths are walked from the current distance onwards; a negative one
    // would make the crossing look-ahead crawl for ever.
    a.currentPathDistance = f.nonNegativeReal("currentPathDistance");
    if (std::string const* name = f.name("runway")) {
        auto it = runways.find(*name);
        if (it != runways.end())
            a.runway = it->second;
    }
    a.clearedForTakeoff = f.boolean("clearedForTakeoff");
    a.clearedForCrossing = f.boolean("clearedForCrossing");
    a.clearedForLineUp = f.boolean("clearedForLineUp");
    a.aircraftAhead = resolve(ids, f.id("aircraftAhead"), &a);
    a.aircraftBehind = resolve(ids, f.id("aircraftBehind"), &a);
    a.waitingFor = resolve(ids, f.id("waitingFor"), &a);
    a.loadPath();

    // Not stored, but known from what is: the gate charges grow with each
    // one (100, 125, 150 ...) and are all an aircraft at the gate has paid;
    // an arrival still far out has not played its landing sound yet.
    a.gatePenaltyCount = 0;
    if (a.state == Aircraft::AT_GATE) {
        int paid = 0;
        while (paid + 100 + 25 * a.gatePenaltyCount <= a.totalPenalty) {
            paid += 100 + 25 * a.gatePenaltyCount;
            ++a.gatePenaltyCount;
        }
    }
    a.landingSoundPending = false;
    if (a.state == Aircraft::APPROACH && a.path && a.cruiseSpeed + a.landSpeed > 0.0f)
        a.landingSoundPending = !a.isWithinLandingSoundTime();
    a.popupPending = false;
    a.popupAmount = 0;
}

void loadEnvironmentObject(EnvironmentObject& eo, Fields const& f,
                           std::map<std::string, std::shared_ptr<Trail>> const& trails)
{
    eo.location = Zentor::Point2D(f.real("location_x"), f.real("location_y"));
    eo.direction = Zentor::Vector2D(f.real("direction_x"), f.real("direction_y"));
    eo.speed = f.real("speed");
    eo.exited = f.boolean("exited");
    eo.currentPathDistance = f.nonNegativeReal("currentPathDistance");
    if (std::string const* name = f.name("trail")) {
        auto it = trails.find(*name);
        if (it != trails.end())
            eo.trail = it->second;
    }
}

GameModel::QueueMap loadQueues(Fields const& root, char const* key,
                               std::map<std::string, std::shared_ptr<Runway>> const& runways, IdMap const& ids)
{
    GameModel::QueueMap queues;
    Dictionary const* stored = root.dictionary(key);
    if (!stored)
        return queues;
    for (auto const& [name, list] : *stored) {
        auto runway = runways.find(name);
        if (runway == runways.end())
            throw ResumeFile::Error(ns::format("Runway not found: %@", name));
        if (!list.isArray())
            damaged(std::string(key) + " of runway " + name + " is not an array");
        GameModel::Queue& queue = queues[runway->second];
        std::set<Aircraft const*> queued;
        for (Value const& entry : list.asArray()) {
            std::shared_ptr<Aircraft> a = resolve(ids, root.idOf(entry, key), nullptr);
            // Unknown ids are skipped; so is an aircraft of another runway or
            // one already queued, which removeAircraft would never take out.
            if (a && a->runway == runway->second && queued.insert(a.get()).second)
                queue.push_back(a);
        }
    }
    return queues;
}

} // namespace

// ---- ResumeFile ------------------------------------------------------------------

namespace ResumeFile {

bool hasCrashed(GameModel const& model)
{
    if (model.collisions > 0)
        return true;
    return std::any_of(model.aircraft.begin(), model.aircraft.end(),
                       [](auto const& a) { return a && a->state == Aircraft::CRASHED; });
}

Dictionary storeModel(GameModel const& model)
{
    Ids ids;
    std::uint32_t next = 1;
    for (auto const& a : model.aircraft)
        if (a && ids.emplace(a.get(), next).second)
            ++next;

    Dictionary root;
    Dictionary aircraft;
    for (auto const& a : model.aircraft)
        if (a)
            aircraft[keyText(ids.at(a.get()))] = storeAircraft(*a, ids);
    root["aircraft"] = std::move(aircraft);

    Dictionary objects;
    for (auto const& eo : model.environmentObjects)
        if (eo)
            objects[keyText(next++)] = storeEnvironmentObject(*eo);
    root["environmentObjects"] = std::move(objects);

    root["adventure"] = model.adventure;
    root["landings"] = model.landings;
    root["takeoffs"] = model.takeoffs;
    root["collisions"] = model.collisions;
    root["score"] = model.score;
    root["incomingCount"] = model.incomingCount;
    root["outgoingCount"] = model.outgoingCount;
    root["envCount"] = model.envCount;
    root["startScore"] = model.startScore;
    root["elapsedTime"] = model.elapsedTime.getSeconds();
    root["currentIntervalStart"] = model.currentIntervalStart;
    root["currentIntervalInCount"] = model.currentIntervalInCount;
    root["currentIntervalOutCount"] = model.currentIntervalOutCount;
    root["arrivalQueues"] = storeQueues(model.arrivalQueues, ids);
    root["departureQueues"] = storeQueues(model.departureQueues, ids);
    return root;
}

void loadModel(GameModel& model, std::shared_ptr<Airport> const& airport, Dictionary const& stored)
{
    if (!airport)
        throw Error("No level to resume the game on");
    Fields root(stored, "");

    // Runways and trails by name; of two with one name the first counts.
    std::map<std::string, std::shared_ptr<Runway>> runways;
    for (auto const& r : airport->runways) {
        if (!r)
            throw Error("Invalid runway");
        runways.emplace(r->name, r);
    }
    std::map<std::string, std::shared_ptr<Trail>> trails;
    for (auto const& t : airport->trails) {
        if (!t)
            throw Error("Invalid trail");
        trails.emplace(t->name, t);
    }

    // Phase one: every aircraft exists and has its id; phase two: each
    // reads its fields and finds the aircraft it refers to.
    std::vector<std::shared_ptr<Aircraft>> aircraft;
    LinkBreaker breaker{&aircraft};
    IdMap ids;
    auto aircraftEntries = entriesById(root.dictionary("aircraft"), "aircraft");
    for (auto const& [id, dict] : aircraftEntries) {
        auto a = std::make_shared<Aircraft>();
        aircraft.push_back(a);
        if (id != 0)
            ids.emplace(id, a);
    }
    for (std::size_t i = 0; i < aircraftEntries.size(); ++i)
        loadAircraft(*aircraft[i], Fields(*aircraftEntries[i].second, "aircraft " + keyText(aircraftEntries[i].first) + ": "),
                     runways, ids);

    std::vector<std::shared_ptr<EnvironmentObject>> objects;
    for (auto const& [id, dict] : entriesById(root.dictionary("environmentObjects"), "environment object")) {
        auto eo = std::make_shared<EnvironmentObject>();
        loadEnvironmentObject(*eo, Fields(*dict, "environment object " + keyText(id) + ": "), trails);
        objects.push_back(eo);
    }

    bool adventure = root.boolean("adventure");
    int landings = root.integer("landings");
    int takeoffs = root.integer("takeoffs");
    int collisions = root.integer("collisions");
    int score = root.integer("score");
    int startScore = root.integer("startScore");
    int incomingCount = root.integer("incomingCount");
    int outgoingCount = root.integer("outgoingCount");
    int envCount = root.integer("envCount");
    float elapsedTime = root.real("elapsedTime");
    float currentIntervalStart = root.real("currentIntervalStart");
    int currentIntervalInCount = root.integer("currentIntervalInCount");
    int currentIntervalOutCount = root.integer("currentIntervalOutCount");

    GameModel::QueueMap arrivals = loadQueues(root, "arrivalQueues", runways, ids);
    GameModel::QueueMap departures = loadQueues(root, "departureQueues", runways, ids);

    // Everything is read: only now does the model change. The aircraft it
    // drops let go of each other.
    for (auto const& a : model.aircraft)
        if (a)
            a->unlink();
    model.setAirport(airport);
    model.aircraft = std::move(aircraft);
    breaker.list = nullptr;
    model.environmentObjects = std::move(objects);
    model.adventure = adventure;
    model.landings = landings;
    model.takeoffs = takeoffs;
    model.collisions = collisions;
    model.score = score;
    model.startScore = startScore;
    model.incomingCount = incomingCount;
    model.outgoingCount = outgoingCount;
    model.envCount = envCount;
    model.elapsedTime = GameTime(elapsedTime);
    model.currentIntervalStart = currentIntervalStart;
    model.currentIntervalInCount = currentIntervalInCount;
    model.currentIntervalOutCount = currentIntervalOutCount;
    model.arrivalQueues = std::move(arrivals);
    model.departureQueues = std::move(departures);
    model.resetCollisionIterators();
}

} // namespace ResumeFile

// ---- Serializer ------------------------------------------------------------------

namespace {

// Removes the file after a failed resume, saying why.
void discard(std::string const& reason)
{
    ns::Log("%@", reason);
    ns::Log("Cannot resume the saved game; deleting it");
    Serializer::clear();
}

// The stored game's root; nullopt when there is none. A file that cannot be
// read now (no permission, a folder in its place, an I/O error) is kept for
// a later try; one whose content is damaged is deleted.
std::optional<Dictionary> readStored()
{
    std::vector<std::uint8_t> bytes;
    try {
        std::string path = Serializer::filePath();
        std::error_code ec;
        if (!std::filesystem::exists(path, ec))
            return std::nullopt;
        bytes = ns::plist::readFileBytes(path);
    } catch (std::exception const& e) {
        ns::Log("Cannot read the saved game: %s", e.what());
        return std::nullopt;
    }
    try {
        Value v = ns::plist::read(bytes);
        if (v.isDictionary())
            return std::move(v.asDictionary());
        discard("Saved game is damaged: its root is not a dictionary");
    } catch (ns::plist::Error const& e) {
        discard(std::string("Saved game is damaged: ") + e.what());
    }
    return std::nullopt;
}

} // namespace

std::string Serializer::filePath()
{
    // The same folder as KOVAPreferences::documentsPath(), without making
    // the game model depend on the toolkit.
    return (std::filesystem::path(ns::home::documentsPath()) / FILE_NAME).string();
}

bool Serializer::resumeAvailable()
{
    return readStored().has_value();
}

void Serializer::clear()
{
    std::error_code ec;
    bool removed = false;
    try {
        removed = std::filesystem::remove(filePath(), ec);
    } catch (std::exception const&) {
        removed = false;
    }
    if (!removed)
        ns::Log("Failed to delete game state file");
}

bool Serializer::store(std::string const& bundleName)
{
    NS_ASSERT(gameModel_ != nullptr, "The game model is not set");
    NS_ASSERT(!bundleName.empty(), "Invalid bunlde name");

    if (ResumeFile::hasCrashed(*gameModel_)) {
        ns::Log("Not saving resume: the game has ended in a crash");
        try {
            std::error_code ec;
            std::filesystem::remove(filePath(), ec);
        } catch (std::exception const&) {
            // No Documents directory: there is no file to remove either.
        }
        return false;
    }

    try {
        Dictionary d = ResumeFile::storeModel(*gameModel_);
        d["bundleName"] = bundleName;
        ns::plist::writeFile(filePath(), Value(std::move(d)), ns::plist::Format::Xml);
        return true;
    } catch (std::exception const& e) {
        ns::Log("Cannot save resume");
        ns::Log("%s", e.what());
        return false;
    }
}

bool Serializer::load(ns::Ref<LevelBundle>* bundle)
{
    NS_ASSERT(gameModel_ != nullptr, "The game model is not set");
    NS_ASSERT(bundle != nullptr, "Invalid bunlde pointer");

    std::optional<Dictionary> stored = readStored();
    if (!stored)
        return false;
    Dictionary const& root = *stored;

    auto name = root.find("bundleName");
    ns::Ref<LevelBundle> level;
    if (name != root.end() && name->second.isString() && !name->second.asString().empty())
        level = LevelBundle::bundleWithName(name->second.asString());
    if (!level || !level->bundle()) {
        discard("Stored level is invalid, saved game is from another version of the game?");
        return false;
    }
    std::string airportPath = level->airportPath();
    if (airportPath.empty()) {
        discard("Failed to build airport: missing airport file");
        return false;
    }

    std::shared_ptr<Airport> airport;
    try {
        AirportParser parser;
        parser.parseFile(airportPath);
        airport = parser.airport;
    } catch (Zentor::XML::ParserError const&) {
        discard("Failed to build airport: XML parsing error");
        return false;
    } catch (std::exception const& e) {
        discard(ns::format("Failed to build airport: %s", e.what()));
        return false;
    }

    try {
        ResumeFile::loadModel(*gameModel_, airport, root);
    } catch (ResumeFile::Error const& e) {
        discard(e.what());
        return false;
    }
    *bundle = level;
    return true;
}

std::string Serializer::description() const
{
    return ns::format("<%@ = %@ | gameModel = %p>", className(), addressString(),
                      static_cast<void const*>(gameModel_.get()));
}
