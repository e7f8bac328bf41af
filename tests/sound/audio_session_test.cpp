/*
 * Exercises AudioSession and AudioSessionManager against a fake session service and an OpenAL Soft
 * loopback device. A global environment installs one loopback device before the first test,
 * because the engine singletons live for the whole process. Each fixture resets the session
 * service and the AudioSession state, and swaps the monotonic clock for a fake one starting at 10
 * s. Tests drive changes through the service (interruptions, route and volume changes) or through
 * the application's life-cycle calls and notifications. They then advance the mixer and the main
 * run loop together with pass and check category history, activity, the current OpenAL context and
 * the rendered level. Tests that need audible output skip when no loopback device opened.
 */
#include <gtest/gtest.h>

#include "../platform/audio/AudioTestFiles.h"
#include "SoundTestSupport.h"
#include "platform/audio/AudioSessionService.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Ref.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/NSNotificationCenter.h"
#include "sound/AudioSession.h"
#include "sound/AudioSessionManager.h"
#include "sound/MusicEngine.h"
#include "sound/SoundEngine.h"
#include "support/ScratchDir.h"

using namespace Zentor;
using platform::audio::fourCC;
using platform::audio::SessionService;
using soundtest::kRate;

namespace {

// The engines' singletons live for the process: they all play on one
// loopback device set up before the first test.
soundtest::Loopback* loopback = nullptr;

// Registered through AddGlobalTestEnvironment, so its SetUp runs before the first test and its
// TearDown after the last.
class LoopbackEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        loopback = new soundtest::Loopback;
        // The provider is installed only when the device opened. Otherwise the audible tests skip
        // on !*loopback.
        if (*loopback) platform::audio::setDeviceProvider(loopback->provider());
    }
    // Silences the process-wide engines after the last test: effects are disabled and music is
    // stopped.
    void TearDown() override {
        SoundEngine::getInstance()->disable();
        MusicEngine::getInstance()->stopAll();
    }
};
::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new LoopbackEnvironment);

class AudioSessionTest : public ::testing::Test {
protected:
    // The manager and AudioSession are process-wide, so their state is reset before every test.
    // Each test also gets its own scratch folder named after it.
    void SetUp() override {
        SessionService::shared().reset();
        AudioSession::resetForTesting();
        dir = testsupport::freshDir("sound", testsupport::currentTestName());
    }
    // Music is stopped and pending main-run-loop work is discarded before the session is reset, so
    // nothing queued by this test runs in the next one.
    void TearDown() override {
        MusicEngine::getInstance()->stopAll();
        ns::RunLoop::main().discardAll();
        SessionService::shared().reset();
        AudioSession::resetForTesting();
    }
    // adopt takes the new object's initial reference, so the returned Ref owns the manager. One
    // test drops it to check that the notification observers go with it.
    ns::Ref<AudioSessionManager> startManager() {
        auto manager = ns::adopt(new AudioSessionManager);
        manager->initSingleton();
        return manager;
    }
    // Lets time pass for the mixer and the main run loop, in 10 ms steps.
    void pass(double seconds) {
        // Example: 1.2 s gives 120 steps. Each step renders 441 frames (kRate / 100) and advances
        // the run loop by 10 ms, keeping audio and timers in step.
        for (int i = 0, n = int(std::lround(seconds * 100)); i < n; ++i) {
            loopback->device->render(kRate / 100);
            ns::RunLoop::main().advance(0.01);
        }
    }
    std::shared_ptr<MusicTrack> playMusic(std::string const& name) {
        auto path = dir / name;
        // Writes a 5 s, 16-bit stereo tone at 44100 Hz. Playing with fade 0 and immediate set to
        // true starts it at once.
        EXPECT_TRUE(audiotest::writeTone(path, audiotest::WAV16, 2, kRate, 5.0));
        auto music = MusicEngine::getInstance();
        auto track = music->getTrack(path.string());
        music->play(track, 0.0f, true);
        return track;
    }

    // Members initialise in declaration order, so clock exists before scopedClock installs it for
    // the fixture's lifetime.
    std::shared_ptr<ns::FakeClock> clock = std::make_shared<ns::FakeClock>(10.0);
    ns::ScopedClock scopedClock{ns::ClockKind::Monotonic, clock};
    std::filesystem::path dir;
};

// With no other audio playing, start-up passes through "medi" and settles on "solo", allows
// background music and leaves the session active.
TEST_F(AudioSessionTest, StartUpWithoutOtherAudioTakesMediaPlaybackThenSoloAmbient) {
    auto manager = startManager();
    EXPECT_TRUE(manager->canPlayBackgroundMusic());
    EXPECT_FALSE(manager->userMusicWasPlaying());
    EXPECT_EQ(manager->audioCategory(), fourCC("solo"));
    EXPECT_EQ(SessionService::shared().categoryHistory(), (std::vector<uint32_t>{fourCC("medi"), fourCC("solo")}));
    EXPECT_TRUE(SessionService::shared().isActive());
    EXPECT_EQ(AudioSession::audioCategory(), fourCC("solo"));
}

// With other audio already playing, the only category set is "ambi", and background music is
// refused.
TEST_F(AudioSessionTest, StartUpWhileOtherAudioPlaysStaysAmbient) {
    SessionService::shared().setOtherAudioPlaying(true);
    auto manager = startManager();
    EXPECT_FALSE(manager->canPlayBackgroundMusic());
    EXPECT_TRUE(manager->userMusicWasPlaying());
    EXPECT_EQ(SessionService::shared().categoryHistory(), (std::vector<uint32_t>{fourCC("ambi")}));
    EXPECT_TRUE(SessionService::shared().isActive());
}

// A separately allocated manager's init returns the singleton with one more retain and logs a
// warning. The release that follows balances that retain.
TEST_F(AudioSessionTest, InitOnAFreshManagerReturnsTheSingletonWithAWarning) {
    ns::LogCapture log;
    auto* shared = AudioSessionManager::instance();
    ASSERT_TRUE(shared);
    EXPECT_EQ(AudioSessionManager::instance(), shared);
    unsigned count = shared->retainCount();
    AudioSessionManager* made = (new AudioSessionManager)->init();
    EXPECT_EQ(made, shared);
    EXPECT_EQ(shared->retainCount(), count + 1);
    made->release();
    EXPECT_TRUE(log.contains("Warning: Attempt to traditionally instantiate an object of class AudioSessionManager. "
                             "Returning retained instance of singleton."));
}

TEST_F(AudioSessionTest, InterruptedMusicPlaysOnFromWhereItWas) {
    if (!*loopback) GTEST_SKIP() << "no loopback device";
    auto manager = startManager();
    auto track = playMusic("theme.wav");
    // After 1.2 s some audio has played. The packet count recorded here is what the resume must
    // keep.
    pass(1.2);
    int64_t played = track->getPlayedPacket();
    EXPECT_GT(loopback->level(), 0.05);

    // During the interruption the session goes inactive and the sound engine's context stops being
    // current. The track still holds data, so it is treated as playing.
    SessionService::shared().beginInterruption();
    pass(0.5);
    EXPECT_FALSE(SessionService::shared().isActive());
    EXPECT_NE(alcGetCurrentContext(), SoundEngine::getInstance()->getContext());
    EXPECT_LT(loopback->level(), 1e-6);   // the system silenced the queue
    EXPECT_TRUE(track->hasData());

    SessionService::shared().endInterruption();
    pass(0.02);
    EXPECT_TRUE(SessionService::shared().isActive());
    // Ending the interruption reactivates the session, makes the context current again and
    // reapplies "solo", with no call from the test.
    EXPECT_EQ(alcGetCurrentContext(), SoundEngine::getInstance()->getContext());
    EXPECT_EQ(SessionService::shared().categoryHistory().back(), fourCC("solo"));
    EXPECT_EQ(track->getPlayedPacket(), played);   // not rewound
    EXPECT_GT(loopback->level(), 0.05);
    // Leaves no OpenAL context current for the next test.
    alcMakeContextCurrent(nullptr);
}

TEST_F(AudioSessionTest, MusicPausedBeforeAnInterruptionStaysPaused) {
    if (!*loopback) GTEST_SKIP() << "no loopback device";
    auto manager = startManager();
    auto track = playMusic("theme.wav");
    // A pause made before the interruption must survive its end. resume at the end restores the
    // engine for later tests.
    MusicEngine::getInstance()->pause(0.0f);
    SessionService::shared().beginInterruption();
    pass(0.1);
    SessionService::shared().endInterruption();
    pass(0.1);
    EXPECT_FALSE(track->hasData());
    EXPECT_LT(loopback->level(), 1e-6);
    MusicEngine::getInstance()->resume(0.0f);
    alcMakeContextCurrent(nullptr);
}

TEST_F(AudioSessionTest, LeavingTheForegroundStopsMusicAndReturningPlaysItIfItWasPlaying) {
    if (!*loopback) GTEST_SKIP() << "no loopback device";
    auto manager = startManager();
    auto track = playMusic("theme.wav");
    pass(1.2);
    int64_t played = track->getPlayedPacket();
    // Leaving stops the queue and rewinds the read position to the first unheard packet.
    manager->applicationWillResignActive();
    EXPECT_FALSE(track->hasData());
    EXPECT_EQ(track->getReadPacket(), played);   // rewound to the first unheard packet
    EXPECT_LT(loopback->level(), 1e-6);
    // Returning restarts the track at the engine volume.
    manager->applicationDidBecomeActive();
    EXPECT_TRUE(track->hasData());
    EXPECT_FLOAT_EQ(track->getQueueVolume(), MusicEngine::getInstance()->getVolume());
    EXPECT_GT(loopback->level(), 0.05);

    // Not playing when leaving: still silent on return.
    track->pause();
    // Returning restarts only a track that was playing when the application left.
    manager->applicationWillResignActive();
    manager->applicationDidBecomeActive();
    EXPECT_FALSE(track->hasData());
}

// The engines are singletons, so the test re-enables them for the tests that follow.
TEST_F(AudioSessionTest, TerminationDisablesBothEngines) {
    auto manager = startManager();
    manager->applicationWillTerminate();
    EXPECT_FALSE(SoundEngine::getInstance()->isEnabled());
    EXPECT_FALSE(MusicEngine::getInstance()->isEnabled());
    SoundEngine::getInstance()->enable();
    MusicEngine::getInstance()->enable();
}

// The application posts its life cycle through the default notification
// centre; the manager hears it there, and stops listening when it goes.
TEST_F(AudioSessionTest, TheApplicationsLifeCycleNotificationsReachTheManager) {
    if (!*loopback) GTEST_SKIP() << "no loopback device";
    auto* center = uikit::NSNotificationCenter::defaultCenter();
    std::size_t const observers = center->observerCount();
    auto manager = startManager();
    // Three observers are added: resign active, become active and terminate.
    EXPECT_EQ(center->observerCount(), observers + 3);
    auto track = playMusic("theme.wav");
    pass(0.5);

    center->postNotificationName(uikit::UIApplicationWillResignActiveNotification, nullptr);
    EXPECT_FALSE(track->hasData());
    EXPECT_LT(loopback->level(), 1e-6);
    center->postNotificationName(uikit::UIApplicationDidBecomeActiveNotification, nullptr);
    EXPECT_TRUE(track->hasData());
    EXPECT_GT(loopback->level(), 0.05);
    center->postNotificationName(uikit::UIApplicationWillTerminateNotification, nullptr);
    EXPECT_FALSE(SoundEngine::getInstance()->isEnabled());
    EXPECT_FALSE(MusicEngine::getInstance()->isEnabled());
    SoundEngine::getInstance()->enable();
    MusicEngine::getInstance()->enable();

    // Dropping the only Ref destroys the manager, which removes exactly the observers it added.
    manager = nullptr;
    EXPECT_EQ(center->observerCount(), observers);
}

// Before initialisation, property reads throw an ns::Exception named "AudioSessionException" whose
// reason is the code's text. Category changes and activation only log one line each.
TEST_F(AudioSessionTest, PropertiesThrowWithReadableTextsAndActivationOnlyLogs) {
    // Before the session is initialised.
    try {
        AudioSession::audioRoute();
        FAIL() << "no exception";
    } catch (ns::Exception const& e) {
        EXPECT_EQ(e.name(), "AudioSessionException");
        EXPECT_EQ(e.reason(), "audio session not initialized");
    }
    {
        ns::LogCapture log;
        AudioSession::setAudioCategory(fourCC("solo"));
        AudioSession::activate();
        AudioSession::deactivate();
        EXPECT_EQ(log.lines(), (std::vector<std::string>{
                                   "Cannot set the audio session category: audio session not initialized",
                                   "Cannot activate audio session: audio session not initialized",
                                   "Cannot deactivate audio session: audio session not initialized"}));
    }

    auto manager = startManager();
    // After start-up, the fake service reports a speaker route, stereo output at 44100 Hz and no
    // input. Preferences set here read back as they were set.
    EXPECT_EQ(AudioSession::audioRoute(), "Speaker");
    EXPECT_FALSE(AudioSession::otherAudioIsPlaying());
    EXPECT_FALSE(AudioSession::audioInputAvailable());
    EXPECT_EQ(AudioSession::currentHardwareOutputNumberChannels(), 2u);
    EXPECT_DOUBLE_EQ(AudioSession::currentHardwareSampleRate(), 44100.0);
    AudioSession::setPreferredHardwareSampleRate(22050.0);
    EXPECT_DOUBLE_EQ(AudioSession::preferredHardwareSampleRate(), 22050.0);
    AudioSession::setOverrideCategoryMixWithOthers(1);
    EXPECT_EQ(AudioSession::overrideCategoryMixWithOthers(), 1u);
    EXPECT_NO_THROW(AudioSession::setOverrideAudioRoute(1));
}

// Zero maps to "no error", and any code outside the table, including -1 and "zzzz", maps to
// "unknown error".
TEST(AudioSessionCodes, EveryCodeHasItsText) {
    struct {
        char const* code;
        char const* text;
    } const cases[] = {
        {"!ini", "audio session not initialized"},
        {"init", "audio session already initialized"},
        {"ini?", "error initializing audio session"},
        {"pty?", "unsuported audio session property"},
        {"!siz", "bad audio session property size"},
        {"!act", "audio session not active"},
        {"nohw", "audio session hardware error"},
        {"?cat", "no audio session category set"},
        {"!cat", "the audio session category cannot be used for the attempted audio operation"},
        {"zzzz", "unknown error"},
    };
    EXPECT_EQ(AudioSession::descriptionForCode(0), "no error");
    for (auto const& c : cases) {
        // fourCC takes a NUL-terminated four-character id, so each code is copied into a five-byte
        // buffer.
        char id[5] = {c.code[0], c.code[1], c.code[2], c.code[3], 0};
        EXPECT_EQ(AudioSession::descriptionForCode(long(fourCC(id))), c.text) << c.code;
    }
    EXPECT_EQ(AudioSession::descriptionForCode(-1), "unknown error");
}

// An observer that, when told of a route change, removes another one.
struct RouteObserver : AudioSessionObserver {
    std::vector<std::string> heard;
    AudioSessionObserver* removeOnChange = nullptr;
    // Records each change as "from>to:reason", then removes another observer while the
    // notification is still being delivered.
    void audioRouteChangedFrom(std::string const& from, std::string const& to, int reason) override {
        heard.push_back(from + ">" + to + ":" + std::to_string(reason));
        if (removeOnChange) AudioSession::removeObserver(removeOnChange);
    }
    void hardwareOutputVolumeChanged(float v) override { heard.push_back("volume " + std::to_string(v)); }
};

TEST_F(AudioSessionTest, ObserversHearRouteAndVolumeChangesAndRemovalWaitsForTheNextEvent) {
    auto manager = startManager();
    RouteObserver first, second;
    AudioSessionObserver silent;   // implements nothing: skipped
    AudioSession::addObserver(&first);
    AudioSession::addObserver(&second);
    AudioSession::addObserver(&silent);
    // Whichever is called first removes the other; both still hear this change.
    first.removeOnChange = &second;
    second.removeOnChange = &first;
    // Each observer removes the other during this change, yet both still hear it. Removal only
    // takes effect from the next event. runUntilIdle delivers what was posted to the main run
    // loop.
    SessionService::shared().changeRoute("Headphones", 1);
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(first.heard, (std::vector<std::string>{"Speaker>Headphones:1"}));
    EXPECT_EQ(second.heard, (std::vector<std::string>{"Speaker>Headphones:1"}));

    SessionService::shared().setOutputVolume(0.25f);
    ns::RunLoop::main().runUntilIdle();
    // The volume change reaches neither observer, so each keeps the single route entry it
    // recorded.
    EXPECT_EQ(first.heard.size() + second.heard.size(), 2u);   // both were removed
    AudioSession::removeObserver(&silent);
}

}  // namespace
