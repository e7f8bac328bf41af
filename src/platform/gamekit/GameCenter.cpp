/*
 * Keeps one process-wide GameCenter service, by default one that answers that Game Center is
 * missing, and lets install swap it for another, such as the test double. Every asynchronous
 * answer goes through later, which posts the completion to the main run loop instead of calling it
 * in place. In test builds, installGameCenterFromEnvironment reads a comma-separated list of
 * settings, configures a GameCenterDouble from it and installs that double.
 */
#include "platform/gamekit/GameCenter.h"

#include <cstdlib>
#include <mutex>
#include <sstream>

#include "platform/bundle/Device.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/gamekit/GameCenterDouble.h"

namespace gamekit {

namespace {

// The error text that every UnavailableGameCenter completion receives.
constexpr const char* kUnavailable = "Game Center is not available on this system";

// The shipped service: no Game Center on this system.
class UnavailableGameCenter : public GameCenter {
public:
    bool localPlayerClassExists() const override { return false; }
    bool isAuthenticated() const override { return false; }
    // The answer goes through later, so callers see the failure on a later main-loop pass and
    // never inside the call.
    void authenticate(Completion completion) override { later(std::move(completion), kUnavailable); }
    void reportScore(const std::string&, std::int64_t, Completion completion) override {
        later(std::move(completion), kUnavailable);
    }
    void reportAchievement(const std::string&, double, Completion completion) override {
        later(std::move(completion), kUnavailable);
    }
    void resetAchievements(Completion completion) override { later(std::move(completion), kUnavailable); }
    uikit::UIViewController* makeLeaderboardViewController(const std::string&, int,
                                                           GKLeaderboardViewControllerDelegate*) override {
        return nullptr;
    }
};

// A function-local static, so the default service is made on first use, and shared() and install()
// work on the same slot.
std::shared_ptr<GameCenter>& installed() {
    static std::shared_ptr<GameCenter> service = std::make_shared<UnavailableGameCenter>();
    return service;
}

}  // namespace

// The reference is to the object the slot holds now; once install replaces it and nothing else
// owns the old service, that reference no longer refers to a live object.
GameCenter& GameCenter::shared() { return *installed(); }

void GameCenter::install(std::shared_ptr<GameCenter> service) {
    // Null becomes a fresh unavailable service, so the slot is never null and shared() can always
    // dereference it.
    installed() = service ? std::move(service) : std::make_shared<UnavailableGameCenter>();
}

void GameCenter::later(Completion completion, std::optional<std::string> error) {
    // An empty completion is dropped here, and nothing is posted.
    if (!completion) return;
    // The closure owns the moved completion and error until the main loop runs it.
    ns::RunLoop::main().perform([completion = std::move(completion), error = std::move(error)] { completion(error); });
}

std::string hardwareModel() { return ns::device::machine(); }
std::string systemVersion() { return ns::device::systemVersion(); }

bool installGameCenterFromEnvironment() {
#ifdef VELMORA_TEST_SWITCHES
    const char* value = std::getenv("VELMORA_GAMECENTER");
    // An unset or empty variable leaves the installed service as it is.
    if (!value || !*value) return false;
    auto service = std::make_shared<GameCenterDouble>();
    std::stringstream list(value);
    std::string item;
    while (std::getline(list, item, ',')) {
        // "double" alone only selects the double with its defaults: signed out, alias "Tester".
        if (item == "double") continue;
        // "alias=P1" sets the alias "P1", because substr(6) skips "alias=". "failreports=3" hands
        // atoi the text after the 12-character prefix, giving 3; non-numeric text gives 0. Unknown
        // items are logged, cut to 100 characters, and skipped.
        if (item == "signedin") service->setSignedIn(true);
        else if (item == "failsignin") service->setSignInFails(true);
        else if (item.rfind("alias=", 0) == 0) service->setAlias(item.substr(6));
        else if (item.rfind("failreports=", 0) == 0) service->failNextReports(std::atoi(item.c_str() + 12));
        else ns::Log("Unknown Game Center test setting '%@'", item.substr(0, 100));
    }
    // The double is installed only after every item has been applied.
    GameCenter::install(service);
    // The logged value is cut to 200 characters.
    ns::Log("Game Center: the test double is installed (%@)", std::string(value).substr(0, 200));
    return true;
#else
    return false;
#endif
}

}  // namespace gamekit
