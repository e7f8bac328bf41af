// The process-wide music engine: one streamed track per file path, a current
// track and, while it fades out to make way, the previous one. Its volume is
// the tracks' own, apart from the effects' master volume.
//
// No exception leaves the engine: a track that cannot be played (missing or
// unreadable file, no audio output) is logged and the engine stays quiet.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "sound/MusicTrack.h"

namespace Zentor {

class MusicEngine : public MusicTrackObserver {
public:
    static std::shared_ptr<MusicEngine> getInstance();

    // The game uses getInstance(); tests build their own engines.
    MusicEngine();
    ~MusicEngine() override;
    MusicEngine(MusicEngine const&) = delete;
    MusicEngine& operator=(MusicEngine const&) = delete;

    std::shared_ptr<MusicTrack> getTrack(std::string const& path);
    void play(std::shared_ptr<MusicTrack> const& track, float fade, bool immediately);
    void pause(float fade);
    void resume(float fade);
    void enable();
    void disable();
    void stopAll();
    void setVolume(float v);

    std::shared_ptr<MusicTrack> getCurrent() const;
    std::shared_ptr<MusicTrack> getPrevious() const;
    bool isEnabled() const { return enabled; }
    bool isPaused() const { return paused; }
    float getVolume() const { return volume; }

    void musicTrackFadedOut(MusicTrack& track) override;

private:
    // Runs a track operation; an exception is logged (once per distinct
    // text and run: a track that cannot play fails again at every start and
    // resume) and the failing track stops being current.
    template <class F> void guarded(std::shared_ptr<MusicTrack> const& track, F action);
    // Logs a track's failure (once per text and run), closes the track and
    // stops it being current.
    void failed(MusicTrack& track, std::exception const& e);

    bool enabled = true;
    bool paused = false;
    float fadeTime = 0.0f;
    float volume = 0.5f;
    std::shared_ptr<MusicTrack> current;
    std::shared_ptr<MusicTrack> previous;
    std::map<std::string, std::shared_ptr<MusicTrack>> tracks;
    mutable std::recursive_mutex mutex;   // a track may call back into the engine under it
    std::set<std::string> loggedErrors;
};

}  // namespace Zentor
