#include "game/resume/ResumeFile.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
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

// ---- The stored fields ------------------------------------------------------------

// The stored fields of an aircraft and of an environment object, each listed
// once and walked in both directions: `io` is a Writer (storing into a
// dictionary) or a Reader (reading one back), O the object, const when
// writing. Reading goes in this order, so the first damaged field is the one
// reported.
template <class IO, class O>
void aircraftFields(IO& io, O& a)
{
    io.real("location_x", a.location.x);
    io.real("location_y", a.location.y);
    io.real("direction_x", a.direction.x);
    io.real("direction_y", a.direction.y);
    io.real("height", a.height);
    io.real("cruiseSpeed", a.cruiseSpeed);
    io.real("landSpeed", a.landSpeed);
    io.real("takeOffSpeed", a.takeOffSpeed);
    io.real("taxiSpeed", a.taxiSpeed);
    io.real("speed", a.speed);
    io.real("scale", a.scale);
    io.real("time", a.time);
    io.integer("totalPenalty", a.totalPenalty);
    io.index("taxiPathIndex", a.taxiPathIndex);
    io.state("state", a.state);
    io.state("suspendedState", a.suspendedState);
    io.real("stateStartTime", a.stateStartTime);
    io.boolean("slowedDown", a.slowedDown);
    io.boolean("departing", a.departing);
    // Paths are walked from the current distance onwards; a negative one
    // would make the crossing look-ahead crawl for ever.
    io.distance("currentPathDistance", a.currentPathDistance);
    io.runway("runway", a.runway);
    io.boolean("clearedForTakeoff", a.clearedForTakeoff);
    io.boolean("clearedForCrossing", a.clearedForCrossing);
    io.boolean("clearedForLineUp", a.clearedForLineUp);
    io.reference("aircraftAhead", a.aircraftAhead);
    io.reference("aircraftBehind", a.aircraftBehind);
    io.reference("waitingFor", a.waitingFor);
}

template <class IO, class O>
void environmentObjectFields(IO& io, O& eo)
{
    io.real("location_x", eo.location.x);
    io.real("location_y", eo.location.y);
    io.real("direction_x", eo.direction.x);
    io.real("direction_y", eo.direction.y);
    io.real("speed", eo.speed);
    io.boolean("exited", eo.exited);
    io.distance("currentPathDistance", eo.currentPathDistance);
    io.trail("trail", eo.trail);
}

// ---- Writing -----------------------------------------------------------------

// The key of an object: the id's 32 bits as a signed decimal number.
std::string keyText(std::uint32_t id)
{
    return std::to_string(static_cast<std::int32_t>(id));
}

// A reference: the id's 32 bits as an unsigned integer; 0 for none (or
// for an aircraft that is not in the file).
Value referenceTo(Ids const& ids, std::shared_ptr<Aircraft> const& a)
{
    auto it = a ? ids.find(a.get()) : ids.end();
    return Value(static_cast<std::int64_t>(it == ids.end() ? 0u : it->second));
}

// Stores fields into a dictionary.
class Writer {
public:
    explicit Writer(Ids const* ids = nullptr) : ids_(ids) {}

    void real(char const* key, float v) { d[key] = v; }
    void distance(char const* key, float v) { d[key] = v; }
    void integer(char const* key, int v) { d[key] = v; }
    void index(char const* key, int v) { d[key] = v; }
    void boolean(char const* key, bool v) { d[key] = v; }
    void state(char const* key, Aircraft::State v) { d[key] = static_cast<int>(v); }
    void runway(char const* key, std::shared_ptr<Runway> const& r)
    {
        if (r)
            d[key] = r->name;
        else
            ns::Log("Saving with no active runway");
    }
    void trail(char const* key, std::shared_ptr<Trail> const& t)
    {
        if (t)
            d[key] = t->name;
        else
            ns::Log("Saving with no active trail");
    }
    void reference(char const* key, std::shared_ptr<Aircraft> const& a) { d[key] = referenceTo(*ids_, a); }

    Dictionary d;

private:
    Ids const* ids_; // the aircraft ids, for references
};

Dictionary storeAircraft(Aircraft const& a, Ids const& ids)
{
    Writer w(&ids);
    aircraftFields(w, a);
    return std::move(w.d);
}

Dictionary storeEnvironmentObject(EnvironmentObject const& eo)
{
    Writer w;
    environmentObjectFields(w, eo);
    return std::move(w.d);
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

// Reads fields back from a dictionary (Fields), resolving names and
// references against the level and the aircraft read so far.
class Reader {
public:
    Reader(Fields const& f, Aircraft const* self) : f_(f), self_(self) {}

    void real(char const* key, float& v) { v = f_.real(key); }
    void distance(char const* key, float& v) { v = f_.nonNegativeReal(key); }
    void integer(char const* key, int& v) { v = f_.integer(key); }
    void index(char const* key, int& v)
    {
        v = f_.integer(key);
        if (v < 0)
            f_.bad(key, "is negative");
    }
    void boolean(char const* key, bool& v) { v = f_.boolean(key); }
    void state(char const* key, Aircraft::State& v) { v = f_.state(key); }
    // A name that the level does not have leaves the field as it is.
    void runway(char const* key, std::shared_ptr<Runway>& r)
    {
        if (std::string const* name = f_.name(key)) {
            auto it = runways->find(*name);
            if (it != runways->end())
                r = it->second;
        }
    }
    void trail(char const* key, std::shared_ptr<Trail>& t)
    {
        if (std::string const* name = f_.name(key)) {
            auto it = trails->find(*name);
            if (it != trails->end())
                t = it->second;
        }
    }
    void reference(char const* key, std::shared_ptr<Aircraft>& a) { a = resolve(*ids, f_.id(key), self_); }

    std::map<std::string, std::shared_ptr<Runway>> const* runways = nullptr;
    std::map<std::string, std::shared_ptr<Trail>> const* trails = nullptr;
    IdMap const* ids = nullptr;

private:
    Fields const& f_;
    Aircraft const* self_;
};

void loadAircraft(Aircraft& a, Fields const& f, std::map<std::string, std::shared_ptr<Runway>> const& runways,
                  IdMap const& ids)
{
    Reader r(f, &a);
    r.runways = &runways;
    r.ids = &ids;
    aircraftFields(r, a);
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
    Reader r(f, nullptr);
    r.trails = &trails;
    environmentObjectFields(r, eo);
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
