// What sound costs when nothing plays, and what audio costs the start.
//
// BM_IdleSoundOffVersusBare: the menu left idle on the default output
// device (OpenAL Soft's null output unless ALSOFT_DRIVERS names another),
// the main run loop asleep on the real clock. Each iteration runs four
// stretches of one second, in this order:
//  - bare:     no audio in the process at all (the baseline);
//  - off:      both engines made, the menu music played and then switched
//              off with the effects at volume 0, as the menu's speaker does
//              (the device paused);
//  - running:  the same with the device held running with nothing to play,
//              as it ran before it was paused (the cost pausing saves);
//  - music:    the menu music playing (for scale).
// For each it reports the process's CPU time as a fraction of a core
// (`*_cpu`) and its threads' context switches per second (`*_wakeups`,
// voluntary and not, from /proc/self/task), and the ratios of `off` and
// `running` to `bare`.
//
// BM_StartToFirstFrame: the real delegate launched headless in a scratch
// home on the build's bundle (network services replaced by nothing), the
// main loop run on the real clock until the first frame is presented. Each
// iteration launches twice, in alternating order: with the audio contexts
// made after the first frame (as the program does) and, as before, with
// them made during the launch (output released in step 8). It reports the
// time from the launch to the first frame for both (`first_frame_ms`,
// `contexts_first_ms`), their ratio (`ratio`), and how long after the first
// frame the contexts, the menu music and the preloaded sounds were ready
// (`audio_after_ms`).
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "../tests/platform/audio/AudioTestFiles.h"
#include "app/AppDelegate.h"
#include "engine/base/CCDirector.h"
#include "engine/touch/CCTouchDispatcher.h"
#include "game/link/BlueTooth.h"
#include "game/shell/ShellSupport.h"
#include "kova/KOVAPreferences.h"
#include "platform/audio/OutputDevice.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/Device.h"
#include "platform/bundle/Home.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIViewController.h"
#include "sound/AudioSessionManager.h"
#include "sound/MusicEngine.h"
#include "sound/SoundEngine.h"

namespace {

namespace fs = std::filesystem;

// Before OpenAL reads its configuration: no sound card needed.
[[maybe_unused]] const int kNullOutput = ::setenv("ALSOFT_DRIVERS", "null", 0);

double processCpu() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Context switches of every thread of the process so far.
long contextSwitches() {
    long total = 0;
    DIR* dir = ::opendir("/proc/self/task");
    if (!dir) return 0;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream status(std::string("/proc/self/task/") + entry->d_name + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::atol(line.c_str() + line.find(':') + 1);
    }
    ::closedir(dir);
    return total;
}

struct Usage {
    double cpu = 0, wakeups = 0;  // fraction of a core; switches per second
};

// A stretch of idle main loop on the real clock.
Usage stretch(double seconds) {
    auto const start = std::chrono::steady_clock::now();
    double const cpu = processCpu();
    long const switches = contextSwitches();
    ns::RunLoop::main().runFor(seconds);
    double const wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {(processCpu() - cpu) / wall, double(contextSwitches() - switches) / wall};
}

template <class F> bool waitFor(F done) {
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        ns::RunLoop::main().runOnce(0.01);
    }
    return true;
}

void BM_IdleSoundOffVersusBare(benchmark::State& state) {
    ns::AutoreleasePool pool;
    fs::path const menuFile = fs::temp_directory_path() / "velmora_bench_menu.wav";
    if (!audiotest::writeTone(menuFile, audiotest::WAV16, 2, 44100, 4.0)) {
        state.SkipWithError("cannot write the music file");
        return;
    }
    constexpr double kStretch = 1.0;
    Usage bare, off, running, music;
    for (auto _ : state) {
        Usage b = stretch(kStretch);

        auto effects = std::make_unique<Zentor::SoundEngine>();
        auto engine = std::make_unique<Zentor::MusicEngine>();
        auto device = platform::audio::acquireDevice();
        if (!effects->isEnabled() || !device || !device->canPause()) {
            state.SkipWithError("no default output device that can pause");
            return;
        }
        auto track = engine->getTrack(menuFile.string());
        engine->play(track, 0.0f, true);
        waitFor([&] { return track->getPlayedPacket() > 0; });
        effects->setVolume(0.0f);
        engine->disable();
        if (!waitFor([&] { return device->isPaused() && !track->getAudioQueue()->platformQueue().isServiced(); })) {
            state.SkipWithError("the device did not pause");
            return;
        }
        Usage o = stretch(kStretch);

        device->hold();
        Usage r = stretch(kStretch);
        device->release();

        engine->enable();
        Usage m = stretch(kStretch);

        engine.reset();
        effects.reset();
        device.reset();
        bare.cpu += b.cpu, bare.wakeups += b.wakeups;
        off.cpu += o.cpu, off.wakeups += o.wakeups;
        running.cpu += r.cpu, running.wakeups += r.wakeups;
        music.cpu += m.cpu, music.wakeups += m.wakeups;
    }
    double const n = double(state.iterations());
    auto report = [&](char const* name, Usage const& u) {
        state.counters[std::string(name) + "_cpu"] = u.cpu / n;
        state.counters[std::string(name) + "_wakeups"] = u.wakeups / n;
    };
    report("bare", bare);
    report("off", off);
    report("running", running);
    report("music", music);
    state.counters["off_wakeups_ratio"] = off.wakeups / bare.wakeups;
    state.counters["running_wakeups_ratio"] = running.wakeups / bare.wakeups;
    state.counters["off_cpu_ratio"] = off.cpu / bare.cpu;
    state.counters["running_cpu_ratio"] = running.cpu / bare.cpu;
    fs::remove(menuFile);
}
BENCHMARK(BM_IdleSoundOffVersusBare)->Iterations(3)->Unit(benchmark::kSecond);

// ---- the start ---------------------------------------------------------------------------------------------------

// The outside services answer at once and send nothing; whether music may
// play is the audio session's real answer.
AppServices quietServices(bool contextsFirst) {
    AppServices s;
    s.countLaunch = s.countExit = s.postPendingScores = s.savePendingScores = s.saveUnsubmittedGameCenterScores = [] {};
    s.addCertificate = [](ns::security::Certificate*) { return 0; };
    s.certificatesLabelled = [](std::string const&) { return std::vector<ns::plist::Data>{}; };
    s.removeCertificates = [](std::string const&) { return 0; };
    s.reportAppOpen = [](KOVAAdWispClient*, std::string const&) {};
    s.fetchMessage = [](KOVAMessagingClient*, std::string const&, std::string const&) {};
    s.reportStatistics = [](std::string const&) {};
    s.preloadPromotion = [](std::string const&, bool) {};
    s.gameCenterAvailable = [] { return false; };
    s.musicAllowed = [contextsFirst] {
        // Step 8, first thing: as before, the engines open here.
        if (contextsFirst) platform::audio::releaseOutput();
        return Zentor::AudioSessionManager::instance()->canPlayBackgroundMusic();
    };
    return s;
}

struct Launch {
    double firstFrame = 0;  // seconds from the launch
    double audioAfter = 0;  // seconds from the first frame until the audio is ready
};

// One launch of the program's delegate in a fresh home, until its first
// frame and until its audio is ready; then everything is taken down.
bool launchOnce(fs::path const& home, bool contextsFirst, Launch* out) {
    ns::AutoreleasePool pool;
    fs::remove_all(home);
    fs::create_directories(home);
    ::setenv("VELMORA_HOME", home.c_str(), 1);
    KOVAPreferences::resetSharedInstanceForTesting();
    ns::home::resetSaveFailuresForTesting();
    CCDirector::resetSharedDirector();
    AppDelegate::services() = quietServices(contextsFirst);

    uikit::UIApplication* app = uikit::UIApplication::sharedApplication();
    unsigned const frames = uikit::UIApplication::composedFrameCount();
    auto const start = std::chrono::steady_clock::now();
    ns::Ref<AppDelegate> delegate = ns::adopt(ns::make<AppDelegate>());
    app->setDelegate(delegate.get());
    app->finishLaunching();
    app->becomeActive();
    bool ok = waitFor([&] { return uikit::UIApplication::composedFrameCount() != frames; });
    auto const framed = std::chrono::steady_clock::now();
    auto effects = Zentor::SoundEngine::getInstance();
    auto music = Zentor::MusicEngine::getInstance();
    auto audioReady = [&] {
        auto menu = music->getCurrent();
        return effects->cachedBufferCount() == 3 && menu && menu->isOpen();
    };
    if (ok) ok = waitFor(audioReady);
    auto const ready = std::chrono::steady_clock::now();
    out->firstFrame = std::chrono::duration<double>(framed - start).count();
    out->audioAfter = std::chrono::duration<double>(ready - framed).count();

    // Down again, the audio too: the next launch makes its contexts afresh.
    app->setDelegate(nullptr);
    delegate = nullptr;
    effects->disable();
    if (auto menu = music->getCurrent()) menu->close();
    uikit::UIApplication::resetSharedApplication();
    uikit::UITransitionQueue::reset();
    CCDirector::resetSharedDirector();
    CCTouchDispatcher::sharedDispatcher()->removeAllDelegates();
    ns::RunLoop::main().discardAll();
    uikit::UIImage::purgeNamedImageCache();
    BlueTooth::network()->setDelegate(nullptr);
    KOVAPreferences::resetSharedInstanceForTesting();
    return ok;
}

void BM_StartToFirstFrame(benchmark::State& state) {
    fs::path const home = fs::temp_directory_path() / ("velmora_bench_start_" + std::to_string(::getpid()));
    ns::DeviceProfile::setCurrent(ns::DeviceProfile::pad());
    ns::Bundle::setMainBundlePath((fs::path(VELMORA_BUILD_DIR) / "Resources").string());
    shell::registerLayoutOwners();
    AppServices const saved = AppDelegate::services();
    Launch warm;
    if (!launchOnce(home, false, &warm)) {  // the process's first: singletons, the GL driver
        state.SkipWithError("the delegate did not present a frame or open its audio");
        return;
    }
    double after = 0, before = 0, audioAfter = 0;
    bool flip = false;
    for (auto _ : state) {
        Launch a, b;
        bool ok;
        if ((flip = !flip))
            ok = launchOnce(home, false, &a) && launchOnce(home, true, &b);
        else
            ok = launchOnce(home, true, &b) && launchOnce(home, false, &a);
        if (!ok) {
            state.SkipWithError("the delegate did not present a frame or open its audio");
            break;
        }
        after += a.firstFrame;
        before += b.firstFrame;
        audioAfter += a.audioAfter;
        state.SetIterationTime(a.firstFrame);
    }
    double const n = double(state.iterations());
    state.counters["first_frame_ms"] = after / n * 1000;
    state.counters["contexts_first_ms"] = before / n * 1000;
    state.counters["ratio"] = after / before;
    state.counters["audio_after_ms"] = audioAfter / n * 1000;
    AppDelegate::services() = saved;
    fs::remove_all(home);
}
BENCHMARK(BM_StartToFirstFrame)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
