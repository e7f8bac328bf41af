#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "../platform/audio/AudioTestFiles.h"
#include "SoundTestSupport.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "sound/MusicEngine.h"
#include "sound/SoundEngine.h"
#include "support/ScratchDir.h"

using namespace Zentor;
using soundtest::kRate;

namespace {

// Records what a track reports, with the fake clock's time.
struct Recorder : MusicTrackObserver {
    std::vector<std::pair<std::string, double>> events;
    void musicTrackFadedIn(MusicTrack&) override { add("in"); }
    void musicTrackFadedOut(MusicTrack&) override { add("out"); }
    void musicTrackPaused(MusicTrack&) override { add("paused"); }
    void musicTrackStopped(MusicTrack&) override { add("stopped"); }
    void add(char const* what) { events.emplace_back(what, ns::RunLoop::main().now()); }
    int count(std::string const& what) const {
        int n = 0;
        for (auto& e : events) n += e.first == what;
        return n;
    }
    double timeOf(std::string const& what) const {
        for (auto& e : events)
            if (e.first == what) return e.second;
        return -1;
    }
};

// A fake clock on the main run loop, a loopback device for every queue, and
// a folder of generated music files.
class MusicTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!loopback) GTEST_SKIP() << "OpenAL Soft loopback device unavailable";
        platform::audio::setDeviceProvider(loopback.provider());
        dir = testsupport::freshDir("sound", testsupport::currentTestName());
        engine = std::make_unique<MusicEngine>();
    }
    void TearDown() override {
        engine.reset();
        tracks.clear();
        ns::RunLoop::main().discardAll();
        platform::audio::setDeviceProvider({});
    }

    std::string file(std::string const& name, double seconds = 4.0, int channels = 2) {
        auto path = dir / name;
        EXPECT_TRUE(audiotest::writeTone(path, audiotest::WAV16, channels, kRate, seconds));
        return path.string();
    }
    std::shared_ptr<MusicTrack> track(std::string const& name, double seconds = 4.0, int channels = 2) {
        auto t = engine->getTrack(file(name, seconds, channels));
        tracks.push_back(t);
        return t;
    }
    double now() const { return ns::RunLoop::main().now(); }
    // Lets `seconds` pass: the mixer renders and the run loop (fade timer,
    // queue servicing) runs, in 10 ms steps.
    void pass(double seconds) {
        for (int i = 0, n = int(std::lround(seconds * 100)); i < n; ++i) {
            loopback.device->render(kRate / 100);
            ns::RunLoop::main().advance(0.01);
        }
    }
    double level() { return loopback.level(); }

    std::shared_ptr<ns::FakeClock> clock = std::make_shared<ns::FakeClock>(100.0);
    ns::ScopedClock scopedClock{ns::ClockKind::Monotonic, clock};
    soundtest::Loopback loopback;
    std::filesystem::path dir;
    std::unique_ptr<MusicEngine> engine;
    std::vector<std::shared_ptr<MusicTrack>> tracks;
};

TEST(MusicBufferSize, SizesBuffersForHalfASecondWithinBounds) {
    struct Case {
        double rate;
        uint32_t framesPerPacket;
        unsigned long maxPacket;
        unsigned long size, packets;
    } const cases[] = {
        {44100, 1, 4, 88200, 22050},          // 16-bit stereo PCM
        {22050, 1, 2, 22050, 11025},          // 16-bit mono PCM
        {8000, 1, 2, 0x4000, 0x2000},         // small: raised to the minimum
        {44100, 1152, 1044, 19982, 19},       // MP3-like packets
        {192000, 1, 8, 0x50000, 0x50000 / 8}, // large: cut to the maximum
        {1e30, 1, 4, 0x50000, 0x50000 / 4},   // absurd rate: still the maximum
        {44100, 0, 1000, 0x50000, 327},       // variable frames per packet
        {44100, 0, 0x60000, 0x60000, 1},      // ... with a packet above the maximum
        {44100, 1, 0, 0x4000, 0},             // no packet size: no division by zero
    };
    for (auto const& c : cases) {
        platform::audio::StreamFormat format;
        format.sampleRate = c.rate;
        format.framesPerPacket = c.framesPerPacket;
        unsigned long size = 0, packets = 0;
        calculateBufferSize(format, c.maxPacket, 0.5, &size, &packets);
        EXPECT_EQ(size, c.size) << c.rate << " " << c.maxPacket;
        EXPECT_EQ(packets, c.packets) << c.rate << " " << c.maxPacket;
    }
}

TEST_F(MusicTest, FadeInRisesInThirtyThreeMillisecondStepsToTheEngineVolume) {
    auto a = track("a.wav");
    Recorder rec;
    a->addObserver(&rec);
    double start = now();
    engine->play(a, 1.0f, true);
    EXPECT_TRUE(a->hasData());
    EXPECT_TRUE(a->isFading());
    EXPECT_FLOAT_EQ(a->getQueueVolume(), 0.0f);
    EXPECT_EQ(a->getBufferSize(), 88200u);
    EXPECT_EQ(a->getPacketsPerRead(), 22050u);
    EXPECT_EQ(a->getReadPacket(), 5 * 22050);

    ns::RunLoop::main().advance(0.5);   // 15 ticks of 0.033 s at 0.5 per second
    EXPECT_NEAR(a->getQueueVolume(), 15 * 0.033 * 0.5, 1e-4);
    ns::RunLoop::main().advance(0.6);
    EXPECT_FALSE(a->isFading());
    EXPECT_FLOAT_EQ(a->getQueueVolume(), 0.5f);
    ASSERT_EQ(rec.count("in"), 1);
    EXPECT_NEAR(rec.timeOf("in") - start, 32 * 0.033, 1e-6);
    a->removeObserver(&rec);
}

TEST_F(MusicTest, CrossfadeLetsTheOldTrackFadeOutBeforeTheNewOneFadesIn) {
    auto a = track("a.wav"), b = track("b.wav");
    Recorder ra, rb;
    a->addObserver(&ra);
    b->addObserver(&rb);
    engine->play(b, 0.0f, true);
    EXPECT_FLOAT_EQ(b->getQueueVolume(), 0.5f);
    double start = now();

    engine->play(a, 1.0f, false);
    EXPECT_EQ(engine->getCurrent(), a);
    EXPECT_EQ(engine->getPrevious(), b);
    EXPECT_TRUE(b->isFading());
    EXPECT_FALSE(a->hasData());   // waits for b
    ns::RunLoop::main().advance(0.5);
    EXPECT_NEAR(b->getQueueVolume(), 0.5 - 15 * 0.033 * 0.5, 1e-4);
    EXPECT_FALSE(a->hasData());

    ns::RunLoop::main().advance(0.6);
    ASSERT_EQ(rb.count("out"), 1);
    EXPECT_NEAR(rb.timeOf("out") - start, 32 * 0.033, 1e-6);
    EXPECT_EQ(rb.count("paused"), 1);
    EXPECT_FALSE(b->hasData());
    EXPECT_FALSE(engine->getPrevious());
    EXPECT_TRUE(a->hasData());
    EXPECT_TRUE(a->isFading());

    ns::RunLoop::main().advance(1.1);
    EXPECT_EQ(ra.count("in"), 1);
    EXPECT_NEAR(ra.timeOf("in") - rb.timeOf("out"), 32 * 0.033, 0.034);
    EXPECT_FLOAT_EQ(a->getQueueVolume(), 0.5f);
    a->removeObserver(&ra);
    b->removeObserver(&rb);
}

TEST_F(MusicTest, ImmediatePlayFadesBothTracksAtOnce) {
    auto a = track("a.wav"), b = track("b.wav");
    engine->play(b, 0.0f, true);
    engine->play(a, 1.0f, true);
    EXPECT_TRUE(a->isFading());
    EXPECT_TRUE(b->isFading());
    ns::RunLoop::main().advance(0.5);
    EXPECT_NEAR(a->getQueueVolume() + b->getQueueVolume(), 0.5, 1e-4);
    ns::RunLoop::main().advance(0.6);
    EXPECT_FALSE(b->hasData());
    EXPECT_FLOAT_EQ(a->getQueueVolume(), 0.5f);
}

TEST_F(MusicTest, PlayingTheCurrentTrackAgainOnlySetsItsVolume) {
    auto a = track("a.wav");
    engine->play(a, 0.0f, true);
    Recorder rec;
    a->addObserver(&rec);
    engine->setVolume(0.3f);
    engine->play(a, 1.0f, false);
    EXPECT_FALSE(a->isFading());
    EXPECT_FLOAT_EQ(a->getQueueVolume(), 0.3f);
    ns::RunLoop::main().advance(1.5);
    EXPECT_TRUE(rec.events.empty());
    a->removeObserver(&rec);
}

// A fade towards or from volume 0 has a rate of zero: its direction still
// decides how it ends. Muted music that fades in keeps playing, so raising
// the volume later makes it heard; a fade-out from 0 still pauses.
TEST_F(MusicTest, FadesAtVolumeZeroEndTheWayTheyWereHeaded) {
    auto a = track("a.wav");
    Recorder rec;
    a->addObserver(&rec);
    engine->setVolume(0.0f);
    engine->play(a, 1.0f, true);
    ns::RunLoop::main().advance(0.1);
    EXPECT_FALSE(a->isFading());
    EXPECT_TRUE(a->hasData());
    EXPECT_EQ(rec.count("in"), 1);
    EXPECT_EQ(rec.count("out"), 0);
    engine->setVolume(0.5f);
    EXPECT_FLOAT_EQ(a->getQueueVolume(), 0.5f);

    a->setVolume(0.0f);
    a->fadeOut(1.0f);
    ns::RunLoop::main().advance(0.1);
    EXPECT_FALSE(a->isFading());
    EXPECT_FALSE(a->hasData());
    EXPECT_EQ(rec.count("out"), 1);
    a->removeObserver(&rec);
}

// The new track starts even when the old one cannot report a fade-out.
TEST_F(MusicTest, NonImmediatePlayStartsTheNewTrackWhenThereIsNothingToWaitFor) {
    auto a = track("a.wav"), b = track("b.wav"), c = track("c.wav");
    engine->play(b, 0.0f, true);
    engine->play(a, 0.0f, false);   // no fade time: b is gone at once
    EXPECT_TRUE(a->hasData());
    EXPECT_FALSE(b->hasData());
    EXPECT_FALSE(engine->getPrevious());

    a->stop();                       // the current track is not playing
    engine->play(c, 1.0f, false);
    EXPECT_TRUE(c->hasData());
    EXPECT_FALSE(engine->getPrevious());
    ns::RunLoop::main().advance(1.1);
    EXPECT_FLOAT_EQ(c->getQueueVolume(), 0.5f);
}

TEST_F(MusicTest, ATrackPlayedWhileTheEngineIsPausedWaitsForResume) {
    auto a = track("a.wav");
    engine->pause(0.0f);
    engine->play(a, 1.0f, true);
    EXPECT_EQ(engine->getCurrent(), a);
    EXPECT_FALSE(a->hasData());
    engine->resume(1.0f);
    EXPECT_TRUE(a->isFading());
    ns::RunLoop::main().advance(1.1);
    EXPECT_FLOAT_EQ(a->getQueueVolume(), 0.5f);

    engine->disable();   // pauses at once
    EXPECT_FALSE(a->hasData());
    engine->play(track("b.wav"), 0.0f, true);   // ignored while disabled
    EXPECT_EQ(engine->getCurrent(), a);
    engine->enable();    // resumes at once
    EXPECT_TRUE(a->hasData());
    EXPECT_FLOAT_EQ(a->getQueueVolume(), 0.5f);
}

TEST_F(MusicTest, StopAllDuringACrossfadeRestartsNothing) {
    auto a = track("a.wav"), b = track("b.wav");
    engine->play(b, 0.0f, true);
    engine->play(a, 1.0f, false);
    ns::RunLoop::main().advance(0.3);
    engine->stopAll();
    EXPECT_FALSE(a->hasData());
    EXPECT_FALSE(b->hasData());
    pass(2.0);
    EXPECT_FALSE(a->hasData());
    EXPECT_FALSE(b->hasData());
    EXPECT_LT(level(), 1e-6);
}

TEST_F(MusicTest, MusicLoopsAcrossTheEndOfTheFile) {
    // Shorter than one 0.5 s buffer: every buffer holds the whole file.
    auto shortTrack = track("short.wav", 0.3);
    engine->play(shortTrack, 0.0f, true);
    EXPECT_EQ(shortTrack->getPacketCount(), int64_t(0.3 * kRate));
    pass(3.0);
    EXPECT_EQ(shortTrack->getPlayedPacket(), 0);
    EXPECT_EQ(shortTrack->getReadPacket(), shortTrack->getPacketCount());
    EXPECT_GT(level(), 0.05);   // still playing after ten times its length
    shortTrack->stop();

    // 0.8 s: buffers of 22050 and 13230 packets, then the file again.
    auto a = track("a.wav", 0.8);
    engine->play(a, 0.0f, true);
    int wraps = 0;
    int64_t last = 0;
    for (int i = 0; i < 60; ++i) {
        pass(0.1);
        wraps += a->getPlayedPacket() < last;
        last = a->getPlayedPacket();
        EXPECT_LE(a->getReadPacket(), a->getPacketCount());
    }
    EXPECT_GE(wraps, 5);   // about once per 0.8 s
    EXPECT_GT(level(), 0.05);
}

TEST_F(MusicTest, StopResumesAtTheFirstUnheardPacketAndPauseWhereItPaused) {
    auto a = track("long.wav", 6.0);
    Recorder rec;
    a->addObserver(&rec);
    engine->play(a, 0.0f, true);
    pass(1.2);   // two 0.5 s buffers have come back
    EXPECT_EQ(a->getPlayedPacket(), 2 * 22050);
    a->stop();
    EXPECT_EQ(a->getReadPacket(), 2 * 22050);
    ns::RunLoop::main().advance(0.01);
    EXPECT_EQ(rec.count("stopped"), 1);   // the queue's is-running change
    a->play();
    EXPECT_EQ(a->getReadPacket(), 7 * 22050);

    pass(0.6);
    int64_t played = a->getPlayedPacket(), read = a->getReadPacket();
    a->pause();
    EXPECT_EQ(rec.count("paused"), 1);
    pass(1.0);
    EXPECT_LT(level(), 1e-6);
    a->play();
    EXPECT_EQ(a->getPlayedPacket(), played);
    EXPECT_EQ(a->getReadPacket(), read);
    EXPECT_GT(level(), 0.05);
    a->removeObserver(&rec);
}

// A buffer that comes back while the track is paused is queued again when it
// plays, so repeated pauses never starve the music.
TEST_F(MusicTest, RepeatedPausesNeverStarveTheQueue) {
    auto a = track("long.wav", 20.0);
    engine->play(a, 0.0f, true);
    for (int i = 0; i < 6; ++i) {
        for (int k = 0; k < 60; ++k) loopback.device->render(kRate / 100);   // a buffer plays out...
        a->pause();
        ns::RunLoop::main().advance(0.1);   // ...and comes back while paused
        a->play();
    }
    EXPECT_EQ(a->getAudioQueue()->idleBufferCount(), 0u);
    EXPECT_EQ(a->getAudioQueue()->platformQueue().queuedBufferCount(), 5u);
    pass(3.0);
    EXPECT_GT(level(), 0.05);
}

TEST_F(MusicTest, ABufferHeardBeforeAPauseCountsAsPlayed) {
    auto a = track("long.wav", 6.0);
    engine->play(a, 0.0f, true);
    for (int k = 0; k < 60; ++k) loopback.device->render(kRate / 100);   // the first buffer plays out
    a->pause();
    ns::RunLoop::main().advance(0.1);   // and comes back while paused
    EXPECT_EQ(a->getPlayedPacket(), 22050);
    a->stop();
    EXPECT_EQ(a->getReadPacket(), 22050);   // the next play() does not repeat it
}

TEST_F(MusicTest, AMissingOrUnreadableFileIsLoggedAndLeavesTheEngineQuiet) {
    std::ofstream(dir / "junk.caf") << "not music";
    ns::LogCapture log;
    for (auto name : {"missing.caf", "junk.caf"}) {
        auto bad = engine->getTrack((dir / name).string());
        EXPECT_NO_THROW(engine->play(bad, 1.0f, true));
        EXPECT_FALSE(engine->getCurrent());
        EXPECT_FALSE(bad->hasData());
        EXPECT_NO_THROW(engine->play(bad, 1.0f, true));   // same failure: not logged again
    }
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_TRUE(log.contains("Cannot play music"));
    EXPECT_TRUE(log.contains("Cannot open music file"));
    // The track itself reports the failure to direct callers.
    auto direct = std::make_shared<MusicTrack>((dir / "missing.caf").string());
    EXPECT_THROW(direct->play(), std::runtime_error);

    auto good = track("a.wav");
    engine->play(good, 0.0f, true);
    EXPECT_TRUE(good->hasData());
}

// A machine without sound: the device is looked for once a run (each look
// makes the sound libraries write lines of their own), and each track's
// failure is logged once, however often the game pauses and resumes.
TEST_F(MusicTest, WithoutAnOutputDeviceMusicIsLoggedOnceAndStaysQuiet) {
    int asked = 0;
    platform::audio::setDeviceProvider([&asked] {
        ++asked;
        return std::shared_ptr<platform::audio::OutputDevice>();
    });
    auto a = track("a.wav"), menu = track("menu.wav");
    ns::LogCapture log;
    for (int i = 0; i < 3; ++i) EXPECT_NO_THROW(engine->play(a, 1.0f, true));
    EXPECT_NO_THROW(engine->resume(1.0f));
    EXPECT_FALSE(a->hasData());
    EXPECT_FALSE(engine->getCurrent());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains("Cannot open audio output"));
    // Pause toggles (a peer's, or the window's focus), and the menu's music
    // between games.
    for (int i = 0; i < 100; ++i) {
        a->pause();
        engine->pause(0.0f);
        engine->resume(1.0f);
        engine->play(a, 1.0f, true);
        if (i % 10 == 0) engine->play(menu, 1.0f, true);
    }
    EXPECT_FALSE(a->hasData());
    EXPECT_EQ(asked, 1) << "the device is looked for once";
    EXPECT_EQ(log.lines().size(), 2u) << "one line for each track";
    // A device given anew is taken.
    platform::audio::setDeviceProvider(loopback.provider());
    engine->play(a, 0.0f, true);
    EXPECT_TRUE(a->hasData());
}

// The program's start: music asked for while output is held back counts as
// playing but opens nothing; released, it opens and fades in over the whole
// fade time from then, and is heard.
TEST_F(MusicTest, MusicPlayedWhileOutputIsHeldBackStartsWithItsWholeFadeWhenReleased) {
    auto a = track("a.wav");
    Recorder rec;
    a->addObserver(&rec);
    platform::audio::holdBackOutput();
    engine->play(a, 1.0f, true);
    EXPECT_EQ(engine->getCurrent(), a);
    EXPECT_TRUE(a->hasData());
    EXPECT_TRUE(a->isWaitingForOutput());
    EXPECT_FALSE(a->isOpen()) << "no queue, no context";
    pass(0.5);  // the start's first frame takes its time
    EXPECT_FALSE(a->isOpen());
    EXPECT_LT(level(), 1e-6);

    double const released = now();
    platform::audio::releaseOutput();
    EXPECT_TRUE(a->isOpen());
    EXPECT_FALSE(a->isWaitingForOutput());
    EXPECT_TRUE(a->isFading());
    EXPECT_FLOAT_EQ(a->getQueueVolume(), 0.0f);
    pass(1.2);
    ASSERT_EQ(rec.count("in"), 1);
    EXPECT_NEAR(rec.timeOf("in") - released, 32 * 0.033, 0.011) << "the fade-in runs whole";
    EXPECT_FLOAT_EQ(a->getQueueVolume(), 0.5f);
    EXPECT_GT(level(), 0.05);
    a->removeObserver(&rec);
}

// What comes to waiting music before the release is what would come to
// playing music: a pause, a stop or the engine switched off leave nothing to
// start; a crossfade fades the waiting track out at once (nothing was heard)
// and the new track starts at the release; the application going inactive
// and back plays the menu's track again.
TEST_F(MusicTest, WaitingMusicFollowsWhatHappensBeforeTheRelease) {
    struct Case {
        char const* name;
        std::function<void(MusicEngine&, std::shared_ptr<MusicTrack> const& a, std::shared_ptr<MusicTrack> const& b)>
            meanwhile;
        bool aPlays, bPlays;
    };
    Case const cases[] = {
        {"nothing", [](auto&, auto&, auto&) {}, true, false},
        {"track paused", [](auto&, auto& a, auto&) { a->pause(); }, false, false},
        {"engine paused", [](auto& e, auto&, auto&) { e.pause(1.0f); }, false, false},
        {"engine disabled", [](auto& e, auto&, auto&) { e.disable(); }, false, false},
        {"all stopped", [](auto& e, auto&, auto&) { e.stopAll(); }, false, false},
        {"crossfade", [](auto& e, auto&, auto& b) { e.play(b, 1.0f, false); }, false, true},
        {"inactive and back",
         [](auto& e, auto& a, auto&) {
             e.stopAll();
             e.play(a, 0.0f, true);
         },
         true, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        engine = std::make_unique<MusicEngine>();
        auto a = track(std::string(c.name) + "-a.wav"), b = track(std::string(c.name) + "-b.wav");
        Recorder rec;
        a->addObserver(&rec);
        platform::audio::holdBackOutput();
        engine->play(a, 1.0f, true);
        c.meanwhile(*engine, a, b);
        platform::audio::releaseOutput();
        pass(1.2);
        EXPECT_EQ(a->hasData(), c.aPlays);
        EXPECT_EQ(a->isOpen(), c.aPlays) << "nothing opened for music that does not play";
        EXPECT_EQ(b->hasData(), c.bPlays);
        if (std::string(c.name) == "crossfade") {
            EXPECT_EQ(rec.count("out"), 1);
            EXPECT_EQ(engine->getCurrent(), b);
            EXPECT_FALSE(engine->getPrevious());
        }
        a->removeObserver(&rec);
        engine.reset();
        tracks.clear();
    }
}

// A start that waited and then fails (a missing file, no output device) is
// logged once, as a failing play is, and leaves the engine without a current
// track; a track played outside an engine logs its own failure.
TEST_F(MusicTest, AWaitingStartThatFailsIsLoggedOnceAndLeavesTheEngineQuiet) {
    auto missing = engine->getTrack((dir / "missing.caf").string());
    auto a = track("a.wav");
    ns::LogCapture log;
    for (int i = 0; i < 2; ++i) {
        platform::audio::holdBackOutput();
        engine->play(missing, 1.0f, true);
        EXPECT_NO_THROW(platform::audio::releaseOutput());
        EXPECT_FALSE(engine->getCurrent());
        EXPECT_FALSE(missing->hasData());
    }
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains("Cannot play music"));
    EXPECT_TRUE(log.contains("Cannot open music file"));

    platform::audio::setDeviceProvider([] { return std::shared_ptr<platform::audio::OutputDevice>(); });
    platform::audio::holdBackOutput();
    engine->play(a, 1.0f, true);
    auto loose = std::make_shared<MusicTrack>((dir / "a.wav").string());
    loose->fadeIn(1.0f);
    EXPECT_NO_THROW(platform::audio::releaseOutput());
    EXPECT_FALSE(engine->getCurrent());
    EXPECT_FALSE(a->hasData());
    EXPECT_FALSE(loose->hasData());
    EXPECT_EQ(log.lines().size(), 3u);
    EXPECT_TRUE(log.contains("Cannot open audio output"));
}

// Calls that come back into the engine while it holds its lock.
struct Replayer : MusicTrackObserver {
    MusicEngine* engine = nullptr;
    std::shared_ptr<MusicTrack> next;
    void musicTrackFadedIn(MusicTrack&) override {
        if (auto n = std::exchange(next, nullptr)) engine->play(n, 0.0f, false);
    }
};

TEST_F(MusicTest, ReentrantCallsTakeTheRecursiveLock) {
    auto a = track("a.wav"), b = track("b.wav"), c = track("c.wav");
    engine->play(b, 0.0f, true);
    engine->play(a, 0.0f, false);   // b's fade-out reports synchronously into the engine
    EXPECT_TRUE(a->hasData());

    Replayer replayer;
    replayer.engine = engine.get();
    replayer.next = c;
    b->addObserver(&replayer);
    engine->play(b, 0.0f, false);   // b fades in at once; its observer plays c from inside
    b->removeObserver(&replayer);
    EXPECT_EQ(engine->getCurrent(), c);
    EXPECT_TRUE(c->hasData());
    EXPECT_FALSE(b->hasData());
}

TEST_F(MusicTest, MusicReachesTheMixAtItsOwnGainWhateverTheEffectsVolume) {
    SoundEngine effects(loopback.provider());
    ASSERT_TRUE(effects.isEnabled());
    auto a = track("a.wav", 4.0, 1);
    EXPECT_LT(level(), 1e-6);
    engine->play(a, 0.0f, true);   // engine volume 0.5
    double half = level();
    EXPECT_GT(half, 0.05);
    engine->setVolume(0.25f);
    EXPECT_NEAR(level() / half, 0.5, 0.02);
    engine->setVolume(0.5f);
    effects.setVolume(0.0f);        // "sound off" does not mute the music
    EXPECT_NEAR(level() / half, 1.0, 0.02);
    effects.setVolume(1.0f);
    EXPECT_NEAR(level() / half, 1.0, 0.02);
}

}  // namespace
