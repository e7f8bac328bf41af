// The program's start as the player hears it, through the real delegate
// launched headless on the build's bundle (the shell tests' support): the
// first frame is drawn before any audio context exists; after it the
// effects' context is made, the preloaded sounds are decoded and the menu
// music fades in over its whole second.
#include "ShellTestSupport.h"

#include "platform/audio/OutputDevice.h"
#include "sound/MusicEngine.h"
#include "sound/SoundBuffer.h"
#include "sound/SoundEngine.h"

#include <optional>

using namespace shelltest;

namespace {

class StartupAudio : public ShellTest {
protected:
    // What the audio looked like in the first pass of the main loop after
    // the first frame was presented, before anything else of that pass ran.
    struct Seen {
        bool effectsContext = false;
        bool musicOpen = false;
        std::size_t cachedSounds = 0;
    };

    void watchFirstFrame() {
        unsigned const before = uikit::UIApplication::composedFrameCount();
        // Made before the launch, the watch runs ahead of the program's own
        // prepare hooks.
        watch_ = ns::RunLoop::main().addPrepareHook([this, before] {
            if (seen_ || uikit::UIApplication::composedFrameCount() == before) return false;
            auto current = Zentor::MusicEngine::getInstance()->getCurrent();
            seen_ = Seen{Zentor::SoundEngine::getInstance()->getContext() != nullptr, current && current->isOpen(),
                         Zentor::SoundEngine::getInstance()->cachedBufferCount()};
            frameTime_ = ns::RunLoop::main().now();
            return false;
        });
    }
    // Runs the loop in small steps until the first frame has been presented
    // (a few frames of loop time at most).
    bool untilFirstFrame() {
        for (int i = 0; i < 200 && !seen_; ++i) advance(0.005);
        return seen_.has_value();
    }
    void TearDown() override {
        if (watch_) ns::RunLoop::main().removeSource(watch_);
        ShellTest::TearDown();
    }

    ns::RunLoop::SourceId watch_ = 0;
    std::optional<Seen> seen_;
    double frameTime_ = 0;
};

TEST_F(StartupAudio, TheFirstFrameComesBeforeTheAudioContextsAndSoundWorksAfter) {
    watchFirstFrame();
    launch();
    // Launched: the menu is up, its music asked for, nothing drawn or opened.
    auto effects = Zentor::SoundEngine::getInstance();
    auto music = Zentor::MusicEngine::getInstance();
    EXPECT_TRUE(effects->isEnabled());
    EXPECT_EQ(effects->getContext(), nullptr);
    EXPECT_EQ(effects->cachedBufferCount(), 0u);
    auto menu = music->getCurrent();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->hasData()) << "the menu music counts as playing";
    EXPECT_FALSE(menu->isOpen());

    ASSERT_TRUE(untilFirstFrame()) << "no frame was presented";
    EXPECT_FALSE(seen_->effectsContext) << "the effects' context came before the first frame";
    EXPECT_FALSE(seen_->musicOpen) << "the music's context came before the first frame";
    EXPECT_EQ(seen_->cachedSounds, 0u);

    // The same pass made them: the effects' context, the three sounds.
    ASSERT_NE(effects->getContext(), nullptr);
    ASSERT_EQ(effects->cachedBufferCount(), 3u);
    for (char const* name : {"landing1", "takeoff1", "crash"}) {
        auto buffer = effects->getBuffer(ns::Bundle::mainBundle()->pathForResource(name, "mp3"));
        ASSERT_TRUE(buffer);
        EXPECT_TRUE(buffer->isLoaded()) << name;
    }
    EXPECT_EQ(effects->cachedBufferCount(), 3u) << "the preloaded ones were found";
    // The menu music, fading in from silence over its whole second from
    // then on (the loop's clock is the test's).
    EXPECT_TRUE(menu->isOpen());
    EXPECT_TRUE(menu->isFading());
    EXPECT_LT(menu->getQueueVolume(), 0.05f);
    double fadedIn = -1;
    for (int i = 0; i < 150 && fadedIn < 0; ++i) {
        advance(0.01);
        if (!menu->isFading()) fadedIn = ns::RunLoop::main().now();
    }
    ASSERT_GT(fadedIn, 0) << "the fade-in did not end";
    EXPECT_GT(fadedIn - frameTime_, 0.95) << "the fade-in was cut short";
    EXPECT_FLOAT_EQ(menu->getQueueVolume(), 0.5f);

    // Sound works: an effect makes the device run.
    auto device = platform::audio::acquireDevice();
    ASSERT_TRUE(device);
    EXPECT_FALSE(device->isPaused()) << "the music plays";
    effects->play(effects->getBuffer(ns::Bundle::mainBundle()->pathForResource("crash", "mp3")), 1.0f);
    EXPECT_TRUE(effects->holdsDevice());
}

// Sound and music off in the preferences: after the first frame the effects'
// context is there with the sounds, no music plays, and the device's mixer
// never starts.
TEST_F(StartupAudio, WithSoundAndMusicOffTheDeviceStaysPausedFromTheStart) {
    preferences()->setBoolValue(false, "SoundOn");
    preferences()->setBoolValue(false, "MusicOn");
    watchFirstFrame();
    launch();
    ASSERT_TRUE(untilFirstFrame());
    settle(1.0);
    auto effects = Zentor::SoundEngine::getInstance();
    EXPECT_NE(effects->getContext(), nullptr);
    EXPECT_EQ(effects->cachedBufferCount(), 3u);
    EXPECT_EQ(effects->getVolume(), 0.0f);
    auto current = Zentor::MusicEngine::getInstance()->getCurrent();
    EXPECT_FALSE(current && current->hasData());
    auto device = platform::audio::acquireDevice();
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->isPaused());
    EXPECT_EQ(device->holdCount(), 0);
}

}  // namespace
