/*
 * Wraps one OpenAL buffer tied to the context that was current when it was made, and runs every
 * later OpenAL call inside a ContextScope on that context. A buffer name of 0 marks a buffer that
 * could not be generated or has been unloaded, and each call checks it first. load(path) decodes
 * the file with the platform decoder and hands the 16-bit samples to the raw load, which sets the
 * loaded flag.
 */
#include "sound/SoundBuffer.h"

#include <stdexcept>

#include "platform/audio/AudioFile.h"
#include "platform/audio/OutputDevice.h"
#include "platform/foundation/Log.h"

namespace Zentor {

using platform::audio::ContextScope;

SoundBuffer::SoundBuffer() : context(alcGetCurrentContext()) {
    if (!context) return;   // no OpenAL context: the buffer stays invalid
    // Clears any earlier error so the check below sees only what alGenBuffers reports.
    alGetError();
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) buffer = 0;
}

SoundBuffer::~SoundBuffer() {
    if (buffer == 0) return;
    ContextScope scope(context);
    alDeleteBuffers(1, &buffer);
}

void SoundBuffer::load(std::string const& path) {
    if (path.empty() || path.find('\0') != std::string::npos) throw std::invalid_argument("Invalid path " + path);

    platform::audio::DecodedSound sound;
    std::string error;
    if (!platform::audio::decodeSoundFile(path, sound, &error)) {
        ns::Log("Cannot load sound file %@: %@", path, error);
        return;
    }
    if (sound.sourceChannels > 2)
        ns::Log("Sound file %@ has %u channels; mixed down to stereo", path, sound.sourceChannels);
    // Seconds are frames over rate: 44100 frames at 22050 Hz give 2.0.
    duration = float(double(sound.frames()) / sound.sampleRate);
    // Fewer than two channels upload as MONO16, otherwise STEREO16; the size is in bytes, two per
    // sample.
    load(sound.channels < 2 ? MONO16 : STEREO16, sound.samples.data(),
         (unsigned long)(sound.samples.size() * sizeof(int16_t)), (unsigned long)sound.sampleRate);
}

void SoundBuffer::load(Format format, void const* data, unsigned long size, unsigned long frequency) {
    if (buffer == 0) return;
    ContextScope scope(context);
    alGetError();
    alBufferData(buffer, format, data, ALsizei(size), ALsizei(frequency));
    // The flag follows only this upload, so a failed upload clears it even after an earlier
    // success.
    loaded = alGetError() == AL_NO_ERROR;
}

bool SoundBuffer::isValid() const {
    if (buffer == 0) return false;
    ContextScope scope(context);
    return alIsBuffer(buffer) == AL_TRUE;
}

void SoundBuffer::unload() {
    if (buffer != 0) {
        ContextScope scope(context);
        alDeleteBuffers(1, &buffer);
    }
    // Zeroing the name makes isValid false and makes the destructor skip the delete.
    buffer = 0;
    loaded = false;
    duration = 0.0f;
}

}  // namespace Zentor
