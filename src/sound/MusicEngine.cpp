#include "sound/MusicEngine.h"

#include <exception>

#include "platform/foundation/Log.h"

namespace Zentor {

namespace {
std::shared_ptr<MusicEngine> musicEngineInstance;
}

std::shared_ptr<MusicEngine> MusicEngine::getInstance() {
    if (!musicEngineInstance) musicEngineInstance = std::make_shared<MusicEngine>();
    return musicEngineInstance;
}

MusicEngine::MusicEngine() = default;

MusicEngine::~MusicEngine() {
    std::lock_guard lock(mutex);
    if (previous) previous->removeObserver(this);
    if (current) current->removeObserver(this);
    for (auto& [path, track] : tracks) track->setStartFailureHandler({});
}

template <class F> void MusicEngine::guarded(std::shared_ptr<MusicTrack> const& track, F action) {
    try {
        action();
    } catch (std::exception const& e) {
        if (track) failed(*track, e);
    }
}

void MusicEngine::failed(MusicTrack& track, std::exception const& e) {
    std::string text = "Cannot play music " + track.getPath() + ": " + e.what();
    if (loggedErrors.insert(text).second) ns::Log("%@", text);
    track.close();
    if (current.get() == &track) current = nullptr;
}

std::shared_ptr<MusicTrack> MusicEngine::getTrack(std::string const& path) {
    std::lock_guard lock(mutex);
    auto& track = tracks[path];
    if (!track) {
        track = std::make_shared<MusicTrack>(path);
        // A start that waited for output (the program's start) fails later
        // than play(): it is reported as a failing play() is.
        track->setStartFailureHandler([this](MusicTrack& failing, std::exception const& e) {
            std::lock_guard lock(mutex);
            failed(failing, e);
        });
    }
    return track;
}

void MusicEngine::play(std::shared_ptr<MusicTrack> const& track, float fade, bool immediately) {
    std::lock_guard lock(mutex);
    if (!enabled || !track) return;
    auto old = current;
    if (old && old != track) {
        // An older track still fading out is cut short.
        if (auto p = previous) {
            p->removeObserver(this);
            previous = nullptr;
            p->pause();
        }
        current = track;
        current->setVolume(volume);
        fadeTime = fade;
        // Only a track that is heard makes way by fading; one that is silent
        // (paused, stopped, never started) just stays so, and the new track
        // does not wait for a fade that will never end.
        if (old->hasData()) {
            previous = old;
            old->addObserver(this);
            old->fadeOut(fade);   // with no fade time this reports at once (re-entering the lock)
        }
    } else {
        current = track;
        current->setVolume(volume);
        fadeTime = fade;
    }
    if ((!previous || immediately) && !paused && current) {
        auto now = current;
        guarded(now, [&] { now->fadeIn(fade); });
    }
}

void MusicEngine::musicTrackFadedOut(MusicTrack& track) {
    std::lock_guard lock(mutex);
    if (!previous || previous.get() != &track) return;
    auto old = previous;
    old->removeObserver(this);
    old->pause();
    previous = nullptr;
    if (!paused && current && !current->hasData()) {
        auto now = current;
        guarded(now, [&] { now->fadeIn(fadeTime); });
    }
}

void MusicEngine::pause(float fade) {
    std::lock_guard lock(mutex);
    if (current) current->fadeOut(fade);
    paused = true;
}

void MusicEngine::resume(float fade) {
    if (!enabled || !paused) return;
    std::lock_guard lock(mutex);
    paused = false;
    if (current) {
        auto now = current;
        guarded(now, [&] { now->fadeIn(fade); });
    }
}

void MusicEngine::enable() {
    enabled = true;
    resume(0);
}

void MusicEngine::disable() {
    enabled = false;
    pause(0);
}

void MusicEngine::stopAll() {
    // A crossfade ends here: stopping the old track must not make the engine
    // start the new one.
    {
        std::lock_guard lock(mutex);
        if (auto p = previous) {
            p->removeObserver(this);
            previous = nullptr;
        }
    }
    for (auto& [path, track] : tracks) track->stop();
}

void MusicEngine::setVolume(float v) {
    volume = v;
    if (current) current->setVolume(v);
}

std::shared_ptr<MusicTrack> MusicEngine::getCurrent() const {
    std::lock_guard lock(mutex);
    return current;
}

std::shared_ptr<MusicTrack> MusicEngine::getPrevious() const {
    std::lock_guard lock(mutex);
    return previous;
}

}  // namespace Zentor
