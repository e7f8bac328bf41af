// Storing and restoring a running game: the restored game goes on exactly
// as the stored one would have, references and queues come back, ids are
// counted per file, and a write that fails keeps the previous file.
#include "resume_test_support.h"

#include "game/level/LevelBundle.h"
#include "kova/KOVAPreferences.h"
#include "platform/bundle/Home.h"

#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"
#include "platform/plist/PropertyList.h"

#include <set>

namespace {

using namespace resumetest;
using ns::plist::Value;

class GameResume : public ResumeTest {};

// Plays `steps` game steps as the play controller would: the step, the
// crash search, removal of finished aircraft, and a fixed script of orders
// and spawns. Returns the snapshot after every step.
std::vector<std::string> play(GameModel& model, int steps, unsigned seed)
{
    // Two separate streams are seeded from `seed` and `seed + 1`, so two plays given the same seed
    // draw identical random numbers on both streams and can be compared step by step.
    ns::ScopedRandomSource rand(ns::RandomStream::Rand, std::make_shared<ns::AdditiveRandom>(seed));
    ns::ScopedRandomSource random(ns::RandomStream::Random, std::make_shared<ns::AdditiveRandom>(seed + 1));
    auto r09 = runwayNamed(*model.airport, "09");
    auto r18 = runwayNamed(*model.airport, "18");
    // Returns the first aircraft in model order that is in state `s`, or nullptr if none is. Each
    // order below calls it twice, as guard and as target, and both calls find the same aircraft
    // because nothing changes in between.
    auto first = [&](Aircraft::State s) -> std::shared_ptr<Aircraft> {
        for (auto const& a : model.aircraft)
            if (a->state == s)
                return a;
        return nullptr;
    };
    std::vector<std::string> trace;
    float const dt = 1.0f / 30.0f;
    for (int k = 0; k < steps; ++k) {
        // The orders fire only at their fixed step, and only if some aircraft is then in the
        // needed state; otherwise that step passes with no order.
        if (k == 10 && first(Aircraft::AT_GATE))
            first(Aircraft::AT_GATE)->taxi();
        if (k == 20 && first(Aircraft::HOLDING_SHORT))
            first(Aircraft::HOLDING_SHORT)->takeOff();
        if (k == 30 && first(Aircraft::LINED_UP))
            first(Aircraft::LINED_UP)->takeOff();
        if (k == 40 && first(Aircraft::WAITING_AT_CROSSING))
            first(Aircraft::WAITING_AT_CROSSING)->cross();
        if (k == 50 && first(Aircraft::APPROACH))
            first(Aircraft::APPROACH)->goAround();
        // Departures spawn on runway 18 at step 100 and on 09 at step 400. Each is dropped if it
        // would collide on spawn, so the same model state always gives the same outcome.
        if (k == 100 || k == 400) {
            auto a = std::make_shared<Aircraft>();
            a->spawnDeparting(k == 100 ? r18 : r09);
            if (!model.hasSpawnCollision(a))
                model.addDepartingAircraft(a);
        }
        if (k == 200) {
            auto a = std::make_shared<Aircraft>();
            a->spawnArriving(r09);
            model.addArrivingAircraft(a);
        }

        // A fixed step of 1/30 s keeps the time advance identical across plays.
        model.advanceAll(dt);
        std::string crashes = "crashes";
        // Drains every collision pair this step and records their states as "first-second", so
        // crashes become part of the compared trace.
        for (auto pair = model.getNextCollision(); pair.first; pair = model.getNextCollision())
            crashes += " " + std::to_string(pair.first->state) + "-" + std::to_string(pair.second->state);
        // The snapshot is taken before finished aircraft are removed, so an aircraft still shows
        // in its last step.
        trace.push_back(snapshot(model) + crashes + "\n");

        for (auto const& a : model.aircraft)
            a->popupPending = false;
        // Candidates are collected first and removed afterwards, so `model.aircraft` is not
        // changed while it is being iterated. An aircraft is removed once it has been GONE or
        // PARKED for more than 2 s, which is more than 60 steps at 1/30 s.
        std::vector<std::shared_ptr<Aircraft>> done;
        for (auto const& a : model.aircraft)
            if ((a->state == Aircraft::GONE || a->state == Aircraft::PARKED) && a->time - a->stateStartTime > 2.0f)
                done.push_back(a);
        for (auto const& a : done)
            model.removeAircraft(a);
    }
    return trace;
}

TEST_F(GameResume, ARestoredGameGoesOnExactlyAsTheStoredOne)
{
    // The mid-game model must hold aircraft in 18 distinct states, so the round trip covers every
    // state.
    auto original = midGame(harbor());
    std::set<int> states;
    for (auto const& a : original->aircraft)
        states.insert(a->state);
    ASSERT_EQ(states.size(), 18u) << "one aircraft in each state 0 to 17";
    std::string const before = snapshot(*original);

    // The stored file is what `resumeAvailable` checks for.
    auto* serializer = ns::create<Serializer>();
    serializer->setGameModel(original);
    ASSERT_TRUE(serializer->store("Harbor"));
    EXPECT_TRUE(Serializer::resumeAvailable());

    // A fresh model is filled only by `load`, which also hands back the level bundle named at
    // store time.
    auto restored = std::make_shared<GameModel>();
    auto* loader = ns::create<Serializer>();
    loader->setGameModel(restored);
    ns::Ref<LevelBundle> bundle;
    ASSERT_TRUE(loader->load(&bundle));
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->name(), "Harbor");
    EXPECT_NE(restored->airport, original->airport) << "the level is read again from its bundle";

    EXPECT_EQ(snapshot(*restored), before);
    // Every aircraft is back on the path of its state, but the one at the
    // gate, which stays there without one until it is told to taxi.
    for (std::size_t i = 0; i < original->aircraft.size(); ++i)
        if (original->aircraft[i]->state == Aircraft::AT_GATE)
            EXPECT_FALSE(restored->aircraft[i]->path);
        else
            EXPECT_EQ(original->aircraft[i]->path != nullptr, restored->aircraft[i]->path != nullptr) << i;
    // The detailed snapshot also compares paths, and the restored copy of the front aircraft has
    // none. Its path is cleared in the original for the comparison, then set back to its runway's
    // first taxi path before play.
    original->aircraft.front()->path.reset();
    EXPECT_EQ(snapshot(*restored, true), snapshot(*original, true));
    original->aircraft.front()->path = original->aircraft.front()->runway->taxiPaths.at(0);

    // Both models play 900 steps with the same seed. The first differing step fails the test and
    // is reported by its 1-based number.
    auto expected = play(*original, 900, 7);
    auto actual = play(*restored, 900, 7);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k)
        ASSERT_EQ(actual[k], expected[k]) << "after step " << k + 1;
    // The script did something: take-offs, a landing, new traffic.
    EXPECT_GT(original->takeoffs, 9);
    // The score has to move away from the stored mid-game value, or the play did not exercise
    // scoring.
    EXPECT_NE(original->score, 41250);
}

TEST_F(GameResume, QueuesLinksAndWaitsComeBack)
{
    auto airport = harbor();
    auto model = std::make_shared<GameModel>();
    model->setAirport(airport);
    auto r09 = runwayNamed(*airport, "09");
    // Both aircraft depart from 09, so `a` is ahead of `b` in that runway's queue. `b` is then
    // moved onto its taxi path and set to wait for `a` at an intersection.
    auto a = std::make_shared<Aircraft>(), b = std::make_shared<Aircraft>();
    a->spawnDeparting(r09);
    b->spawnDeparting(r09);
    model->addDepartingAircraft(a);
    model->addDepartingAircraft(b);
    place(*b, Aircraft::TAXIING_OUT, 0.4f, 5.0f);
    b->waitAtIntersection();
    b->waitingFor = a;

    auto* s = ns::create<Serializer>();
    s->setGameModel(model);
    ASSERT_TRUE(s->store("Harbor"));

    // Ids are counted in the file, not taken from memory addresses.
    Value file = ns::plist::readFile(stateFile());
    // Ids follow model order: `a` is "1" and `b` is "2". Every reference, whether a wait, a link
    // or a queue entry, is written as such an id.
    Value const* stored = file.find("aircraft");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->find("1") && stored->find("2"));
    EXPECT_EQ(*stored->find("2")->find("waitingFor"), Value(1));
    EXPECT_EQ(*stored->find("1")->find("aircraftBehind"), Value(2));
    EXPECT_EQ(*file.find("departureQueues")->find("09"), Value(ns::plist::Array{1, 2}));
    EXPECT_EQ(*file.find("bundleName"), Value("Harbor"));
    // The arrival queues are written even when empty.
    EXPECT_TRUE(file.find("arrivalQueues")->isDictionary());

    auto restored = std::make_shared<GameModel>();
    // The same serializer is reused for loading, now pointed at a new model.
    s->setGameModel(restored);
    ns::Ref<LevelBundle> bundle;
    ASSERT_TRUE(s->load(&bundle));
    auto ra = restored->aircraft.at(0), rb = restored->aircraft.at(1);
    // Queues are keyed by runway objects of the restored airport. The test takes its first runway
    // as 09.
    auto queue = restored->departureQueues.at(restored->airport->runways.front());
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0], ra);
    EXPECT_EQ(queue[1], rb);
    EXPECT_EQ(ra->aircraftBehind, rb);
    EXPECT_EQ(rb->aircraftAhead, ra);
    EXPECT_EQ(rb->waitingFor, ra);
    EXPECT_EQ(rb->state, Aircraft::WAITING_AT_INTERSECTION);
    ASSERT_TRUE(rb->path);
    // The restored path belongs to the restored airport's runway, not to the original's.
    EXPECT_EQ(rb->path, restored->airport->runways.front()->taxiPaths.at(0));
    EXPECT_EQ(rb->currentPathDistance, b->currentPathDistance);
    EXPECT_FALSE(ra->path) << "an aircraft at the gate comes back without a path";
    EXPECT_EQ(ra->location, a->location);

    // Removing the first relinks the second as the model does in play.
    restored->removeAircraft(ra);
    // Removing the aircraft ahead clears the follower's `aircraftAhead` link.
    EXPECT_FALSE(rb->aircraftAhead);
}

TEST_F(GameResume, TheFileLivesInTheDocumentsDirectoryOfThePreferences)
{
    // The path is `game_state.plist` under the preferences' documents directory, and it is the
    // same file the fixture inspects.
    EXPECT_EQ(std::filesystem::path(Serializer::filePath()),
              std::filesystem::path(KOVAPreferences::documentsPath()) / "game_state.plist");
    EXPECT_EQ(std::filesystem::path(Serializer::filePath()), stateFile());
}

TEST_F(GameResume, AFailedWriteKeepsThePreviousFile)
{
    auto model = midGame(harbor());
    auto* s = ns::create<Serializer>();
    s->setGameModel(model);
    ASSERT_TRUE(s->store("Harbor"));
    std::string const previous = readFile(stateFile());

    // The failure record is cleared so that the "Cannot save resume" message is expected only on
    // the first failed store in this loop.
    ns::home::resetSaveFailuresForTesting();
    bool first = true;
    for (auto step : {ns::plist::WriteStep::Create, ns::plist::WriteStep::Write, ns::plist::WriteStep::Sync,
                      ns::plist::WriteStep::Rename}) {
        // Each round changes the score, so a write that got through would change the file. The
        // hook then fails exactly one write step: create, write, sync or rename.
        model->score += 1000;
        ns::plist::setWriteFailureHook([step](ns::plist::WriteStep at) { return at == step; });
        ns::LogCapture log;
        EXPECT_FALSE(s->store("Harbor"));
        EXPECT_EQ(log.contains("Cannot save resume"), first) << "said once a run";
        EXPECT_EQ(readFile(stateFile()), previous);
        first = false;
    }
    // The hook is removed before loading. The failures are left recorded, then cleared so they do
    // not carry into later tests.
    ns::plist::setWriteFailureHook(nullptr);
    EXPECT_TRUE(ns::home::saveHasFailed());
    ns::home::resetSaveFailuresForTesting();

    auto restored = std::make_shared<GameModel>();
    s->setGameModel(restored);
    ns::Ref<LevelBundle> bundle;
    ASSERT_TRUE(s->load(&bundle));
    // The loaded score is the one from the first successful store, with none of the 4000 added in
    // the failed rounds.
    EXPECT_EQ(restored->score, 41250);
}

TEST_F(GameResume, AGameWithACrashIsNotStored)
{
    auto model = midGame(harbor());
    auto* s = ns::create<Serializer>();
    s->setGameModel(model);
    ASSERT_TRUE(s->store("Harbor"));

    // Marked crashed (the controller counts the crash a little later).
    model->aircraft.at(3)->setState(Aircraft::CRASHED);
    // With an aircraft marked crashed, the store is refused and logged, and the file from the
    // earlier store is deleted.
    ns::LogCapture log;
    EXPECT_FALSE(s->store("Harbor"));
    EXPECT_TRUE(log.contains("Not saving resume"));
    EXPECT_FALSE(std::filesystem::exists(stateFile())) << "the game before the crash is gone too";

    // Counted: the crashed aircraft may already have been removed.
    model->aircraft.at(3)->setState(Aircraft::LINING_UP);
    // A nonzero collision count refuses the store on its own, even with no aircraft in the crashed
    // state.
    model->collisions = 1;
    EXPECT_FALSE(s->store("Harbor"));
    EXPECT_FALSE(Serializer::resumeAvailable());
}

TEST_F(GameResume, MisuseIsAnAssertion)
{
    auto* s = ns::create<Serializer>();
    ns::Ref<LevelBundle> bundle;
    // Runs `call` and returns the text of an `AssertionError`, or "no assertion" if none was
    // thrown. Any other exception passes through.
    auto message = [](auto&& call) {
        try {
            call();
        } catch (ns::AssertionError const& e) {
            return std::string(e.what());
        }
        return std::string("no assertion");
    };
    // Without a game model, both `store` and `load` assert before anything else is checked.
    EXPECT_EQ(message([&] { s->store("Harbor"); }), "The game model is not set");
    EXPECT_EQ(message([&] { s->load(&bundle); }), "The game model is not set");
    s->setGameModel(std::make_shared<GameModel>());
    // Once a model is set, an empty bundle name and a null bundle pointer each assert with their
    // own message.
    EXPECT_EQ(message([&] { s->store(""); }), "Invalid bunlde name");
    EXPECT_EQ(message([&] { s->load(nullptr); }), "Invalid bunlde pointer");
}

TEST_F(GameResume, ClearDeletesTheFile)
{
    auto* s = ns::create<Serializer>();
    s->setGameModel(midGame(harbor()));
    ASSERT_TRUE(s->store("Harbor"));
    ASSERT_TRUE(Serializer::resumeAvailable());
    Serializer::clear();
    EXPECT_FALSE(std::filesystem::exists(stateFile()));
    EXPECT_FALSE(Serializer::resumeAvailable());

    ns::LogCapture log;
    // A second clear finds no file and logs that the delete failed.
    Serializer::clear();
    EXPECT_TRUE(log.contains("Failed to delete game state file"));

    // Nothing to load is no error and touches nothing.
    auto model = std::make_shared<GameModel>();
    s->setGameModel(model);
    ns::Ref<LevelBundle> bundle;
    // With no stored file, `load` returns false and leaves both the bundle and the model's airport
    // unset.
    EXPECT_FALSE(s->load(&bundle));
    EXPECT_FALSE(bundle);
    EXPECT_FALSE(model->airport);
}

} // namespace
