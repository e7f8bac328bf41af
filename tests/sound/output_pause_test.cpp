// Sound off is silent for the processor too: the effects engine and the
// music engine on the default output device (OpenAL Soft's null output,
// which mixes in real time on a thread of its own), with the main run loop
// on the real clock. The device's mixer runs only while something plays.
#include <gtest/gtest.h>

#include "../platform/audio/AudioTestFiles.h"
#include "../platform/audio/DeviceActivity.h"
#include "platform/audio/OutputDevice.h"
#include "platform/foundation/RunLoop.h"
#include "sound/MusicEngine.h"
#include "sound/SoundBuffer.h"
#include "sound/SoundEngine.h"
#include "sound/SoundSource.h"
#include "support/ScratchDir.h"

using namespace Zentor;
using audiotest::anyAlive;
using audiotest::threadIds;
using audiotest::threadsBesides;

namespace {

// Both engines on the one default device, the menu's music and an effect.
class SoundOff : public ::testing::Test {
protected:
    void SetUp() override {
        platform::audio::setDeviceProvider({});
        dir = testsupport::freshDir("sound", testsupport::currentTestName());
        ASSERT_TRUE(audiotest::writeTone(dir / "menu.wav", audiotest::WAV16, 2, 44100, 3.0));
        ASSERT_TRUE(audiotest::writeTone(dir / "beep.wav", audiotest::WAV16, 1, 44100, 0.2));
        ASSERT_TRUE(audiotest::writeTone(dir / "roar.wav", audiotest::WAV16, 1, 44100, 2.0));
        effects = std::make_unique<SoundEngine>();
        if (!effects->isEnabled()) GTEST_SKIP() << "no default output device";
        music = std::make_unique<MusicEngine>();
        device = platform::audio::acquireDevice();
        ASSERT_TRUE(device);
        ASSERT_TRUE(device->canPause());
    }
    void TearDown() override {
        music.reset();
        effects.reset();
        ns::RunLoop::main().discardAll();
    }

    // Runs the main loop until `done` holds (a minute at most).
    bool waitFor(std::function<bool()> const& done) {
        return audiotest::waitUntil(done, [] { ns::RunLoop::main().runOnce(0.01); });
    }
    std::string path(char const* name) const { return (dir / name).string(); }
    ALint sampleOffset(SoundSource const& source) const {
        platform::audio::ContextScope scope(effects->getContext());
        ALint offset = 0;
        alGetSourcei(source.name(), AL_SAMPLE_OFFSET, &offset);
        return offset;
    }

    std::filesystem::path dir;
    std::unique_ptr<SoundEngine> effects;
    std::unique_ptr<MusicEngine> music;
    std::shared_ptr<platform::audio::OutputDevice> device;
};

// The menu with its music, the speaker turned off, an effect, the music back
// on and fading out: the device pauses whenever nothing plays (the mixer's
// thread ends, the music queue's servicing stops), resumes before each sound
// starts, and never pauses while one plays or a fade runs.
TEST_F(SoundOff, TheDevicePausesWhileNothingPlaysAndResumesForEachSound) {
    EXPECT_TRUE(device->isPaused()) << "nothing has played yet";

    auto menu = music->getTrack(path("menu.wav"));
    music->play(menu, 1.0f, true);
    EXPECT_FALSE(device->isPaused()) << "resumed before the music starts";
    EXPECT_TRUE(menu->isFading());
    ASSERT_TRUE(waitFor([&] { return !menu->isFading() && menu->getPlayedPacket() > 0; })) << "the music was heard";

    // The menu's speaker: effects silent, music off.
    effects->setVolume(0.0f);
    music->disable();
    ASSERT_TRUE(waitFor([&] { return device->isPaused(); }));
    platform::audio::OutputQueue& queue = menu->getAudioQueue()->platformQueue();
    EXPECT_TRUE(waitFor([&] { return !queue.isServiced(); })) << "a paused queue's timer stops";
    int64_t const heard = menu->getPlayedPacket();

    // An effect (the speaker back on for it): the device runs before it
    // plays, the mixer's thread with it, until the effect has ended.
    std::set<pid_t> const idle = threadIds();
    effects->setVolume(1.0f);
    effects->play(effects->getBuffer(path("beep.wav")), 1.0f);
    EXPECT_FALSE(device->isPaused());
    std::set<pid_t> const mixer = threadsBesides(idle);
    if (audiotest::nullOutput()) EXPECT_FALSE(mixer.empty());
    ASSERT_EQ(effects->poolSize(), 1u);
    auto beep = effects->pooledSources().front();
    EXPECT_TRUE(waitFor([&] {
        ALint const state = beep->getState();
        if (state == AL_PLAYING) EXPECT_FALSE(device->isPaused()) << "paused while the effect played";
        return state == AL_STOPPED;
    }));
    EXPECT_TRUE(waitFor([&] { return device->isPaused(); }));
    EXPECT_FALSE(effects->holdsDevice());
    if (audiotest::nullOutput()) EXPECT_FALSE(anyAlive(mixer)) << "the mixer's thread ended";

    // Music back on: it plays on from where it was.
    music->enable();
    EXPECT_FALSE(device->isPaused());
    EXPECT_TRUE(queue.isServiced());
    EXPECT_TRUE(waitFor([&] { return menu->getPlayedPacket() > heard; }));

    // A fade-out runs with the device up, and the device pauses after it.
    music->pause(0.5f);
    EXPECT_TRUE(waitFor([&] {
        bool const fading = menu->isFading();
        if (fading) EXPECT_FALSE(device->isPaused()) << "paused during the fade";
        return !fading;
    }));
    EXPECT_TRUE(waitFor([&] { return device->isPaused(); }));
    EXPECT_EQ(device->holdCount(), 0);
}

// A game paused in the middle of an engine's roar: the device pauses with
// the sound, and on resume the sound goes on from where it stopped, to its
// end. A game that ends stops its sounds and the device pauses at once.
TEST_F(SoundOff, APausedGamesSoundsWaitWithTheDeviceAndGoOnWhenItResumes) {
    auto roar = effects->getBuffer(path("roar.wav"));
    effects->play(roar, 1.0f);
    auto source = effects->pooledSources().front();
    ASSERT_TRUE(waitFor([&] { return sampleOffset(*source) > 0; }));

    effects->pauseAll();
    EXPECT_EQ(source->getState(), AL_PAUSED);
    ALint const pausedAt = sampleOffset(*source);
    EXPECT_TRUE(waitFor([&] { return device->isPaused(); }));
    EXPECT_EQ(sampleOffset(*source), pausedAt);

    effects->resumeAll();
    EXPECT_FALSE(device->isPaused());
    EXPECT_TRUE(waitFor([&] { return sampleOffset(*source) > pausedAt; })) << "goes on from where it was";

    effects->stopAll();
    EXPECT_FALSE(effects->holdsDevice()) << "nothing plays: let go at once";
    EXPECT_TRUE(waitFor([&] { return device->isPaused(); }));

    // Played to its end after a resume: heard whole, then the device pauses.
    effects->play(effects->getBuffer(path("beep.wav")), 1.0f);
    effects->pauseAll();
    effects->resumeAll();
    EXPECT_TRUE(waitFor([&] { return source->getState() == AL_STOPPED; }));
    EXPECT_TRUE(waitFor([&] { return device->isPaused(); }));
}

// Both switches off from the start (sound at volume 0, music disabled): the
// menu plays nothing and the device never runs.
TEST_F(SoundOff, WithBothSwitchesOffFromTheStartTheDeviceNeverRuns) {
    effects->setVolume(0.0f);
    music->disable();
    music->play(music->getTrack(path("menu.wav")), 1.0f, true);  // what the menu would ask: refused
    effects->getBuffer(path("beep.wav"));                        // the start's preload
    EXPECT_FALSE(music->getCurrent());
    EXPECT_TRUE(device->isPaused());
    EXPECT_EQ(device->holdCount(), 0);
}

}  // namespace
