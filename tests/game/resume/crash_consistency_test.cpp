// Crash consistency of the stores (preferences, user defaults, the resume
// file, the pending-score queue): a child process saves one store over and over and is killed
// (SIGKILL) at random moments; after each kill the store
// must read back, through its own loading, as one of the versions the child
// saved, never older than the last save it finished, never damaged and
// never missing (one save succeeded before the first kill), and the
// temporaries of the killed writers must be gone once the store has
// opened. Seeded and bounded: a few dozen kills per store, each within one
// save of the child's; every tenth kill is made to fall inside a write.
#include "resume_test_support.h"

#include "game/level/LevelBundle.h"
#include "kova/KOVAPreferences.h"
#include "kova/KOVAServers.h"
#include "kova/Score.h"
#include "kova/ScoreQueue.h"

#include "platform/bundle/Home.h"
#include "platform/bundle/UserDefaults.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/plist/AtomicFile.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr int KILLS = 30;
// Every this many kills, one falls inside a write for certain (a random
// moment rarely does where writing is only a copy in memory, as on tmpfs).
constexpr int IN_WRITE_EVERY = 10;

// The payload of version v: large enough that a save takes a while, and
// telling of its version throughout.
std::string payload(long v)
{
    return std::string(150000, static_cast<char>('a' + v % 26)) + std::to_string(v);
}

// Names in `dir` other than the store's file and what the caller expects.
std::vector<std::string> leftovers(fs::path const& dir, std::string const& file)
{
    std::vector<std::string> names;
    for (auto const& e : fs::directory_iterator(dir))
        if (e.path().filename() != file)
            names.push_back(e.path().filename().string());
    return names;
}

struct Store {
    // Saves version v (in the child, over and over).
    std::function<void(long)> save;
    // Reads the store back as a fresh process would: the version it holds
    // (nullopt when it has none) after checking its payload.
    std::function<std::optional<long>()> readBack;
};

// Kills a child saving versions from 1 up, KILLS times, and checks every
// read-back. A version that reads back is where the next child goes on. The
// child tells the parent each save it has made ('s'). Most kills fall at a
// random moment of a save, timed by the child's own pace (a forked child
// under the sanitizers is much slower at first than its parent). Every
// IN_WRITE_EVERY-th child instead stops inside the write of its third save,
// before one of its steps (a temporary that exists but is still empty, or
// written but not flushed, or flushed but not yet renamed), says so ('w') and
// waits there to be killed.
void killWhileSaving(Store const& store, fs::path const& dir, std::string const& file, unsigned seed)
{
    store.save(0); // one save has succeeded
    std::mt19937 rng(seed);
    long seen = 0;
    int killedMidWrite = 0;
    for (int kill = 0; kill < KILLS; ++kill) {
        long const first = seen + 1;
        bool const inWrite = kill % IN_WRITE_EVERY == IN_WRITE_EVERY - 1;
        ns::plist::WriteStep const stopAt = std::array{ns::plist::WriteStep::Write, ns::plist::WriteStep::Sync,
            ns::plist::WriteStep::Rename}[std::uniform_int_distribution<int>(0, 2)(rng)];
        int saved[2];
        ASSERT_EQ(::pipe(saved), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(saved[0]);
            int const out = saved[1];
            auto tell = [out](char what) {
                if (::write(out, &what, 1) != 1)
                    std::_Exit(2);
            };
            for (long v = first;; ++v) {
                if (inWrite && v == first + 2)
                    ns::plist::setWriteFailureHook([&](ns::plist::WriteStep step) {
                        if (step == stopAt) {
                            tell('w');
                            for (;;)
                                ::pause();
                        }
                        return false;
                    });
                store.save(v);
                tell('s');
            }
        }
        ::close(saved[1]);
        char said = 0;
        ASSERT_EQ(::read(saved[0], &said, 1), 1);
        auto const before = std::chrono::steady_clock::now();
        ASSERT_EQ(::read(saved[0], &said, 1), 1);
        if (inWrite) {
            ASSERT_EQ(::read(saved[0], &said, 1), 1);
            ASSERT_EQ(said, 'w');
        } else {
            auto const saveTime = std::chrono::steady_clock::now() - before;
            std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                saveTime * std::uniform_real_distribution<double>(0.0, 1.0)(rng)));
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(saved[0]);
        ASSERT_TRUE(WIFSIGNALED(status));
        bool const leftTemporary = !leftovers(dir, file).empty();
        killedMidWrite += leftTemporary;
        if (inWrite) {
            EXPECT_TRUE(leftTemporary) << "kill " << kill << ": a writer stopped inside its write left nothing";
        }

        std::optional<long> now = store.readBack();
        ASSERT_TRUE(now.has_value()) << "kill " << kill << ": the store lost its content";
        ASSERT_GE(*now, seen + 2) << "kill " << kill << ": the store went back to an older version";
        seen = *now;
        // Opening removed what the killed writer left.
        EXPECT_TRUE(leftovers(dir, file).empty()) << "kill " << kill << ": " << leftovers(dir, file).front();
    }
    testing::Test::RecordProperty("killed_mid_write", killedMidWrite);
}

} // namespace

TEST(CrashConsistency, PreferencesSurviveKillsWhileSaving)
{
    testsupport::ScratchDir scratch("crash");
    fs::path const& dir = scratch.path();
    std::string const path = (dir / "preferences.plist").string();
    Store store;
    store.save = [&](long v) {
        ns::AutoreleasePool pool;
        KOVAPreferences* prefs = KOVAPreferences::preferencesWithFile(path);
        prefs->setValue(static_cast<std::int64_t>(v), "version");
        prefs->setValue(payload(v), "payload");
        prefs->flush();
    };
    store.readBack = [&]() -> std::optional<long> {
        ns::AutoreleasePool pool;
        KOVAPreferences* prefs = KOVAPreferences::preferencesWithFile(path);
        ns::plist::Value v = prefs->getPreference("version");
        if (!v.isInteger())
            return std::nullopt;
        long version = static_cast<long>(v.asInteger());
        EXPECT_EQ(prefs->getPreference("payload"), ns::plist::Value(payload(version)));
        return version;
    };
    killWhileSaving(store, dir, "preferences.plist", 2026);
}

TEST(CrashConsistency, UserDefaultsSurviveKillsWhileSaving)
{
    testsupport::ScratchDir scratch("crash");
    fs::path const& dir = scratch.path();
    std::string const path = (dir / "defaults.plist").string();
    Store store;
    store.save = [&](long v) {
        ns::UserDefaults defaults(path);
        // Written through at each change: the payload first, so that a
        // version read back always has its own payload or a later one.
        defaults.setString(payload(v), "payload");
        defaults.setInteger(v, "version");
    };
    store.readBack = [&]() -> std::optional<long> {
        ns::UserDefaults defaults(path);
        if (!defaults.objectForKey("version").isInteger())
            return std::nullopt;
        long version = static_cast<long>(defaults.integerForKey("version"));
        std::string text = defaults.stringForKey("payload");
        // The payload of this version, or of the next one whose version
        // number the kill kept from the file.
        EXPECT_TRUE(text == payload(version) || text == payload(version + 1)) << version;
        return version;
    };
    killWhileSaving(store, dir, "defaults.plist", 2027);
}

// The resume file: games whose money tells their version, each with the
// aircraft of a game in progress, read back by the loader itself.
class CrashConsistencyResume : public resumetest::ResumeTest {};

TEST_F(CrashConsistencyResume, TheResumeFileSurvivesKillsWhileSaving)
{
    auto const game = resumetest::midGame(harbor());
    std::size_t const aircraft = game->aircraft.size();
    fs::path const dir = stateFile().parent_path();
    Store store;
    store.save = [&](long v) {
        ns::AutoreleasePool pool;
        game->score = static_cast<int>(v);
        auto* s = ns::create<Serializer>();
        s->setGameModel(game);
        if (!s->store("Harbor"))
            std::abort();
    };
    store.readBack = [&]() -> std::optional<long> {
        ns::AutoreleasePool pool;
        if (!Serializer::resumeAvailable())
            return std::nullopt;
        auto model = std::make_shared<GameModel>();
        auto* s = ns::create<Serializer>();
        s->setGameModel(model);
        ns::Ref<LevelBundle> bundle;
        if (!s->load(&bundle))
            return std::nullopt;
        EXPECT_EQ(model->aircraft.size(), aircraft);
        return model->score;
    };
    killWhileSaving(store, dir, Serializer::FILE_NAME, 2028);
}

// The pending-score queue, as the game-over screen uses it: push a score,
// save. A child pushes score v at its v-th save; the queue read back holds
// the scores 0 to v in order. The shared queue posts its first score at
// once, to a port on the loopback where nobody listens; a child never runs
// its main loop, so that post stays on its way and every later score waits
// for it (on a run loop whose clock never moves). This process never makes
// the shared queue: its network thread would not be there in a forked child.
TEST(CrashConsistency, ThePendingScoreQueueSurvivesKillsWhileSaving)
{
    testsupport::ScratchDir scratch("crash");
    testsupport::ScopedEnv home("VELMORA_HOME", scratch.path().string());
    fs::path const dir = ns::home::documentsPath();
    ns::RunLoop timers(std::make_shared<ns::FakeClock>(1000.0));
    ScoreQueue::setTimerLoopForTesting(&timers);
    KOVAServers::setHostForTesting(KOVAServers::Server::Score, "127.0.0.1:1");
    Score::registerArchiveClass();
    // Long enough that a save takes a while.
    std::string const alias(4000, 'p');

    auto pushAndSave = [&](long v) {
        ns::AutoreleasePool pool;
        ScoreQueue* queue = ScoreQueue::instance();
        queue->pushScore(Score::scoreWithScore(v, 1, 0, alias));
        if (!queue->save())
            std::_Exit(3);
    };
    pid_t const parent = ::getpid();
    Store store;
    store.save = [&](long v) {
        if (::getpid() != parent) {
            pushAndSave(v);
            return;
        }
        // The first save, from this process: in a child of its own.
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            pushAndSave(v);
            std::_Exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    };
    store.readBack = [&]() -> std::optional<long> {
        ns::AutoreleasePool pool;
        // The file as the shared queue reads it when it starts, without its
        // service.
        ns::Ref<ScoreQueue> queue = ns::adopt(new ScoreQueue());
        queue->load();
        if (queue->queue().empty())
            return std::nullopt;
        for (std::size_t i = 0; i < queue->queue().size(); ++i) {
            EXPECT_EQ(queue->queue()[i]->score(), static_cast<std::int64_t>(i));
            EXPECT_EQ(queue->queue()[i]->alias(), alias);
        }
        return static_cast<long>(queue->queue().size()) - 1;
    };
    killWhileSaving(store, dir, ScoreQueue::kFileName, 2029);

    KOVAServers::setHostForTesting(KOVAServers::Server::Score, "");
    ScoreQueue::setTimerLoopForTesting(nullptr);
}
