/*
 * Keeps one manager per process that sets up the audio session and passes interruptions and
 * application life-cycle changes on to the sound and music engines. instance() builds the manager
 * under a mutex and runs initSingleton(), which registers the interruption callback, picks the
 * session category and activates the session. interrupt() and resume() are paired through
 * musicWasPlayingOnInterrupt_. The resign-active and become-active handlers are paired through
 * musicWasPlayingOnInactivate_. Music therefore restarts only if it was heard when it was stopped.
 */
#include "sound/AudioSessionManager.h"

#include <exception>
#include <mutex>

#include "platform/audio/AudioSessionService.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/NSNotificationCenter.h"
#include "sound/AudioSession.h"
#include "sound/MusicEngine.h"
#include "sound/SoundEngine.h"

namespace Zentor {

namespace {
AudioSessionManager* audioSessionManagerInstance = nullptr;
std::mutex instanceMutex;
}  // namespace

AudioSessionManager* AudioSessionManager::instance() {
    // The lock is held for the whole check and construction, so concurrent first calls build only
    // one manager.
    std::lock_guard lock(instanceMutex);
    if (!audioSessionManagerInstance) {
        auto* manager = new AudioSessionManager;
        // A manager whose set-up reports failure is released and the pointer stays null, so the
        // next call tries again.
        if (manager->initSingleton())
            audioSessionManagerInstance = manager;
        else
            manager->release();
    }
    return audioSessionManagerInstance;
}

AudioSessionManager* AudioSessionManager::init() {
    ns::Log("Warning: Attempt to traditionally instantiate an object of class %@. Returning retained instance of "
            "singleton.",
            className());
    // The object init() was sent to is released here, so the caller must use only the returned
    // pointer.
    release();
    AudioSessionManager* shared = instance();
    if (shared) shared->retain();
    return shared;
}

bool AudioSessionManager::initSingleton() {
    // Only the begin and end states are acted on; the callback ignores any other state.
    platform::audio::SessionService::shared().initialize(&ns::RunLoop::main(), [this](uint32_t state) {
        if (state == platform::audio::kBeginInterruption)
            interrupt();
        else if (state == platform::audio::kEndInterruption)
            resume();
    });

    // If the session cannot be read, no other audio is assumed: the category becomes solo ambient
    // and background music is allowed.
    bool other = false;
    try {
        other = AudioSession::otherAudioIsPlaying();
    } catch (ns::Exception const& e) {
        ns::Log("Cannot read the audio session: %@", e.reason());
    }
    audioCategory_ = other ? platform::audio::kCategoryAmbient : platform::audio::kCategorySoloAmbient;
    canPlayBackgroundMusic_ = !other;
    userMusicWasPlaying_ = other;

    // Only when no other audio is playing is the session briefly activated and deactivated in the
    // media playback category, before the chosen category is set.
    if (canPlayBackgroundMusic_) {
        try {
            AudioSession::setAudioCategory(platform::audio::kCategoryMediaPlayback);
            AudioSession::activate();
            AudioSession::deactivate();
        } catch (...) {
        }
    }
    AudioSession::setAudioCategory(audioCategory_);
    AudioSession::activate();

    // The application posts its life cycle through the default centre.
    auto* center = uikit::NSNotificationCenter::defaultCenter();
    center->addObserver(this, NS_SEL(AudioSessionManager::applicationWillResignActive),
                        uikit::UIApplicationWillResignActiveNotification);
    center->addObserver(this, NS_SEL(AudioSessionManager::applicationDidBecomeActive),
                        uikit::UIApplicationDidBecomeActiveNotification);
    center->addObserver(this, NS_SEL(AudioSessionManager::applicationWillTerminate),
                        uikit::UIApplicationWillTerminateNotification);
    return true;
}

AudioSessionManager::~AudioSessionManager() { uikit::NSNotificationCenter::defaultCenter()->removeObserver(this); }

void AudioSessionManager::interrupt() {
    auto current = MusicEngine::getInstance()->getCurrent();
    // This is recorded before anything is stopped; a current track without data counts as not
    // playing.
    musicWasPlayingOnInterrupt_ = current && current->hasData();
    AudioSession::deactivate();
    SoundEngine::getInstance()->interrupt();
}

void AudioSessionManager::resume() {
    // The category is set again before activating, because interrupt() deactivated the session.
    AudioSession::setAudioCategory(audioCategory_);
    AudioSession::activate();
    SoundEngine::getInstance()->uninterrupt();
    auto current = MusicEngine::getInstance()->getCurrent();
    // A failure to restart is only logged, so no exception leaves the session callback.
    if (current && musicWasPlayingOnInterrupt_) {
        try {
            current->play();
        } catch (std::exception const& e) {
            ns::Log("Cannot play music %@: %@", current->getPath(), e.what());
        }
    }
}

void AudioSessionManager::applicationWillResignActive(ns::Object*) {
    ns::RunLoop::main().cancelPreviousPerformRequests(this);
    auto music = MusicEngine::getInstance();
    auto current = music->getCurrent();
    // This is read before stopAll(), which stops every track and ends any crossfade.
    musicWasPlayingOnInactivate_ = current && current->hasData();
    music->stopAll();
}

void AudioSessionManager::applicationDidBecomeActive(ns::Object*) {
    auto music = MusicEngine::getInstance();
    auto current = music->getCurrent();
    // A zero fade with immediately set starts the track at once, without waiting for a fade out.
    if (current && musicWasPlayingOnInactivate_) music->play(current, 0.0f, true);
}

void AudioSessionManager::applicationWillTerminate(ns::Object*) {
    SoundEngine::getInstance()->disable();
    MusicEngine::getInstance()->disable();
}

}  // namespace Zentor
