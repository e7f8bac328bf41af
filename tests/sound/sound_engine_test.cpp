/*
 * Checks the sound-effects engine against an OpenAL Soft loopback device, which mixes only when
 * the test asks it to render, so every played sound stays in a known state until the test advances
 * the mix. Each fixture test gets a fresh scratch folder, a loopback device and an engine built on
 * that device's provider, and writes generated WAV tones of the length it needs. The tests cover
 * decoding and caching buffers by path, the fixed-size source pool, gains measured in the mixed
 * output, pause/stop/resume, when the engine holds its device, held-back output at start-up, the
 * listener, interruption, and the disabled engine.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "../platform/audio/AudioTestFiles.h"
#include "SoundTestSupport.h"
#include "platform/foundation/Log.h"
#include "sound/SoundBuffer.h"
#include "sound/SoundEngine.h"
#include "sound/SoundSource.h"
#include "support/ScratchDir.h"

using namespace Zentor;
using soundtest::Loopback;

namespace {

// An engine on its own loopback device, with a folder of generated tones.
class SoundEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A loopback that could not be opened tests false; the test is skipped, not failed.
        if (!loopback) GTEST_SKIP() << "OpenAL Soft loopback device unavailable";
        dir = testsupport::freshDir("sound", testsupport::currentTestName());
        // The engine's device comes from the loopback's provider rather than the default output.
        engine = std::make_unique<SoundEngine>(loopback.provider());
        ASSERT_TRUE(engine->isEnabled());
    }
    void TearDown() override { engine.reset(); }

    // Writes a 16-bit WAV tone into the scratch folder and returns its path; a failed write is
    // recorded as a test failure but the path is still returned.
    std::string tone(std::string const& name, double seconds = 1.0, int channels = 1, int rate = soundtest::kRate) {
        auto path = dir / name;
        EXPECT_TRUE(audiotest::writeTone(path, audiotest::WAV16, channels, rate, seconds));
        return path.string();
    }

    // Members are destroyed in reverse order, so the engine, reset in TearDown anyway, never
    // outlives its loopback.
    Loopback loopback;
    std::filesystem::path dir;
    std::unique_ptr<SoundEngine> engine;
};

TEST_F(SoundEngineTest, BuffersAreDecodedOnceAndCachedByPath) {
    auto a = tone("a.wav", 0.5, 1, 22050);
    auto b = tone("b.wav", 0.25, 2);
    auto first = engine->getBuffer(a);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isLoaded());
    EXPECT_TRUE(first->isValid());
    // Half a second of mono at 22050 Hz reports exactly 0.5 s.
    EXPECT_FLOAT_EQ(first->getDuration(), 0.5f);
    // The same path yields the same shared object, not a second decode.
    EXPECT_EQ(engine->getBuffer(a), first);
    auto second = engine->getBuffer(b);
    EXPECT_NE(second, first);
    EXPECT_EQ(engine->cachedBufferCount(), 2u);

    ALint channels = 0, bits = 0, frequency = 0;
    // Buffer queries need the engine's context current; clearing it afterwards keeps it from
    // leaking into later tests.
    alcMakeContextCurrent(engine->getContext());
    alGetBufferi(first->name(), AL_CHANNELS, &channels);
    alGetBufferi(first->name(), AL_BITS, &bits);
    alGetBufferi(first->name(), AL_FREQUENCY, &frequency);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(frequency, 22050);
    alGetBufferi(second->name(), AL_CHANNELS, &channels);
    EXPECT_EQ(channels, 2);
    alcMakeContextCurrent(nullptr);
}

// Every format the game ships (MP3, CAF) and WAV decode into a 16-bit buffer
// whose duration matches the frames actually handed to OpenAL.
TEST_F(SoundEngineTest, EachFormatDecodesIntoASixteenBitBuffer) {
    // channels is what gets written; alChannels is what the OpenAL buffer must end up with, so the
    // six-channel file expects two.
    struct Case {
        char const* file;
        int format;
        int channels;
        ALint alChannels;
    } const cases[] = {
        {"mono.wav", audiotest::WAV16, 1, 1},
        {"stereo.caf", audiotest::CAF16, 2, 2},
        {"six.wav", audiotest::WAV16, 6, 2},  // mixed down, not garbled as stereo
        // Last: writing MP3 needs a libsndfile built with lame.
        {"mono.mp3", audiotest::MP3, 1, 1},
        {"stereo.mp3", audiotest::MP3, 2, 2},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.file);
        // GTEST_SKIP ends the whole test, so any case after an unwritable one is never checked;
        // the MP3 cases sit last for this reason.
        if (!audiotest::canWrite(c.format, c.channels)) GTEST_SKIP() << "libsndfile cannot write " << c.file;
        ASSERT_TRUE(audiotest::writeTone(dir / c.file, c.format, c.channels, soundtest::kRate, 0.3));
        auto buffer = engine->getBuffer((dir / c.file).string());
        ASSERT_TRUE(buffer->isLoaded());
        alcMakeContextCurrent(engine->getContext());
        ALint channels = 0, bits = 0, size = 0;
        alGetBufferi(buffer->name(), AL_CHANNELS, &channels);
        alGetBufferi(buffer->name(), AL_BITS, &bits);
        alGetBufferi(buffer->name(), AL_SIZE, &size);
        alcMakeContextCurrent(nullptr);
        EXPECT_EQ(channels, c.alChannels);
        EXPECT_EQ(bits, 16);
        // Duration must equal whole frames over the rate: 16-bit samples are 2 bytes, so at 44100
        // Hz, 0.3 s of stereo is 13230 frames or 52920 bytes; integer division drops a partial
        // frame.
        EXPECT_FLOAT_EQ(buffer->getDuration(), float(double(size / (2 * channels)) / soundtest::kRate));
        // The range accepts some frames beyond the 0.3 s written, but not a misread length.
        EXPECT_GE(buffer->getDuration(), 0.299f);
        EXPECT_LT(buffer->getDuration(), 0.4f);
    }
}

TEST_F(SoundEngineTest, AFileThatCannotBeDecodedIsLoggedOnceAndCachedUnloaded) {
    // Plain text under an .mp3 name, which cannot decode.
    std::ofstream(dir / "junk.mp3") << "not an mp3";
    ns::LogCapture log;
    auto junk = engine->getBuffer((dir / "junk.mp3").string());
    ASSERT_TRUE(junk);
    EXPECT_FALSE(junk->isLoaded());
    // The failed decode stays cached unloaded, so the second request neither decodes nor logs
    // again; the two expected log lines are this file and the missing one.
    EXPECT_EQ(engine->getBuffer((dir / "junk.mp3").string()), junk);   // not decoded again
    auto missing = engine->getBuffer((dir / "missing.caf").string());
    EXPECT_FALSE(missing->isLoaded());
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_TRUE(log.contains("junk.mp3"));
    // An unloaded buffer is refused before any source is taken, so the pool stays empty.
    engine->play(junk, 1.0f);   // plays nothing, takes no source
    EXPECT_EQ(engine->poolSize(), 0u);
}

TEST_F(SoundEngineTest, AnInvalidPathThrowsAndLeavesNoEntry) {
    EXPECT_THROW(
        {
            try {
                // The inner catch checks the message and rethrows so EXPECT_THROW still sees the
                // exception.
                engine->getBuffer("");
            } catch (std::invalid_argument const& e) {
                EXPECT_STREQ(e.what(), "Invalid path ");
                throw;
            }
        },
        std::invalid_argument);
    // A three-character path with an embedded NUL is also rejected; neither rejected path leaves a
    // cache entry behind.
    EXPECT_THROW(engine->getBuffer(std::string("a\0b", 3)), std::invalid_argument);
    EXPECT_EQ(engine->cachedBufferCount(), 0u);
}

TEST_F(SoundEngineTest, DisableDropsEverythingAndEnableDecodesAgain) {
    auto path = tone("a.wav", 0.2);
    auto before = engine->getBuffer(path);
    engine->play(before, 1.0f);
    auto source = engine->pooledSources().front();
    // Set before disabling to show the master volume outlives the context.
    engine->setVolume(0.3f);

    // Disabling invalidates cached buffers (name 0), detaches every source, empties the pool, and
    // makes getBuffer return null until enabled again.
    engine->disable();
    EXPECT_FALSE(engine->isEnabled());
    EXPECT_FALSE(before->isValid());
    EXPECT_EQ(before->name(), 0u);
    EXPECT_TRUE(source->isDetached());
    EXPECT_EQ(engine->poolSize(), 0u);
    EXPECT_FALSE(engine->getBuffer(path));
    source->play();   // a detached source ignores it

    engine->enable();
    auto after = engine->getBuffer(path);
    ASSERT_TRUE(after);
    // The cache was dropped on disable, so the same path decodes into a new buffer.
    EXPECT_NE(after, before);
    EXPECT_TRUE(after->isValid());
    EXPECT_FLOAT_EQ(engine->getVolume(), 0.3f);   // the master volume survives
    alcMakeContextCurrent(engine->getContext());
    ALfloat gain = 0;
    // The rebuilt context's listener gain carries the stored master volume.
    alGetListenerf(AL_GAIN, &gain);
    alcMakeContextCurrent(nullptr);
    EXPECT_FLOAT_EQ(gain, 0.3f);
}

TEST_F(SoundEngineTest, PoolGrowsToOneHundredTwentyEightThenRefusesWithAMessage) {
    auto buffer = engine->getBuffer(tone("long.wav", 2.0));
    // The loopback never renders here, so none of the 2 s sounds ends and all 128 sources stay
    // busy.
    for (int i = 0; i < 128; ++i) engine->play(buffer, 0.1f);
    EXPECT_EQ(engine->poolSize(), 128u);

    ::testing::internal::CaptureStdout();
    engine->play(buffer, 0.1f);
    // The refusal is printed to stdout with the pool's limit, and the pool does not grow.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Too many active sources (128), sound will not play.\n");
    EXPECT_EQ(engine->poolSize(), 128u);

    // Paused sources are never reused either.
    engine->pauseAll();
    ::testing::internal::CaptureStdout();
    // Paused sources still count as busy, so a play is refused again.
    engine->play(buffer, 0.1f);
    EXPECT_FALSE(::testing::internal::GetCapturedStdout().empty());

    // One stopped source is reused; nothing grows.
    engine->pooledSources().back()->stop();
    ::testing::internal::CaptureStdout();
    // The one stopped source (the last in the pool) is taken for the new sound: no message, no
    // growth.
    engine->play(buffer, 0.1f);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(engine->pooledSources().back()->getState(), AL_PLAYING);
    EXPECT_EQ(engine->poolSize(), 128u);
}

TEST_F(SoundEngineTest, AFinishedSourceIsReused) {
    auto shortBuffer = engine->getBuffer(tone("short.wav", 0.01));
    engine->play(shortBuffer, 1.0f);
    // 4096 rendered frames are far past 10 ms, which is 441 frames at 44100 Hz.
    loopback.device->render(4096);   // the 10 ms sound ends
    EXPECT_EQ(engine->pooledSources().front()->getState(), AL_STOPPED);
    engine->play(shortBuffer, 1.0f);
    EXPECT_EQ(engine->poolSize(), 1u);
}

TEST_F(SoundEngineTest, PlayedEffectReachesTheMixAtItsGainAndTheMasterVolume) {
    auto buffer = engine->getBuffer(tone("tone.wav", 2.0));
    // level() reads the loopback's mixed output; with nothing playing it is silence.
    EXPECT_EQ(loopback.level(), 0.0);
    engine->play(buffer, 1.0f);
    // The level at effect gain 1 and master volume 1 is the reference for every ratio below.
    double full = loopback.level();
    EXPECT_GT(full, 0.1);
    engine->stopAll();

    engine->play(buffer, 0.5f);
    // Effect gain scales the output linearly: 0.5 gain gives half the reference level, within
    // 0.02.
    EXPECT_NEAR(loopback.level() / full, 0.5, 0.02);
    engine->stopAll();

    engine->setVolume(0.25f);
    engine->play(buffer, 1.0f);
    // The master volume multiplies in the same way as an effect's gain.
    EXPECT_NEAR(loopback.level() / full, 0.25, 0.02);
    engine->setVolume(0.0f);   // "sound off"
    EXPECT_LT(loopback.level(), 1e-6);
    engine->setVolume(1.0f);
    // Raising the master volume takes effect on a sound already playing.
    EXPECT_NEAR(loopback.level() / full, 1.0, 0.02);

    engine->stopAll();
    engine->play(buffer, 1.5f);   // clamped to 1
    EXPECT_NEAR(loopback.level() / full, 1.0, 0.02);
    engine->stopAll();
    engine->play(buffer, -0.2f);   // clamped to 0
    EXPECT_LT(loopback.level(), 1e-6);
}

// What pauseAll / stopAll / resumeAll leave behind, as seen by the mixer.
struct MatrixCase {
    char const* name;
    // Operations apply left to right to the single pooled source.
    char const* ops;   // P pause, S stop, R resume
    ALint state;
    bool audible;
    friend std::ostream& operator<<(std::ostream& os, MatrixCase const& c) { return os << c.name; }
};

class SoundEngineMatrix : public SoundEngineTest, public ::testing::WithParamInterface<MatrixCase> {};

TEST_P(SoundEngineMatrix, PauseStopResume) {
    MatrixCase const& c = GetParam();
    auto buffer = engine->getBuffer(tone("tone.wav", 3.0));
    engine->play(buffer, 1.0f);
    // The first level reading mixes some of the tone before any operation runs.
    loopback.level();
    for (char const* op = c.ops; *op; ++op) {
        if (*op == 'P') engine->pauseAll();
        if (*op == 'S') engine->stopAll();
        if (*op == 'R') engine->resumeAll();
    }
    // One play means one pooled source, at the front.
    EXPECT_EQ(engine->pooledSources().front()->getState(), c.state);
    if (c.audible)
        EXPECT_GT(loopback.level(), 0.1);
    else
        EXPECT_LT(loopback.level(), 1e-6);
}

// Resume brings back only paused sources: after S, SR or PSR the source stays stopped and silent.
// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    SoundStates, SoundEngineMatrix,
    ::testing::Values(MatrixCase{"playing", "", AL_PLAYING, true}, MatrixCase{"paused", "P", AL_PAUSED, false},
                      MatrixCase{"paused_resumed", "PR", AL_PLAYING, true},
                      MatrixCase{"stopped", "S", AL_STOPPED, false},
                      MatrixCase{"stopped_resumed", "SR", AL_STOPPED, false},
                      // The quit button pauses, then the game stops all; the next game resumes.
                      MatrixCase{"paused_stopped", "PS", AL_STOPPED, false},
                      MatrixCase{"paused_stopped_resumed", "PSR", AL_STOPPED, false},
                      MatrixCase{"resume_while_playing", "R", AL_PLAYING, true}),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(SoundEngineTest, SourcesHeldOutsideThePoolFollowPauseAndStop) {
    auto buffer = engine->getBuffer(tone("tone.wav", 3.0));
    // A source made by createSource is held by the caller, not pooled, yet the engine still
    // reaches it for pauseAll, resumeAll and stopAll.
    auto own = engine->createSource(buffer);
    own->play();
    engine->pauseAll();
    EXPECT_EQ(own->getState(), AL_PAUSED);
    engine->resumeAll();
    EXPECT_EQ(own->getState(), AL_PLAYING);
    own.reset();   // expired weak pointers are dropped on the next createSource
    auto another = engine->createSource(buffer);
    engine->stopAll();
    // stopAll leaves a source that never played in AL_INITIAL.
    EXPECT_EQ(another->getState(), AL_INITIAL);
}

// The engine holds its device from before any of its sources plays (pooled
// or held elsewhere) until none plays; it lets go when the sounds end, are
// paused or stopped.
TEST_F(SoundEngineTest, TheDeviceIsHeldWhileAnySourcePlays) {
    auto buffer = engine->getBuffer(tone("tone.wav", 0.1));
    auto own = engine->createSource(buffer);
    // Making a source takes no hold; only playing one does.
    EXPECT_FALSE(engine->holdsDevice());
    own->play();
    EXPECT_TRUE(engine->holdsDevice());
    engine->play(buffer, 1.0f);
    // Two sources playing still make a single hold on the device.
    EXPECT_EQ(loopback.device->holdCount(), 1) << "one hold for the engine";
    EXPECT_TRUE(engine->checkPlaying());
    // kRate/5 frames is 0.2 s, twice the 0.1 s tone, so both sources finish.
    loopback.device->render(soundtest::kRate / 5);  // both end
    // Once checkPlaying finds nothing playing, the engine has already let go of the device.
    EXPECT_FALSE(engine->checkPlaying());
    EXPECT_FALSE(engine->holdsDevice());
    EXPECT_EQ(loopback.device->holdCount(), 0);

    auto longer = engine->getBuffer(tone("long.wav", 3.0));
    engine->play(longer, 1.0f);
    engine->pauseAll();
    EXPECT_FALSE(engine->holdsDevice()) << "paused sounds need no mixer";
    engine->resumeAll();
    EXPECT_TRUE(engine->holdsDevice());
    engine->stopAll();
    EXPECT_FALSE(engine->holdsDevice());
    engine->play(longer, 1.0f);
    // Disabling while a sound plays releases the hold too.
    engine->disable();
    EXPECT_EQ(loopback.device->holdCount(), 0) << "a disabled engine holds nothing";
}

// While output is held back (the program's start) an enabled engine makes
// its context only when output is released, with the volume set meanwhile;
// one that needs its context before then makes it at once, and one disabled
// meanwhile makes none.
TEST(SoundEngineHeldBack, TheContextWaitsForOutputUnlessSomethingNeedsIt) {
    // No fixture here, because output must be held back before any engine is constructed.
    Loopback loopback;
    if (!loopback) GTEST_SKIP() << "OpenAL Soft loopback device unavailable";
    auto dir = testsupport::freshDir("sound", testsupport::currentTestName());
    ASSERT_TRUE(audiotest::writeTone(dir / "tone.wav", audiotest::WAV16, 1, soundtest::kRate, 0.5));

    // While output is held back, new engines report enabled but have no context yet.
    platform::audio::holdBackOutput();
    SoundEngine waiting(loopback.provider()), needed(loopback.provider()), dropped(loopback.provider());
    for (SoundEngine* e : {&waiting, &needed, &dropped}) {
        EXPECT_TRUE(e->isEnabled());
        EXPECT_EQ(e->getContext(), nullptr);
    }
    waiting.setVolume(0.25f);
    // Volume and pause/stop/resume on a waiting engine are remembered or ignored without making a
    // context.
    waiting.pauseAll();
    waiting.stopAll();
    waiting.resumeAll();
    EXPECT_EQ(waiting.getContext(), nullptr);

    // Decoding needs a context, so getBuffer makes this engine's context at once.
    auto buffer = needed.getBuffer((dir / "tone.wav").string());
    ASSERT_NE(needed.getContext(), nullptr);
    ASSERT_TRUE(buffer && buffer->isLoaded());
    needed.play(buffer, 1.0f);
    // The early context mixes into the loopback right away.
    EXPECT_GT(loopback.level(), 0.05) << "an effect played before the release is heard";
    ALCcontext* const neededContext = needed.getContext();

    // An engine disabled during hold-back must not get a context on release.
    dropped.disable();
    EXPECT_FALSE(dropped.isEnabled());

    // Release makes the waiting engine's context and applies the volume set meanwhile.
    platform::audio::releaseOutput();
    ASSERT_NE(waiting.getContext(), nullptr);
    // ContextScope makes the context current for the listener query.
    platform::audio::ContextScope scope(waiting.getContext());
    ALfloat gain = 0;
    alGetListenerf(AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.25f);
    // Release must not remake a context that already exists.
    EXPECT_EQ(needed.getContext(), neededContext) << "made once";
    EXPECT_EQ(dropped.getContext(), nullptr);
    EXPECT_FALSE(dropped.isEnabled());
    // Enabling after release makes the context immediately.
    dropped.enable();
    EXPECT_NE(dropped.getContext(), nullptr);
}

TEST_F(SoundEngineTest, ListenerStartsAtTheOriginAndFollowsTheSetters) {
    alcMakeContextCurrent(engine->getContext());
    // Room for the six orientation floats: the forward vector, then the up vector.
    ALfloat v[6] = {};
    alGetListener3f(AL_POSITION, &v[0], &v[1], &v[2]);
    EXPECT_EQ(std::vector<float>(v, v + 3), std::vector<float>({0, 0, 0}));
    alGetListenerfv(AL_ORIENTATION, v);
    // The default faces +y with +z up.
    EXPECT_EQ(std::vector<float>(v, v + 6), std::vector<float>({0, 1, 0, 0, 0, 1}));

    engine->setListenerPosition(Vector3D(1, 2, 3));
    engine->setListenerVelocity(Vector3D(-1, 0, 0.5f));
    // Orientation reads back as forward followed by up, six floats in that order.
    engine->setListenerOrientation(Vector3D(0, 0, -1), Vector3D(0, 1, 0));
    alGetListener3f(AL_POSITION, &v[0], &v[1], &v[2]);
    EXPECT_EQ(std::vector<float>(v, v + 3), std::vector<float>({1, 2, 3}));
    alGetListener3f(AL_VELOCITY, &v[0], &v[1], &v[2]);
    EXPECT_EQ(std::vector<float>(v, v + 3), std::vector<float>({-1, 0, 0.5f}));
    alGetListenerfv(AL_ORIENTATION, v);
    EXPECT_EQ(std::vector<float>(v, v + 6), std::vector<float>({0, 0, -1, 0, 1, 0}));
    alcMakeContextCurrent(nullptr);
}

TEST_F(SoundEngineTest, InterruptionSuspendsAndUninterruptResumesTheContext) {
    auto buffer = engine->getBuffer(tone("tone.wav", 2.0));
    engine->play(buffer, 1.0f);
    // Interruption leaves the engine's context no longer current; uninterrupt makes it current
    // again and the playing tone is still heard.
    engine->interrupt();
    EXPECT_NE(alcGetCurrentContext(), engine->getContext());
    engine->uninterrupt();
    EXPECT_EQ(alcGetCurrentContext(), engine->getContext());
    EXPECT_GT(loopback.level(), 0.1);
    // Clears the current context so later tests start without one.
    alcMakeContextCurrent(nullptr);
}

// Without a device (build machines, CI, servers) the engine stays disabled.
TEST(SoundEngineDisabled, NoDeviceMeansQuietNoOpsAndOneLogLine) {
    ns::LogCapture log;
    // A provider returning an empty pointer stands for a machine with no output device.
    SoundEngine engine([] { return std::shared_ptr<platform::audio::OutputDevice>(); });
    EXPECT_FALSE(engine.isEnabled());
    EXPECT_EQ(engine.getContext(), nullptr);
    engine.enable();   // the start-up enables again: no second attempt, no second line
    engine.setVolume(0.5f);
    engine.setListenerPosition(Vector3D(1, 1, 1));
    engine.setListenerVelocity(Vector3D(1, 1, 1));
    engine.setListenerOrientation(Vector3D(1, 1, 1), Vector3D(0, 0, 1));
    EXPECT_FALSE(engine.getBuffer("/nonexistent/landing1.mp3"));
    EXPECT_FALSE(engine.getBuffer(""));   // nothing is decoded, not even a bad path
    // Every call below on a disabled engine must return quietly without touching OpenAL.
    engine.play(nullptr, 1.0f);
    engine.pauseAll();
    engine.stopAll();
    engine.resumeAll();
    engine.interrupt();
    engine.uninterrupt();
    EXPECT_FALSE(engine.createSource(nullptr));
    engine.disable();
    // The volume is still stored while disabled, for use once enabled.
    EXPECT_FLOAT_EQ(engine.getVolume(), 0.5f);
    EXPECT_EQ(engine.cachedBufferCount(), 0u);
    // Construction and the later enable together log exactly one line.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains("Sound effects are off"));
}

TEST(SoundEngineDisabled, AContextThatCannotBeCreatedLeavesTheEngineDisabled) {
    Loopback loopback;
    if (!loopback) GTEST_SKIP() << "OpenAL Soft loopback device unavailable";
    loopback.device->setContextAttributes({});   // a loopback device refuses a context without a format
    ns::LogCapture log;
    {
        SoundEngine engine(loopback.provider());
        EXPECT_FALSE(engine.isEnabled());
        EXPECT_EQ(engine.getContext(), nullptr);
        // Without a context the engine is disabled and returns no buffers.
        EXPECT_FALSE(engine.getBuffer("x.wav"));
    }
    EXPECT_EQ(log.lines().size(), 1u);
    // After the engine's scope ends, only the loopback still owns the device.
    EXPECT_EQ(loopback.device.use_count(), 1);   // the engine let go of the device
}

TEST(SoundEngineSingleton, GetInstanceReturnsOneEngine) {
    auto loopback = std::make_shared<Loopback>();
    if (!*loopback) GTEST_SKIP() << "OpenAL Soft loopback device unavailable";
    // getInstance builds its engine from the global provider, here pointed at the loopback.
    platform::audio::setDeviceProvider(loopback->provider());
    auto engine = SoundEngine::getInstance();
    // A second call returns the same engine.
    EXPECT_EQ(SoundEngine::getInstance(), engine);
    EXPECT_TRUE(engine->isEnabled());
    engine->disable();   // release OpenAL before the device goes
    // Restores the default provider so later tests do not reach this loopback.
    platform::audio::setDeviceProvider({});
}

}  // namespace
