// One OpenAL source. The engine pools them for fire-and-forget effects and
// keeps weak pointers to all it made, so that disabling can detach them.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <functional>

namespace Zentor {

class SoundBuffer;

class SoundSource {
public:
    // Generates the OpenAL source on the context current at construction.
    SoundSource();
    ~SoundSource();
    SoundSource(SoundSource const&) = delete;
    SoundSource& operator=(SoundSource const&) = delete;

    void setBuffer(SoundBuffer const& buffer);
    void unsetBuffer();
    // Clamped to [0, 1]; a NaN gain counts as 0.
    void setGain(float gain);
    ALint getState() const;   // AL_INITIAL, AL_PLAYING, AL_PAUSED or AL_STOPPED
    bool isValid() const;

    void play();
    void pause();
    void stop();
    // Lets go of the OpenAL source for good; later calls do nothing.
    void detach();

    ALuint name() const { return source; }
    bool isDetached() const { return detached; }

    // Called by play() before the source plays (the engine makes sure its
    // output device runs).
    void setBeforePlay(std::function<void()> hook) { beforePlay = std::move(hook); }

private:
    void release();
    ALuint source = 0;
    bool detached = false;
    ALCcontext* context = nullptr;   // the context the source lives in (not owned)
    std::function<void()> beforePlay;
};

}  // namespace Zentor
