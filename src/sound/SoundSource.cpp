/*
 * Wraps one OpenAL source bound to the context current at construction, and runs every call inside
 * a ContextScope on that context. A name of 0 or a detached source turns every call into a no-op,
 * and getState then reports AL_STOPPED. This lets the engine detach sources that others still hold
 * without their later calls reaching OpenAL.
 */
#include "sound/SoundSource.h"

#include <cmath>

#include "platform/audio/OutputDevice.h"
#include "sound/SoundBuffer.h"

namespace Zentor {

using platform::audio::ContextScope;

SoundSource::SoundSource() : context(alcGetCurrentContext()) {
    if (!context) return;
    alGetError();
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) source = 0;
}

SoundSource::~SoundSource() {
    if (isValid()) release();
}

void SoundSource::release() {
    ContextScope scope(context);
    // Stopped and emptied before deletion, so the attached buffer is no longer in use by this
    // source.
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    alDeleteSources(1, &source);
}

void SoundSource::setBuffer(SoundBuffer const& buffer) {
    if (detached || source == 0) return;
    ContextScope scope(context);
    alSourcei(source, AL_BUFFER, ALint(buffer.name()));
}

void SoundSource::unsetBuffer() {
    if (detached || source == 0) return;
    ContextScope scope(context);
    alSourcei(source, AL_BUFFER, 0);
}

void SoundSource::setGain(float gain) {
    if (detached || source == 0) return;
    // For example, 1.5 becomes 1 and -0.2 becomes 0.
    if (!(gain > 0.0f)) gain = 0.0f;   // also catches NaN
    if (gain > 1.0f) gain = 1.0f;
    ContextScope scope(context);
    alSourcef(source, AL_GAIN, gain);
}

ALint SoundSource::getState() const {
    if (detached || source == 0) return AL_STOPPED;
    ContextScope scope(context);
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

bool SoundSource::isValid() const {
    if (detached || source == 0) return false;
    ContextScope scope(context);
    return alIsSource(source) == AL_TRUE;
}

void SoundSource::play() {
    if (detached || source == 0) return;
    // The hook runs first so the engine holds its device before the sound starts.
    if (beforePlay) beforePlay();
    ContextScope scope(context);
    alSourcePlay(source);
}

void SoundSource::pause() {
    if (detached || source == 0) return;
    ContextScope scope(context);
    alSourcePause(source);
}

void SoundSource::stop() {
    if (detached || source == 0) return;
    ContextScope scope(context);
    alSourceStop(source);
}

void SoundSource::detach() {
    if (isValid()) release();
    // The zero name and the flag make the destructor's isValid false, so the source is never
    // deleted twice.
    source = 0;
    detached = true;
}

}  // namespace Zentor
