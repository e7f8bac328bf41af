// The output device the engines share: one opened ahead on a thread of its
// own is the one the next acquisition gets; its mixer runs only while
// something holds it; the start's holding back of output.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "DeviceActivity.h"
#include "platform/audio/OutputDevice.h"

using namespace platform::audio;
using audiotest::waitUntil;

namespace {

// A context on a device with one source of a quarter of a second of tone.
struct Player {
    std::shared_ptr<OutputDevice> device;
    ALCcontext* context = nullptr;
    ALuint buffer = 0, source = 0;

    explicit Player(std::shared_ptr<OutputDevice> d) : device(std::move(d)) {
        context = device->createContext();
        if (!context) return;
        ContextScope scope(context);
        std::vector<int16_t> samples(size_t(device->sampleRate() > 0 ? device->sampleRate() : 44100) / 4, 4000);
        alGenBuffers(1, &buffer);
        alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), ALsizei(samples.size() * sizeof(int16_t)),
                     device->sampleRate() > 0 ? device->sampleRate() : 44100);
        alGenSources(1, &source);
        alSourcei(source, AL_BUFFER, ALint(buffer));
    }
    ~Player() {
        if (!context) return;
        {
            ContextScope scope(context);
            alSourceStop(source);
            alDeleteSources(1, &source);
            alDeleteBuffers(1, &buffer);
        }
        if (alcGetCurrentContext() == context) alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
    }
    void play() {
        ContextScope scope(context);
        alSourcePlay(source);
    }
    ALint offset() const {
        ContextScope scope(context);
        ALint samples = 0;
        alGetSourcei(source, AL_SAMPLE_OFFSET, &samples);
        return samples;
    }
    ALint state() const {
        ContextScope scope(context);
        ALint value = AL_STOPPED;
        alGetSourcei(source, AL_SOURCE_STATE, &value);
        return value;
    }
};

// The default device (the null output here) is opened paused. A source
// played on it then waits at its start; the first hold starts the mixer
// (its thread) before it returns and the sound plays from its start to its
// end; when the last holder lets go the mixer's thread ends.
TEST(AudioOutputDevice, TheDefaultDeviceMixesOnlyWhileSomethingHoldsIt) {
    std::string error;
    auto device = OutputDevice::openDefault(&error);
    ASSERT_TRUE(device) << error;
    ASSERT_TRUE(device->canPause()) << "OpenAL Soft offers ALC_SOFT_pause_device";
    EXPECT_TRUE(device->isPaused());
    Player player(device);
    ASSERT_TRUE(player.context);
    EXPECT_TRUE(device->isPaused()) << "a context does not start a paused device";

    std::set<pid_t> const idle = audiotest::threadIds();
    player.play();
    EXPECT_EQ(player.state(), AL_PLAYING);
    // Paused, the device mixes nothing however long one waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(player.offset(), 0);
    if (audiotest::nullOutput()) EXPECT_TRUE(audiotest::threadsBesides(idle).empty());

    device->hold();
    EXPECT_FALSE(device->isPaused());
    std::set<pid_t> const mixer = audiotest::threadsBesides(idle);
    if (audiotest::nullOutput()) EXPECT_FALSE(mixer.empty()) << "the mixer's thread";
    EXPECT_TRUE(waitUntil([&] { return player.state() == AL_STOPPED; })) << "the sound played to its end";

    device->release();
    EXPECT_TRUE(waitUntil([&] { return device->isPaused(); }));
    if (audiotest::nullOutput()) EXPECT_FALSE(audiotest::anyAlive(mixer)) << "the mixer's thread ended";
    EXPECT_EQ(device->holdCount(), 0);
    device->release();  // one too many: nothing happens
    EXPECT_EQ(device->holdCount(), 0);
}

// Holds add up: the device pauses when the last one goes. A hold that comes
// while the pause is on its way leaves the device running: a sound played
// after it is heard.
TEST(AudioOutputDevice, TheDevicePausesWhenTheLastHolderLetsGoAndNoLater) {
    std::string error;
    auto device = OutputDevice::openDefault(&error);
    ASSERT_TRUE(device) << error;
    Player player(device);
    ASSERT_TRUE(player.context);

    PlaybackHold effects, music;
    effects.take(device);
    music.take(device);
    music.take(device);  // taken already: counts once
    EXPECT_EQ(device->holdCount(), 2);
    effects.drop();
    player.play();
    EXPECT_TRUE(waitUntil([&] { return player.state() == AL_STOPPED; })) << "paused while music held it";
    EXPECT_FALSE(device->isPaused());
    music.drop();
    EXPECT_TRUE(waitUntil([&] { return device->isPaused(); }));

    for (int i = 0; i < 50; ++i) {
        device->hold();
        device->release();
    }
    device->hold();
    player.play();
    EXPECT_TRUE(waitUntil([&] { return player.state() == AL_STOPPED; })) << "a pause came after the last hold";
    EXPECT_FALSE(device->isPaused());
    {
        PlaybackHold last;
        last.take(device);
        device->release();
        EXPECT_EQ(device->holdCount(), 1);
    }  // a hold lets go when it goes
    EXPECT_TRUE(waitUntil([&] { return device->isPaused(); }));
}

// A loopback device mixes only when asked to render: holds are counted, and
// it is never paused.
TEST(AudioOutputDevice, ALoopbackDeviceIsNeverPaused) {
    auto device = OutputDevice::openLoopback(44100);
    if (!device) GTEST_SKIP() << "OpenAL Soft loopback device unavailable";
    EXPECT_FALSE(device->canPause());
    Player player(device);
    ASSERT_TRUE(player.context);
    device->hold();
    device->release();
    EXPECT_FALSE(device->isPaused());
    player.play();
    device->render(4410);
    EXPECT_GE(player.offset(), 4410);
}

// Held back, output makes the waiting starts run when it is released, in
// the order they were asked for; a start whose owner has gone is dropped.
// Not held back, a start runs at once.
TEST(AudioOutputStart, WhatWaitsForOutputRunsInOrderOnceItIsReleased) {
    std::vector<std::string> ran;
    whenOutputReleased([&] { ran.push_back("at once"); });
    EXPECT_EQ(ran, std::vector<std::string>{"at once"});
    ran.clear();

    holdBackOutput();
    EXPECT_TRUE(outputHeldBack());
    auto owner = std::make_shared<int>(0);
    auto gone = std::make_shared<int>(0);
    whenOutputReleased(owner, [&] { ran.push_back("effects"); });
    whenOutputReleased(gone, [&] { ran.push_back("gone"); });
    whenOutputReleased([&] {
        ran.push_back("music");
        // Released by now: what this asks for runs at once.
        whenOutputReleased([&] { ran.push_back("inner"); });
    });
    gone.reset();
    EXPECT_TRUE(ran.empty());
    releaseOutput();
    EXPECT_FALSE(outputHeldBack());
    EXPECT_EQ(ran, (std::vector<std::string>{"effects", "music", "inner"}));
    releaseOutput();  // nothing waits: nothing runs again
    EXPECT_EQ(ran.size(), 3u);
}

// The default device is OpenAL Soft's null output here (the tests' main
// chooses it).
TEST(AudioOutputDevice, ADeviceOpenedAheadIsTheOneAcquired) {
    openDefaultDeviceAhead();
    std::string error;
    auto device = acquireDevice(&error);
    ASSERT_TRUE(device) << error;
    EXPECT_FALSE(device->isLoopback());
    EXPECT_EQ(acquireDevice(), device) << "shared while held";
    openDefaultDeviceAhead();  // open already: nothing more is opened
    EXPECT_EQ(acquireDevice(), device);

    // With a provider set nothing is opened ahead; the provider's device is
    // acquired, and the default one once the provider is gone.
    device.reset();
    auto loopback = OutputDevice::openLoopback();
    ASSERT_TRUE(loopback);
    setDeviceProvider([loopback] { return loopback; });
    openDefaultDeviceAhead();
    EXPECT_EQ(acquireDevice(), loopback);
    setDeviceProvider({});
    auto reopened = acquireDevice(&error);
    ASSERT_TRUE(reopened) << error;
    EXPECT_NE(reopened, loopback);
}

}  // namespace
