// Writes the seed corpus of fuzz_game_resume: resume files as the game
// saves them, of games played on the target's level. Traffic comes and the
// orders a player gives follow (taxi, line up, take off, cross, go around,
// slow down), and the game is saved now and then, from its first second to
// a few crowded minutes later, as XML and as binary property lists.
//   game_resume_fuzz_seeds OUTPUT_DIR
// The output is deterministic: the same build gives the same bytes.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "GameResumeLevel.h"
#include "game/model/GameModel.h"
#include "game/resume/ResumeFile.h"
#include "platform/bundle/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Random.h"
#include "platform/plist/PropertyList.h"

namespace {

void save(const std::filesystem::path& dir, const std::string& name, const GameModel& model) {
    ns::plist::Dictionary root = ResumeFile::storeModel(model);
    root["bundleName"] = "Harbor";
    for (auto format : {ns::plist::Format::Xml, ns::plist::Format::Binary}) {
        const auto bytes = ns::plist::write(ns::plist::Value(root), format);
        std::ofstream(dir / (name + (format == ns::plist::Format::Xml ? ".plist" : ".bplist")), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
}

// One game: arrivals and departures on both runways every few seconds, a
// car on the road, and the orders a player gives each second.
void play(const std::filesystem::path& dir, const std::string& name, unsigned seed, bool crashes) {
    ns::srandom(seed);
    GameModel model;
    model.setAirport(resumefuzz::level());
    const auto& runways = resumefuzz::level()->runways;
    const float dt = 1.0f / 30.0f;
    const int savedAt[] = {1, 90, 300, 900, 1800, 3600, 5400};
    int next = 0;
    for (int step = 1; step <= savedAt[std::size(savedAt) - 1]; ++step) {
        const int second = step / 30;
        if (step % 30 == 0) {
            if (second % 7 == 1) {
                auto a = std::make_shared<Aircraft>();
                a->spawnDeparting(runways[(second / 7) % 2]);
                model.addDepartingAircraft(a);
            }
            if (second % 9 == 4) {
                auto a = std::make_shared<Aircraft>();
                a->spawnArriving(runways[(second / 9 + seed) % 2]);
                model.addArrivingAircraft(a);
            }
            if (second % 11 == 0) {
                auto car = std::make_shared<EnvironmentObject>();
                car->spawn(resumefuzz::level()->trails.front());
                model.addEnvironmentObject(car);
            }
            int i = 0;
            for (const auto& a : model.aircraft) {
                switch (a->state) {
                case Aircraft::AT_GATE:
                    if ((second + i) % 3 == 0) a->taxi();
                    break;
                case Aircraft::HOLDING_SHORT: a->lineUp(); break;
                case Aircraft::LINED_UP:
                    if ((second + i) % 2 == 0) a->takeOff();
                    break;
                case Aircraft::WAITING_AT_CROSSING: a->cross(); break;
                case Aircraft::APPROACH:
                    if ((second + i) % 13 == 0)
                        a->goAround();
                    else if ((second + i) % 5 == 0)
                        a->slowDown();
                    break;
                default: break;
                }
                ++i;
            }
        }
        model.advanceAll(dt);
        for (auto pair = model.getNextCollision(); pair.first; pair = model.getNextCollision()) {
            if (!crashes) break;
            pair.first->setState(Aircraft::CRASHED);
            if (pair.second) pair.second->setState(Aircraft::CRASHED);
        }
        // What the play controller takes out of play: aircraft gone or
        // parked (here a while later, so that saves hold some), cars at the
        // end of the road.
        for (const auto& a : std::vector<GameModel::AircraftPtr>(model.aircraft))
            if ((a->state == Aircraft::GONE || a->state == Aircraft::PARKED) && a->time - a->stateStartTime > 3.0f)
                model.removeAircraft(a);
        for (const auto& car : std::vector(model.environmentObjects))
            if (car->exited) model.removeEnvironmentObject(car);
        if (step == savedAt[next]) save(dir, name + "-" + std::to_string(savedAt[next++] / 30) + "s", model);
    }
}

// Puts the aircraft into `state` on that state's path, at `fraction` of it,
// as if it had got there by flying.
void place(Aircraft& a, Aircraft::State state, float fraction) {
    a.state = state;
    a.loadPath();
    if (!a.path) return;
    a.currentPathDistance = fraction * a.path->getLength();
    a.location = a.path->evaluate(fraction);
    a.direction = a.path->getTangent(fraction);
}

// One aircraft in each state, queued on both runways, one waiting for
// another at an intersection; saved at once and as it plays on.
void everyState(const std::filesystem::path& dir) {
    ns::srandom(3);
    GameModel model;
    model.setAirport(resumefuzz::level());
    const auto& runways = resumefuzz::level()->runways;
    GameModel::AircraftPtr taxiing;
    for (int s = 0; s < Aircraft::STATE_COUNT; ++s) {
        const auto state = static_cast<Aircraft::State>(s);
        const bool arriving = (s >= Aircraft::APPROACH && s <= Aircraft::TAXIING_IN) || s == Aircraft::PARKED;
        auto a = std::make_shared<Aircraft>();
        if (arriving)
            a->spawnArriving(runways[s % 2]);
        else
            a->spawnDeparting(runways[s % 2]);
        if (s == Aircraft::WAITING_AT_CROSSING || s == Aircraft::CROSSING || s == Aircraft::WAITING_AT_INTERSECTION)
            a->suspendedState = s == Aircraft::CROSSING ? Aircraft::TAXIING_IN : Aircraft::TAXIING_OUT;
        if (s != Aircraft::AT_GATE) place(*a, state, 0.5f);
        if (s == Aircraft::TAXIING_OUT) taxiing = a;
        if (s == Aircraft::WAITING_AT_INTERSECTION) a->waitingFor = taxiing;
        a->time = 2.0f * s;
        a->stateStartTime = static_cast<float>(s);
        if (arriving)
            model.addArrivingAircraft(a);
        else
            model.addDepartingAircraft(a);
    }
    auto car = std::make_shared<EnvironmentObject>();
    car->spawn(resumefuzz::level()->trails.front());
    model.addEnvironmentObject(car);
    save(dir, "every-state-0s", model);
    for (int step = 1; step <= 30 * 20; ++step) {
        model.advanceAll(1.0f / 30.0f);
        if (step == 30 * 2 || step == 30 * 20) save(dir, "every-state-" + std::to_string(step / 30) + "s", model);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    ns::Bundle::setMainBundlePath("/nonexistent-velmora-resources");  // no sounds to play
    ns::LogCapture quiet;
    GameModel empty;
    empty.setAirport(resumefuzz::level());
    save(dir, "empty", empty);
    play(dir, "calm", 1, false);
    play(dir, "crowded", 2, true);
    everyState(dir);
    return 0;
}
