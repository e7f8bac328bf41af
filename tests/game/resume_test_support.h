// Helpers for the resume-file tests: a scratch home and main bundle with a
// two-runway level "Harbor", a model with aircraft in every state, and an
// exact text snapshot of a model for comparing two games step by step.
#pragma once

#include "game/level/AirportParser.h"
#include "game/model/GameModel.h"
#include "game/resume/Serializer.h"

#include "platform/bundle/Bundle.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Random.h"
#include "platform/plist/AtomicFile.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace resumetest {

// Two runways and a road, path text in file space (y down), runway ends in
// game space (y up).
//   "09": west to east along y = 400, as the model tests' runway.
//   "18": north to south along x = 700, with two taxi paths.
inline char const* const HARBOR_XML = R"(<?xml version="1.0" encoding="UTF-8"?>
<airport>
  <music>theme1.caf</music>
  <runways>
    <runway>
      <name>09</name>
      <arrivalScore>1200</arrivalScore>
      <departureScore>900</departureScore>
      <start><x>200</x><y>400</y></start>
      <end><x>800</x><y>400</y></end>
      <width>30</width>
      <approachPath>M 0 -700 L 0 -400 L 300 -400</approachPath>
      <lineUpPath>M 260 -350 L 260 -400 L 280 -400</lineUpPath>
      <leavePath>M 600 -400 L 1000 -400</leavePath>
      <taxiPath>M 400 -250 L 260 -250 L 260 -350</taxiPath>
      <taxiBackPath>M 500 -400 L 500 -300 L 350 -300 L 350 -200</taxiBackPath>
    </runway>
    <runway>
      <name>18</name>
      <start><x>700</x><y>700</y></start>
      <end><x>700</x><y>100</y></end>
      <width>30</width>
      <approachPath>M 700 -1000 L 700 -700</approachPath>
      <lineUpPath>M 640 -640 L 700 -640 L 700 -660</lineUpPath>
      <leavePath>M 700 -300 L 700 100</leavePath>
      <taxiPath>M 560 -600 L 640 -600 L 640 -640</taxiPath>
      <taxiPath>M 560 -560 L 600 -560 L 600 -640 L 640 -640</taxiPath>
      <taxiBackPath>M 700 -500 L 760 -500 L 760 -450</taxiBackPath>
    </runway>
  </runways>
  <trail>
    <name>road</name>
    <path>M -20 -100 L 1050 -100</path>
    <sprites>cars</sprites>
    <speed>12</speed>
  </trail>
</airport>
)";

// Creates any missing parent folders first, so the Harbor bundle folder can be written into a
// fresh scratch root; binary mode writes the text byte for byte, with no newline translation.
inline void writeFile(std::filesystem::path const& path, std::string const& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string readFile(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as raw bytes up to end of file; a file that cannot be opened gives an
    // empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fresh home (VELMORA_HOME) and main bundle holding "Harbor.bundle" for
// each test; both are put back afterwards.
class ResumeTest : public ::testing::Test {
protected:
    // Order matters: the level file must exist under Resources before the main bundle path points
    // there, so anything that loads the bundle finds Harbor.
    void SetUp() override
    {
        // The scratch folder is named after the current test, so each test starts from its own
        // empty root.
        root_ = testsupport::freshDir("resume-scratch", testsupport::currentTestName());
        // Held in an optional so TearDown can end it explicitly with reset().
        homeEnv_.emplace("VELMORA_HOME", (root_ / "home").string());
        resources_ = root_ / "Resources";
        writeFile(resources_ / "Harbor.bundle" / "airport.xml", HARBOR_XML);
        // From here on the main bundle resolves to root_/Resources, which holds only
        // Harbor.bundle.
        ns::Bundle::setMainBundlePath(resources_.string());
    }

    void TearDown() override
    {
        // A test may install a plist write-failure hook; clearing it here keeps it from reaching
        // later tests.
        ns::plist::setWriteFailureHook(nullptr);
        ns::Bundle::setMainBundlePath("");
        homeEnv_.reset();
    }

    // Built from the same root_/home that VELMORA_HOME points at, so it names the resume file the
    // game writes there.
    std::filesystem::path stateFile() const { return root_ / "home" / "Documents" / "game_state.plist"; }

    // The Harbor level as the loader reads it.
    static std::shared_ptr<Airport> harbor(std::filesystem::path const& resources)
    {
        // Parses the same airport.xml that SetUp wrote, through the level loader's own parser;
        // static so a test can read Harbor from another resources folder.
        AirportParser parser;
        parser.parseFile((resources / "Harbor.bundle" / "airport.xml").string());
        return parser.airport;
    }
    // Same as the static form, for the fixture's own Resources folder.
    std::shared_ptr<Airport> harbor() const { return harbor(resources_); }

    // Declared first, so it is constructed before and destroyed after the other members.
    ns::AutoreleasePool pool;
    std::filesystem::path root_;
    std::filesystem::path resources_;
    std::optional<testsupport::ScopedEnv> homeEnv_;
};

// Linear search in runway order: the first runway with that name wins, and nullptr comes back when
// none matches.
inline std::shared_ptr<Runway> runwayNamed(Airport const& airport, std::string const& name)
{
    for (auto const& r : airport.runways)
        if (r->name == name)
            return r;
    return nullptr;
}

// Puts the aircraft into `state` on the path of that state, at `fraction`
// of its length, as if it had got there by flying.
inline void place(Aircraft& a, Aircraft::State state, float fraction, float speed)
{
    // The state is set before loadPath because the path loaded is the one for that state.
    a.state = state;
    a.loadPath();
    a.speed = speed;
    // When no path is loaded, only state and speed change and the aircraft keeps its spawn
    // position.
    if (a.path) {
        // The distance is absolute while evaluate and getTangent take the fraction: 0.3 of a
        // 200-long path gives a distance of 60.
        a.currentPathDistance = fraction * a.path->getLength();
        a.location = a.path->evaluate(fraction);
        a.direction = a.path->getTangent(fraction);
    }
}

// A game in progress on Harbor with one aircraft in each state 0 to 17,
// queued on both runways, with waits, penalties and environment objects.
inline std::shared_ptr<GameModel> midGame(std::shared_ptr<Airport> const& airport)
{
    auto model = std::make_shared<GameModel>();
    model->setAirport(airport);
    auto r09 = runwayNamed(*airport, "09");
    auto r18 = runwayNamed(*airport, "18");
    // Keyed by state so later aircraft can refer to earlier ones; a second aircraft in the same
    // state would replace the first entry.
    std::map<int, std::shared_ptr<Aircraft>> byState;

    auto departure = [&](std::shared_ptr<Runway> const& r, Aircraft::State s, float fraction, float speed) {
        auto a = std::make_shared<Aircraft>();
        a->spawnDeparting(r);
        // An AT_GATE departure is not placed and keeps the position and state its spawn gave it.
        if (s != Aircraft::AT_GATE)
            place(*a, s, fraction, speed);
        model->addDepartingAircraft(a);
        byState[s] = a;
        return a;
    };
    auto arrival = [&](std::shared_ptr<Runway> const& r, Aircraft::State s, float fraction, float speed) {
        auto a = std::make_shared<Aircraft>();
        a->spawnArriving(r);
        place(*a, s, fraction, speed);
        model->addArrivingAircraft(a);
        byState[s] = a;
        return a;
    };

    // At the gate for 95 s: charged 100, 125, 150 and 175 so far.
    auto gate = departure(r09, Aircraft::AT_GATE, 0.0f, 5.0f);
    gate->time = 95.0f;
    gate->totalPenalty = 550;
    gate->gatePenaltyCount = 4;
    departure(r18, Aircraft::TAXIING_OUT, 0.3f, 5.0f);
    // Fraction 0.999 and speed 0 leave it stopped just short of its path's end.
    auto holding = departure(r09, Aircraft::HOLDING_SHORT, 0.999f, 0.0f);
    holding->time = 52.0f;
    holding->stateStartTime = 17.0f;
    holding->clearedForLineUp = false;
    departure(r18, Aircraft::LINING_UP, 0.4f, 5.0f)->clearedForTakeoff = true;
    departure(r09, Aircraft::LINED_UP, 0.0f, 0.0f)->clearedForLineUp = true;
    departure(r18, Aircraft::TAKING_OFF, 0.5f, 12.0f);
    departure(r09, Aircraft::CLIMBING_OUT, 0.2f, 21.0f)->height = 40.0f;
    departure(r18, Aircraft::GONE, 0.0f, 0.0f)->stateStartTime = 0.5f;
    auto approach = arrival(r09, Aircraft::APPROACH, 0.6f, 16.0f);
    approach->slowedDown = true;
    approach->height = 120.0f;
    arrival(r18, Aircraft::GOING_AROUND, 0.8f, 20.0f)->departing = true;
    arrival(r09, Aircraft::GOING_AROUND_RUNWAY, 0.3f, 20.0f)->departing = true;
    // A fraction of 1.3 lies past the path's end.
    auto leaving = arrival(r18, Aircraft::GOING_AROUND_LEAVING, 1.3f, 20.0f);
    leaving->departing = true;
    leaving->height = 150.0f;
    arrival(r09, Aircraft::LANDING, 0.1f, 14.0f);
    arrival(r18, Aircraft::TAXIING_IN, 0.5f, 5.0f);

    auto crossing = departure(r09, Aircraft::WAITING_AT_CROSSING, 0.5f, 0.0f);
    crossing->suspendedState = Aircraft::TAXIING_OUT;
    crossing->time = 61.0f;
    crossing->stateStartTime = 20.0f;
    crossing->totalPenalty = 200;
    // Built without the arrival helper so suspendedState is set before place runs loadPath; it is
    // also left out of byState.
    auto crossingIn = std::make_shared<Aircraft>();
    crossingIn->spawnArriving(r18);
    crossingIn->suspendedState = Aircraft::TAXIING_IN;
    place(*crossingIn, Aircraft::CROSSING, 0.2f, 5.0f);
    crossingIn->clearedForCrossing = true;
    model->addArrivingAircraft(crossingIn);
    arrival(r09, Aircraft::PARKED, 1.0f, 0.0f);

    // It is placed on its first path, then taxiPathIndex is moved to 1 and loadPath runs again;
    // runway 18 has two taxi paths, indices 0 and 1.
    auto waiting = departure(r18, Aircraft::WAITING_AT_INTERSECTION, 0.25f, 0.0f);
    waiting->suspendedState = Aircraft::TAXIING_OUT;
    // The TAXIING_OUT aircraft created earlier on runway 18.
    waiting->waitingFor = byState[Aircraft::TAXIING_OUT];
    waiting->taxiPathIndex = 1;
    waiting->loadPath();

    // Clocks that have run for a while, so that waits are charged soon.
    float t = 3.0f;
    // Only aircraft whose time is exactly 0 get a clock, but t advances for every aircraft. At
    // list position i, t is 3 + 1.7 i: position 2 gets time 6.4 and a state start of 3.2. Aircraft
    // given a nonzero time above keep their values.
    for (auto const& a : model->aircraft) {
        if (a->time == 0.0f) {
            a->time = t;
            a->stateStartTime = t * 0.5f;
        }
        t += 1.7f;
    }

    // Two cars on the first trail, at 10 % and 60 % of its length; only the distance is set after
    // spawn.
    for (float fraction : {0.1f, 0.6f}) {
        auto eo = std::make_shared<EnvironmentObject>();
        eo->spawn(airport->trails.front());
        eo->currentPathDistance = fraction * airport->trails.front()->path->getLength();
        model->addEnvironmentObject(eo);
    }

    model->elapsedTime = GameTime(1, 14);
    model->score = 41250;
    model->landings = 7;
    model->takeoffs = 9;
    model->adventure = true;
    model->currentIntervalStart = 180.0f;
    model->currentIntervalInCount = 2;
    model->currentIntervalOutCount = 3;
    return model;
}

// Every stored and derived field of the model, floats exactly (hex), the
// references as list positions: equal texts are equal games. `withPaths`
// adds each aircraft's path (length and ends).
inline std::string snapshot(GameModel const& m, bool withPaths = false)
{
    std::ostringstream out;
    // Hex floats print every bit, so values that differ in the last place give different texts.
    out << std::hexfloat;
    // Returns the aircraft's position in m.aircraft, -1 for null and -2 for an aircraft not in
    // that list. References in two models can then be compared even though the pointers differ.
    auto indexOf = [&](std::shared_ptr<Aircraft> const& a) {
        for (std::size_t i = 0; i < m.aircraft.size(); ++i)
            if (m.aircraft[i] == a)
                return static_cast<long>(i);
        return a ? -2L : -1L;
    };
    out << "clock " << m.elapsedTime.getSeconds() << " money " << m.score << '/' << m.startScore << " counts "
        << m.landings << ' ' << m.takeoffs << ' ' << m.collisions << ' ' << m.incomingCount << ' ' << m.outgoingCount
        << ' ' << m.envCount << " interval " << m.currentIntervalStart << ' ' << m.currentIntervalInCount << ' '
        << m.currentIntervalOutCount << " adventure " << m.adventure << '\n';
    for (std::size_t i = 0; i < m.aircraft.size(); ++i) {
        Aircraft const& a = *m.aircraft[i];
        out << "aircraft " << i << ": state " << Aircraft::stateName(a.state) << '/'
            << Aircraft::stateName(a.suspendedState) << " at " << a.location.x << ','
            << a.location.y << " dir " << a.direction.x << ',' << a.direction.y << " h " << a.height << " v "
            << a.speed << " speeds " << a.cruiseSpeed << ',' << a.landSpeed << ',' << a.takeOffSpeed << ','
            << a.taxiSpeed << " scale " << a.scale << " t " << a.time << '/' << a.stateStartTime << " d "
            << a.currentPathDistance << " penalty " << a.totalPenalty << '/' << a.gatePenaltyCount << " taxi "
            << a.taxiPathIndex << " flags " << a.slowedDown << a.departing << a.clearedForTakeoff
            << a.clearedForCrossing << a.clearedForLineUp
            // The landing sound is only waited for on the approach.
            << (a.state == Aircraft::APPROACH && a.landingSoundPending) << " popup " << a.popupPending
            << ' ' << a.popupAmount << " runway " << (a.runway ? a.runway->name : "-") << " links "
            << indexOf(a.aircraftAhead) << ' ' << indexOf(a.aircraftBehind) << ' ' << indexOf(a.waitingFor);
        // A path is compared by its length and its points at fractions 0 and 1, not point by
        // point.
        if (withPaths && a.path)
            out << " path " << a.path->getLength() << ' ' << a.path->evaluate(0.0f).x << ','
                << a.path->evaluate(0.0f).y << ' ' << a.path->evaluate(1.0f).x << ',' << a.path->evaluate(1.0f).y;
        out << '\n';
    }
    // Environment objects are printed in list order, so their order is part of the comparison.
    for (auto const& eo : m.environmentObjects)
        out << "object at " << eo->location.x << ',' << eo->location.y << " dir " << eo->direction.x << ','
            << eo->direction.y << " v " << eo->speed << " d " << eo->currentPathDistance << " exited " << eo->exited
            << " trail " << (eo->trail ? eo->trail->name : "-") << '\n';
    // Each queue map is keyed by runway pointer; regrouping by name in a std::map prints runways
    // in name order, whatever the pointer order. A null runway prints as "-", and two runways with
    // the same name would share one list.
    for (auto const* queues : {&m.arrivalQueues, &m.departureQueues}) {
        out << (queues == &m.arrivalQueues ? "arrivals" : "departures");
        std::map<std::string, std::vector<long>> named;
        for (auto const& [r, q] : *queues) {
            // operator[] creates an empty list, so a runway whose queue is empty still prints its
            // name.
            auto& list = named[r ? r->name : "-"];
            for (auto const& a : q)
                list.push_back(indexOf(a));
        }
        for (auto const& [name, list] : named) {
            out << ' ' << name << ':';
            for (long i : list)
                out << ' ' << i;
        }
        out << '\n';
    }
    return out.str();
}

} // namespace resumetest
