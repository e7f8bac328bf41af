// Resume files as they lie on disk: a hand-made file loads field by field,
// and truncated, corrupt and wrong-typed files are no saved game: they are
// deleted with the reason logged and leave the model as it was.
#include "resume_test_support.h"

#include "game/level/LevelBundle.h"

#include "platform/foundation/Log.h"
#include "platform/plist/PropertyList.h"

#include <functional>

namespace {

using namespace resumetest;
using ns::plist::Array;
using ns::plist::Dictionary;
using ns::plist::Value;

// Written by hand, with ids as another writer might choose them: -5 and
// 4294967291 name the same aircraft, and so do -1412567295 and 2882400001.
char const* const GOLDEN = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>aircraft</key>
  <dict>
    <key>-5</key>
    <dict>
      <key>location_x</key><real>400</real>
      <key>location_y</key><real>250</real>
      <key>direction_x</key><real>-1</real>
      <key>direction_y</key><real>0</real>
      <key>height</key><real>0</real>
      <key>cruiseSpeed</key><real>20</real>
      <key>landSpeed</key><real>15</real>
      <key>takeOffSpeed</key><real>20</real>
      <key>taxiSpeed</key><real>5</real>
      <key>speed</key><real>5</real>
      <key>scale</key><real>1.5</real>
      <key>time</key><real>45.25</real>
      <key>totalPenalty</key><integer>225</integer>
      <key>taxiPathIndex</key><integer>0</integer>
      <key>state</key><integer>0</integer>
      <key>suspendedState</key><integer>0</integer>
      <key>stateStartTime</key><real>0</real>
      <key>slowedDown</key><false/>
      <key>departing</key><true/>
      <key>currentPathDistance</key><real>0</real>
      <key>runway</key><string>09</string>
      <key>clearedForTakeoff</key><false/>
      <key>clearedForCrossing</key><false/>
      <key>clearedForLineUp</key><true/>
      <key>aircraftAhead</key><integer>0</integer>
      <key>aircraftBehind</key><integer>305419896</integer>
      <key>waitingFor</key><integer>0</integer>
    </dict>
    <key>305419896</key>
    <dict>
      <key>location_x</key><real>330</real>
      <key>location_y</key><real>250</real>
      <key>direction_x</key><real>-1</real>
      <key>direction_y</key><real>0</real>
      <key>cruiseSpeed</key><real>20</real>
      <key>landSpeed</key><real>15</real>
      <key>takeOffSpeed</key><real>20</real>
      <key>taxiSpeed</key><real>5</real>
      <key>speed</key><real>0</real>
      <key>time</key><real>80</real>
      <key>totalPenalty</key><integer>100</integer>
      <key>taxiPathIndex</key><integer>0</integer>
      <key>state</key><integer>17</integer>
      <key>suspendedState</key><integer>1</integer>
      <key>stateStartTime</key><real>44.5</real>
      <key>departing</key><true/>
      <key>currentPathDistance</key><real>70</real>
      <key>runway</key><string>09</string>
      <key>clearedForCrossing</key><true/>
      <key>aircraftAhead</key><integer>4294967291</integer>
      <key>aircraftBehind</key><integer>0</integer>
      <key>waitingFor</key><integer>4294967291</integer>
    </dict>
    <key>-1412567295</key>
    <dict>
      <key>location_x</key><real>0</real>
      <key>location_y</key><real>600</real>
      <key>direction_x</key><real>0</real>
      <key>direction_y</key><real>-1</real>
      <key>height</key><real>200</real>
      <key>cruiseSpeed</key><real>20</real>
      <key>landSpeed</key><real>15</real>
      <key>takeOffSpeed</key><integer>20</integer>
      <key>taxiSpeed</key><real>5</real>
      <key>speed</key><real>19.5</real>
      <key>time</key><real>5</real>
      <key>state</key><integer>8</integer>
      <key>stateStartTime</key><real>0</real>
      <key>slowedDown</key><true/>
      <key>departing</key><false/>
      <key>currentPathDistance</key><real>100</real>
      <key>runway</key><string>09</string>
      <key>aircraftAhead</key><integer>999</integer>
      <key>aircraftBehind</key><integer>0</integer>
      <key>waitingFor</key><integer>0</integer>
    </dict>
  </dict>
  <key>environmentObjects</key>
  <dict>
    <key>7</key>
    <dict>
      <key>location_x</key><real>80</real>
      <key>location_y</key><real>100</real>
      <key>direction_x</key><real>1</real>
      <key>direction_y</key><real>0</real>
      <key>speed</key><real>12</real>
      <key>exited</key><false/>
      <key>currentPathDistance</key><real>100</real>
      <key>trail</key><string>road</string>
    </dict>
    <key>8</key>
    <dict>
      <key>speed</key><real>3</real>
      <key>exited</key><true/>
      <key>trail</key><string>river</string>
    </dict>
  </dict>
  <key>adventure</key><false/>
  <key>landings</key><integer>3</integer>
  <key>takeoffs</key><integer>4</integer>
  <key>collisions</key><integer>0</integer>
  <key>score</key><integer>12345</integer>
  <key>incomingCount</key><integer>1</integer>
  <key>outgoingCount</key><integer>2</integer>
  <key>envCount</key><integer>2</integer>
  <key>startScore</key><integer>30000</integer>
  <key>elapsedTime</key><real>500.5</real>
  <key>currentIntervalStart</key><real>495</real>
  <key>currentIntervalInCount</key><integer>1</integer>
  <key>currentIntervalOutCount</key><integer>2</integer>
  <key>arrivalQueues</key>
  <dict>
    <key>09</key><array><integer>2882400001</integer></array>
  </dict>
  <key>departureQueues</key>
  <dict>
    <key>09</key><array><integer>4294967291</integer><integer>305419896</integer><integer>77</integer></array>
    <key>18</key><array/>
  </dict>
  <key>bundleName</key><string>Harbor</string>
</dict>
</plist>
)";

// Helpers that compare a model before and after a failed load and find where a failed save is
// moved.
class GameResumeFiles : public ResumeTest {
protected:
    // A model in the middle of another game, which a failed load must not
    // touch.
    std::shared_ptr<GameModel> busyModel()
    {
        // A model with an airport, one arriving aircraft and a score of 777, so its snapshot
        // differs from that of a model built fresh or from a loaded save.
        auto model = std::make_shared<GameModel>();
        model->setAirport(harbor());
        auto a = std::make_shared<Aircraft>();
        a->spawnArriving(model->airport->runways.front());
        model->addArrivingAircraft(a);
        model->score = 777;
        return model;
    }

    // The file a save whose level cannot be built is moved to, next to the state file.
    std::filesystem::path unloadable() const { return stateFile().string() + ".unloadable"; }
    // The file a save with damaged content is moved to, next to the state file.
    std::filesystem::path damaged() const { return stateFile().string() + ".damaged"; }

    // A new Serializer over the given model for each call; the bundle is set only when loading
    // succeeds.
    bool load(std::shared_ptr<GameModel> const& model, ns::Ref<LevelBundle>& bundle)
    {
        auto* s = ns::create<Serializer>();
        s->setGameModel(model);
        return s->load(&bundle);
    }
};

TEST_F(GameResumeFiles, AHandMadeFileLoads)
{
    writeFile(stateFile(), GOLDEN);
    // A file that parses counts as a resume before loading is tried.
    ASSERT_TRUE(Serializer::resumeAvailable());
    auto model = std::make_shared<GameModel>();
    ns::Ref<LevelBundle> bundle;
    ASSERT_TRUE(load(model, bundle));
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->name(), "Harbor");
    ASSERT_TRUE(model->airport);
    auto r09 = runwayNamed(*model->airport, "09");
    auto r18 = runwayNamed(*model->airport, "18");

    // The aircraft come back in id order: 305419896, 2882400001, 4294967291.
    ASSERT_EQ(model->aircraft.size(), 3u);
    // waiting is key 305419896 (state 17), approach is key -1412567295 (state 8), and gate is key
    // -5 (state 0).
    auto waiting = model->aircraft[0], approach = model->aircraft[1], gate = model->aircraft[2];

    EXPECT_EQ(gate->state, Aircraft::AT_GATE);
    // An aircraft at the gate gets no path.
    EXPECT_FALSE(gate->path);
    EXPECT_EQ(gate->location, Zentor::Point2D(400, 250));
    EXPECT_EQ(gate->direction, Zentor::Vector2D(-1, 0));
    EXPECT_EQ(gate->scale, 1.5f);
    EXPECT_EQ(gate->time, 45.25f);
    EXPECT_EQ(gate->totalPenalty, 225);
    EXPECT_EQ(gate->gatePenaltyCount, 2) << "charged 100 and 125 so far; the next charge is 150";
    EXPECT_TRUE(gate->departing);
    EXPECT_TRUE(gate->clearedForLineUp);
    EXPECT_EQ(gate->runway, r09);
    // aircraftBehind 305419896 resolves to the loaded waiting aircraft.
    EXPECT_EQ(gate->aircraftBehind, waiting);
    EXPECT_FALSE(gate->aircraftAhead);

    EXPECT_EQ(waiting->state, Aircraft::WAITING_AT_INTERSECTION);
    EXPECT_EQ(waiting->suspendedState, Aircraft::TAXIING_OUT);
    // waitingFor and aircraftAhead are both 4294967291, the unsigned form of -5, so both resolve
    // to gate.
    EXPECT_EQ(waiting->waitingFor, gate);
    EXPECT_EQ(waiting->aircraftAhead, gate);
    // taxiPathIndex 0 with runway 09 gives that runway's first taxi path.
    EXPECT_EQ(waiting->path, r09->taxiPaths.at(0));
    EXPECT_EQ(waiting->currentPathDistance, 70.0f);
    EXPECT_EQ(waiting->height, 0.0f) << "a missing key reads as 0";
    EXPECT_TRUE(waiting->clearedForCrossing);
    EXPECT_FALSE(waiting->slowedDown);

    EXPECT_EQ(approach->state, Aircraft::APPROACH);
    // An aircraft in approach is put back on its runway's approach path.
    EXPECT_EQ(approach->path, r09->approachPath);
    EXPECT_EQ(approach->takeOffSpeed, 20.0f) << "an integer where a real is expected is read as a number";
    EXPECT_FALSE(approach->aircraftAhead) << "an id that names no aircraft leaves the reference empty";
    EXPECT_TRUE(approach->slowedDown);
    EXPECT_TRUE(approach->landingSoundPending) << "600 units out at 17.5 units/s: its sound is still to come";
    EXPECT_EQ(approach->speed, 19.5f);

    ASSERT_EQ(model->environmentObjects.size(), 2u);
    // Object 7's trail "road" resolves to the level's first trail, and its position and distance
    // come from the file.
    EXPECT_EQ(model->environmentObjects[0]->trail, model->airport->trails.at(0));
    EXPECT_EQ(model->environmentObjects[0]->currentPathDistance, 100.0f);
    EXPECT_EQ(model->environmentObjects[0]->location, Zentor::Point2D(80, 100));
    // Object 8 has no position keys and a trail name the level lacks, but it loads, with its
    // exited flag.
    EXPECT_FALSE(model->environmentObjects[1]->trail) << "a trail the level does not have";
    EXPECT_TRUE(model->environmentObjects[1]->exited);

    // Clock, money and counters come from the file, not from setAirport.
    EXPECT_EQ(model->elapsedTime.getSeconds(), 500.5f);
    EXPECT_EQ(model->elapsedTime.getDay(), 2);
    // The money and start money are the file's 12345 and 30000, not the level's.
    EXPECT_EQ(model->score, 12345);
    EXPECT_EQ(model->startScore, 30000);
    EXPECT_EQ(model->landings, 3);
    EXPECT_EQ(model->takeoffs, 4);
    EXPECT_EQ(model->incomingCount, 1);
    EXPECT_EQ(model->outgoingCount, 2);
    EXPECT_EQ(model->envCount, 2);
    EXPECT_EQ(model->currentIntervalStart, 495.0f);
    EXPECT_EQ(model->currentIntervalInCount, 1);
    EXPECT_EQ(model->currentIntervalOutCount, 2);
    EXPECT_FALSE(model->adventure);

    // Arrival queue 09 holds 2882400001, which resolves to approach.
    EXPECT_EQ(model->arrivalQueues.at(r09), GameModel::Queue({approach}));
    // Departure queue 09 lists 4294967291, 305419896 and 77: the first two resolve to gate and
    // waiting, and 77 names no aircraft, so it is left out.
    EXPECT_EQ(model->departureQueues.at(r09), GameModel::Queue({gate, waiting}));
    // Runway 18's empty array gives an empty queue that still exists.
    EXPECT_TRUE(model->departureQueues.at(r18).empty());

    // The next gate charge is the third one, after 30 s of waiting.
    for (int k = 0; k < 300 && gate->totalPenalty == 225; ++k)
        model->advanceAll(1.0f / 30.0f);
    // The loop stops at the first change, after at most 300 frames of 1/30 s; that change must be
    // exactly the third charge, 150.
    EXPECT_EQ(gate->totalPenalty, 225 + 150);
}

TEST_F(GameResumeFiles, NamesFindTheFirstRunwayAndTrailOfTheirName)
{
    auto airport = harbor();
    // Two runways are now named "09", and a second trail copied from the first has the same name,
    // "road".
    airport->runways.at(1)->name = "09";
    auto second = std::make_shared<Trail>(*airport->trails.at(0));
    airport->trails.push_back(second);

    // State 1 with no taxiPathIndex key puts the aircraft on taxi path 0 of its runway.
    Dictionary plane{{"state", 1}, {"runway", "09"}, {"departing", true}};
    Dictionary car{{"trail", "road"}};
    Dictionary root{{"aircraft", Dictionary{{"3", plane}}},
                    {"environmentObjects", Dictionary{{"4", car}}},
                    {"departureQueues", Dictionary{{"09", Array{3}}}}};
    GameModel model;
    // loadModel takes the dictionary directly, with no file, Serializer or bundle involved.
    ResumeFile::loadModel(model, airport, root);
    ASSERT_EQ(model.aircraft.size(), 1u);
    // With duplicate names, the runway, the departure queue and the trail all resolve to the first
    // match in the level's order.
    EXPECT_EQ(model.aircraft[0]->runway, airport->runways.at(0));
    EXPECT_EQ(model.aircraft[0]->path, airport->runways.at(0)->taxiPaths.at(0));
    EXPECT_EQ(model.departureQueues.at(airport->runways.at(0)), GameModel::Queue({model.aircraft[0]}));
    EXPECT_EQ(model.environmentObjects.at(0)->trail, airport->trails.at(0));

    // An empty runway or trail in the level cannot be resumed on.
    airport->trails.push_back(nullptr);
    EXPECT_THROW(ResumeFile::loadModel(model, airport, root), ResumeFile::Error);
    // The null trail is removed so that the next check fails on the runway alone.
    airport->trails.pop_back();
    airport->runways.push_back(nullptr);
    try {
        ResumeFile::loadModel(model, airport, root);
        ADD_FAILURE() << "loaded on a level with an empty runway";
    } catch (ResumeFile::Error const& e) {
        // A null runway throws with this exact message.
        EXPECT_STREQ(e.what(), "Invalid runway");
    }
}

// One kind of damage: its name for the trace, the change made to the root dictionary, and a
// fragment the log must contain.
struct Damage {
    char const* name;
    std::function<void(Dictionary&)> change;
    char const* logged;
};

// The first aircraft entry in the dictionary's order; the cases change one of its fields.
Dictionary& aircraftOne(Dictionary& root)
{
    // Each case changes one thing in a good save, so the expected log line is the only failure
    // there is to report.
    return root.at("aircraft").asDictionary().begin()->second.asDictionary();
}

TEST_F(GameResumeFiles, DamagedContentIsNoSavedGame)
{
    Damage const cases[] = {
        {"no level name", [](Dictionary& d) { d.erase("bundleName"); }, "Stored level is invalid"},
        {"level name not a string", [](Dictionary& d) { d["bundleName"] = 5; }, "Stored level is invalid"},
        {"level outside the bundle", [](Dictionary& d) { d["bundleName"] = "../Resources/Harbor"; },
         "Stored level is invalid"},
        {"aircraft not a dictionary", [](Dictionary& d) { d["aircraft"] = Array{}; }, "is not a dictionary"},
        {"aircraft key not a number",
         [](Dictionary& d) { d["aircraft"].asDictionary()["abc"] = Dictionary{}; }, "not an identity number"},
        {"aircraft id twice",
         [](Dictionary& d) { d["aircraft"].asDictionary()["01"] = Dictionary{}; }, "two aircraft entries"},
        {"no such state", [](Dictionary& d) { aircraftOne(d)["state"] = 42; }, "is no aircraft state"},
        {"negative state", [](Dictionary& d) { aircraftOne(d)["suspendedState"] = -1; }, "is no aircraft state"},
        {"height as text", [](Dictionary& d) { aircraftOne(d)["height"] = "high"; }, "is not a number"},
        {"time far out", [](Dictionary& d) { aircraftOne(d)["time"] = 1e30; }, "is out of range"},
        {"negative distance", [](Dictionary& d) { aircraftOne(d)["currentPathDistance"] = -5.0; }, "is negative"},
        {"negative taxi path", [](Dictionary& d) { aircraftOne(d)["taxiPathIndex"] = -1; }, "is negative"},
        {"runway as number", [](Dictionary& d) { aircraftOne(d)["runway"] = 9; }, "is not a string"},
        {"reference as text", [](Dictionary& d) { aircraftOne(d)["waitingFor"] = "2"; }, "not an identity number"},
        {"money far out", [](Dictionary& d) { d["score"] = std::int64_t{1} << 40; }, "is out of range"},
        {"clock as text", [](Dictionary& d) { d["elapsedTime"] = "noon"; }, "is not a number"},
        {"queue of a runway the level lacks",
         [](Dictionary& d) { d["arrivalQueues"].asDictionary()["27"] = Array{}; }, "Runway not found: 27"},
        {"queue not an array", [](Dictionary& d) { d["departureQueues"].asDictionary()["09"] = "1,2"; },
         "is not an array"},
        {"queue entry a real", [](Dictionary& d) { d["departureQueues"].asDictionary()["09"] = Array{1.5}; },
         "not an identity number"},
        {"queues not a dictionary", [](Dictionary& d) { d["departureQueues"] = Array{}; }, "is not a dictionary"},
        {"object key not a number",
         [](Dictionary& d) { d["environmentObjects"].asDictionary()["car"] = Dictionary{}; },
         "not an identity number"},
        {"object not a dictionary", [](Dictionary& d) { d["environmentObjects"].asDictionary()["99"] = 1; },
         "is not a dictionary"},
    };

    // A real save of a game in progress, read back once and copied for each case.
    auto* s = ns::create<Serializer>();
    s->setGameModel(midGame(harbor()));
    ASSERT_TRUE(s->store("Harbor"));
    Value const good = ns::plist::readFile(stateFile());

    for (Damage const& c : cases) {
        SCOPED_TRACE(c.name);
        Value file = good;
        c.change(file.asDictionary());
        ns::plist::writeFile(stateFile(), file);
        // Damage in the content is found only when loading, so a resume still looks available
        // here.
        EXPECT_TRUE(Serializer::resumeAvailable());

        auto model = busyModel();
        auto airport = model->airport;
        // The model's state before the load; a failed load must leave it exactly the same.
        std::string const before = snapshot(*model, true);
        ns::Ref<LevelBundle> bundle;
        ns::LogCapture log;
        // Loading fails, sets no bundle, keeps the model's airport and changes none of its state.
        EXPECT_FALSE(load(model, bundle));
        EXPECT_TRUE(log.contains(c.logged)) << (log.lines().empty() ? "" : log.lines().front());
        EXPECT_FALSE(bundle);
        EXPECT_EQ(model->airport, airport);
        EXPECT_EQ(snapshot(*model, true), before);
        // The damaged file is moved to the ".damaged" name, replacing the one from the case
        // before, and never to ".unloadable".
        EXPECT_FALSE(std::filesystem::exists(stateFile())) << "not tried again at the next launch";
        EXPECT_FALSE(std::filesystem::exists(unloadable()));
        EXPECT_EQ(ns::plist::readFile(damaged()), file) << "kept aside, the newest one";
        EXPECT_TRUE(log.contains("game_state.plist.damaged"));
        // With the file moved, no resume is offered any more.
        EXPECT_FALSE(Serializer::resumeAvailable());
    }
}

// A whole saved game whose level is gone or does not build (a damaged
// installation, a level of another version) is no reason to lose it: it is
// moved aside as "game_state.plist.unloadable", the newest one kept, and not
// tried again at the next launch.
TEST_F(GameResumeFiles, ASaveWhoseLevelCannotBeBuiltIsKeptAside)
{
    // Two extra levels for the checks after the loop: one with no airport file, one whose airport
    // file stops halfway.
    writeFile(resources_ / "Empty.bundle" / "icon.png", "");
    writeFile(resources_ / "Broken.bundle" / "airport.xml", "<airport><runway><name>09</name>");
    struct Case {
        char const* name;
        std::function<void()> damage; // to the installation
        char const* logged;
    };
    std::filesystem::path const airport = resources_ / "Harbor.bundle" / "airport.xml";
    Case const cases[] = {
        {"level removed", [&] { std::filesystem::remove_all(resources_ / "Harbor.bundle"); },
         "Stored level is invalid"},
        {"airport file removed", [&] { std::filesystem::remove(airport); },
         "Failed to build airport: missing airport file"},
        {"airport file cut short", [&] { writeFile(airport, readFile(airport).substr(0, 300)); },
         "Failed to build airport: XML parsing error"},
        {"airport file with a bad path", [&] {
             std::string text = readFile(airport);
             // A stray token is appended after a path command in the airport text so the path no
             // longer parses; this relies on HARBOR_XML containing that text.
             text.replace(text.find("M 0 -700"), 8, "M 0 -700 K");
             writeFile(airport, text);
         },
         "Failed to build airport"},
    };
    std::string kept;
    int round = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round begins from the intact airport file, because the previous case damaged it.
        writeFile(airport, HARBOR_XML);
        auto* s = ns::create<Serializer>();
        auto game = midGame(harbor());
        // Each round saves a different score, so the saved text differs from the one kept aside
        // before, and the check below shows the newest replaces it.
        game->score += ++round; // each round saves a game of its own
        s->setGameModel(game);
        ASSERT_TRUE(s->store("Harbor"));
        // The exact bytes saved, compared below with what was moved aside.
        std::string const saved = readFile(stateFile());
        EXPECT_NE(saved, kept);
        auto model = busyModel();
        std::string const before = snapshot(*model, true);
        // The installation is damaged after saving and before loading, so the save itself is good.
        c.damage();

        ns::Ref<LevelBundle> bundle;
        ns::LogCapture log;
        EXPECT_TRUE(Serializer::resumeAvailable());
        EXPECT_FALSE(load(model, bundle));
        EXPECT_TRUE(log.contains(c.logged));
        EXPECT_TRUE(log.contains("game_state.plist.unloadable"));
        // A save whose level cannot be built is moved aside, never deleted.
        EXPECT_FALSE(log.contains("deleting"));
        EXPECT_EQ(snapshot(*model, true), before);
        EXPECT_FALSE(std::filesystem::exists(stateFile())) << "not tried again at the next launch";
        EXPECT_FALSE(Serializer::resumeAvailable());
        // The ".unloadable" file now holds this round's save whole, in place of the previous
        // round's.
        EXPECT_EQ(readFile(unloadable()), saved) << "the newest one is kept, whole";
        kept = saved;
    }
    // The same holds for a level name that names no installed level.
    auto* s = ns::create<Serializer>();
    // The intact airport file is back, so the save below is made on a level that builds.
    writeFile(resources_ / "Harbor.bundle" / "airport.xml", HARBOR_XML);
    s->setGameModel(midGame(harbor()));
    ASSERT_TRUE(s->store("Harbor"));
    Value file = ns::plist::readFile(stateFile());
    // A level name with no installed bundle is kept aside in the same way.
    file.asDictionary()["bundleName"] = "Nowhere";
    ns::plist::writeFile(stateFile(), file);
    auto model = busyModel();
    ns::Ref<LevelBundle> bundle;
    EXPECT_FALSE(load(model, bundle));
    EXPECT_EQ(ns::plist::readFile(unloadable()), file);
    // The "Empty" bundle has no airport file and the "Broken" one has a cut one; each save is
    // moved aside in turn, replacing the one before.
    for (char const* level : {"Empty", "Broken"}) {
        file.asDictionary()["bundleName"] = level;
        ns::plist::writeFile(stateFile(), file);
        // The model is reused, since each failed load before it left it as it was.
        EXPECT_FALSE(load(model, bundle)) << level;
        EXPECT_EQ(ns::plist::readFile(unloadable()), file) << level;
        EXPECT_FALSE(std::filesystem::exists(stateFile())) << level;
    }
}

TEST_F(GameResumeFiles, UnreadableFilesAreNoSavedGame)
{
    auto* s = ns::create<Serializer>();
    s->setGameModel(midGame(harbor()));
    ASSERT_TRUE(s->store("Harbor"));
    std::string const good = readFile(stateFile());
    // The binary form of the same save, used for a cut-short case and for the successful load at
    // the end.
    std::vector<std::uint8_t> binary = ns::plist::write(ns::plist::readFile(stateFile()), ns::plist::Format::Binary);

    // Each case is a state file that cannot be read as a property list with a dictionary at its
    // root.
    std::pair<char const*, std::string> const cases[] = {
        {"empty", ""},
        {"cut in half", good.substr(0, good.size() / 2)},
        {"cut at three quarters", good.substr(0, good.size() * 3 / 4)},
        {"not a property list", std::string("\x01\x02garbage\x00\xff", 12)},
        {"binary cut short", std::string(binary.begin(), binary.begin() + static_cast<long>(binary.size() / 2))},
        {"array at the root",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><integer>1</integer></array></plist>"},
    };
    for (auto const& [name, text] : cases) {
        SCOPED_TRACE(name);
        writeFile(stateFile(), text);
        ns::LogCapture log;
        // Here the check for a resume finds the damage itself, logs it and moves the file aside,
        // unlike damaged content, which only loading finds.
        EXPECT_FALSE(Serializer::resumeAvailable());
        EXPECT_TRUE(log.contains("Saved game is damaged"));
        EXPECT_FALSE(std::filesystem::exists(stateFile()));
        EXPECT_EQ(readFile(damaged()), text) << "kept aside, not deleted";
        // Removed so that the load below must write the ".damaged" file again on its own.
        std::filesystem::remove(damaged());

        // The loader says the same when asked directly.
        writeFile(stateFile(), text);
        auto model = busyModel();
        std::string const before = snapshot(*model, true);
        ns::Ref<LevelBundle> bundle;
        // A direct load of the same bytes also fails, leaves the model as it was and moves the
        // file aside.
        EXPECT_FALSE(load(model, bundle));
        EXPECT_EQ(snapshot(*model, true), before);
        EXPECT_FALSE(std::filesystem::exists(stateFile()));
        EXPECT_EQ(readFile(damaged()), text);
    }

    // A file that cannot be read now is kept for a later try, by the loader
    // as well: here a folder stands in its place.
    std::filesystem::create_directories(stateFile());
    {
        // A directory at the state file's path cannot be read now: neither the check nor the
        // loader moves it or deletes it, and the log says it cannot be read.
        ns::LogCapture log;
        EXPECT_FALSE(Serializer::resumeAvailable());
        auto model = busyModel();
        ns::Ref<LevelBundle> bundle;
        EXPECT_FALSE(load(model, bundle));
        EXPECT_TRUE(log.contains("Cannot read the saved game"));
        EXPECT_FALSE(log.contains("deleting"));
        // The directory is still in place, to be tried again later.
        EXPECT_TRUE(std::filesystem::is_directory(stateFile()));
    }
    // The empty directory is removed before the binary file is written to the same path.
    std::filesystem::remove(stateFile());

    // A binary property list is read as well.
    writeFile(stateFile(), std::string(binary.begin(), binary.end()));
    auto model = std::make_shared<GameModel>();
    ns::Ref<LevelBundle> bundle;
    EXPECT_TRUE(load(model, bundle));
    // The binary file is a conversion of the midGame save above, so it brings back every aircraft
    // that game had.
    EXPECT_EQ(model->aircraft.size(), 18u);
}

} // namespace
