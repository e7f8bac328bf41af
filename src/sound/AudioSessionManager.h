// Ties the sound and music engines to the audio session: chooses the session
// category at start-up (ambient when other audio is already playing, so the
// game does not stop the player's own music), and suspends and restores both
// engines on interruptions and when the application leaves or re-enters the
// foreground.
//
// The manager observes the application's will-resign-active,
// did-become-active and will-terminate notifications in the default
// notification centre.
#pragma once

#include <cstdint>

#include "platform/foundation/Object.h"

namespace Zentor {

class AudioSessionManager : public ns::Object {
public:
    // The one manager of the process (not autoreleased), made on first use.
    static AudioSessionManager* instance();

    // Use instance(). A manager made by hand and sent init() logs a warning,
    // goes away and hands back the singleton, retained.
    AudioSessionManager() = default;
    // Stops observing the application's notifications.
    ~AudioSessionManager() override;
    AudioSessionManager* init();
    // Sets the session up (see the file comment). Public so that tests can
    // start managers of their own.
    bool initSingleton();

    // Beginning / end of an interruption (from the session's callback).
    void interrupt();
    void resume();

    void applicationWillResignActive(ns::Object* notification = nullptr);
    void applicationDidBecomeActive(ns::Object* notification = nullptr);
    void applicationWillTerminate(ns::Object* notification = nullptr);

    bool canPlayBackgroundMusic() const { return canPlayBackgroundMusic_; }
    bool userMusicWasPlaying() const { return userMusicWasPlaying_; }
    uint32_t audioCategory() const { return audioCategory_; }

private:
    uint32_t audioCategory_ = 0;
    bool userMusicWasPlaying_ = false;
    bool canPlayBackgroundMusic_ = false;
    bool musicWasPlayingOnInactivate_ = false;
    bool musicWasPlayingOnInterrupt_ = false;
};

}  // namespace Zentor
