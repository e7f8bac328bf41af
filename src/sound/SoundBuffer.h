// One decoded sound effect in an OpenAL buffer, shared by the engine's cache
// and whoever fetched it.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <string>

namespace Zentor {

class SoundBuffer {
public:
    // The sample formats handed straight to OpenAL; the engine uses only these.
    enum Format : ALenum {
        MONO16 = AL_FORMAT_MONO16,
        STEREO16 = AL_FORMAT_STEREO16,
    };

    // Generates the OpenAL buffer on the context current at construction.
    SoundBuffer();
    ~SoundBuffer();
    SoundBuffer(SoundBuffer const&) = delete;
    SoundBuffer& operator=(SoundBuffer const&) = delete;

    // Decodes the file into the buffer. An empty path or one with a NUL byte
    // throws std::invalid_argument("Invalid path " + path). A file that cannot
    // be opened or decoded logs one line and leaves the buffer unloaded.
    void load(std::string const& path);
    void load(Format format, void const* data, unsigned long size, unsigned long frequency);

    bool isValid() const;
    void unload();

    ALuint name() const { return buffer; }
    bool isLoaded() const { return loaded; }
    float getDuration() const { return duration; }

private:
    ALuint buffer = 0;
    bool loaded = false;
    float duration = 0.0f;
    ALCcontext* context = nullptr;   // the context the buffer was made on (not owned)
};

}  // namespace Zentor
