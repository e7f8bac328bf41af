// The process-wide sound-effect engine on OpenAL: decoded buffers cached by
// path, a pool of up to 128 reusable sources, a master volume (the listener
// gain of the effects' own context), and pause/stop/resume of every sound.
//
// Without a usable output device the engine stays disabled: every call is a
// cheap no-op, getBuffer returns null, and one line is logged.
//
// The engine holds its output device while one of its sources plays: before
// a source plays it takes the hold, and while it holds it a timer on the
// main run loop looks at the sources' states and lets the device go once
// none plays (so the device's mixer stops while the effects are quiet).
//
// Enabled while output is held back (the program's start), the engine makes
// its context when output is released; anything that needs the context
// before then (a buffer, a sound, the listener) makes it at once.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <list>
#include <map>
#include <memory>
#include <string>

#include "platform/audio/OutputDevice.h"
#include "platform/foundation/Ref.h"
#include "zentor/2d/Vector3D.h"

namespace ns {
class Timer;
}

namespace Zentor {

class SoundBuffer;
class SoundSource;

class SoundEngine {
public:
    static constexpr size_t MAX_SOURCES = 128;
    // How often the sources are looked at while the engine holds its device.
    static constexpr double PLAYING_CHECK_INTERVAL = 0.25;

    static std::shared_ptr<SoundEngine> getInstance();

    // The game uses getInstance(); tests build engines on their own device.
    // An empty provider means the process-wide one (platform::audio::acquireDevice).
    explicit SoundEngine(platform::audio::DeviceProvider provider = {});
    ~SoundEngine();
    SoundEngine(SoundEngine const&) = delete;
    SoundEngine& operator=(SoundEngine const&) = delete;

    void enable();
    void disable();
    bool isEnabled() const { return enabled; }

    void setVolume(float v);
    float getVolume() const { return volume; }
    void setListenerPosition(Vector3D const& position);
    void setListenerVelocity(Vector3D const& velocity);
    void setListenerOrientation(Vector3D const& at, Vector3D const& up);

    std::shared_ptr<SoundBuffer> getBuffer(std::string const& path);
    void play(std::shared_ptr<SoundBuffer> const& buffer, float gain);

    void pauseAll();
    void stopAll();
    void resumeAll();
    void interrupt();
    void uninterrupt();

    std::shared_ptr<SoundSource> createSource(std::shared_ptr<SoundBuffer> const& buffer);

    // For tests and diagnostics.
    size_t poolSize() const { return pool.size(); }
    std::list<std::shared_ptr<SoundSource>> const& pooledSources() const { return pool; }
    size_t cachedBufferCount() const { return buffers.size(); }
    ALCcontext* getContext() const { return context; }  // null until the context is made
    bool holdsDevice() const { return hold.held(); }
    // Whether one of the engine's sources plays; once none does, the device
    // is let go.
    bool checkPlaying();

private:
    void initOpenAL();
    void releaseOpenAL();
    void unloadBuffers();
    // Makes the context put off while output was held back; false when the
    // engine is (or then turns out) disabled.
    bool open();
    void openWhenOutputReleased();
    void sourceStarts();

    bool enabled = false;
    float volume = 1.0f;
    ALCcontext* context = nullptr;
    std::shared_ptr<platform::audio::OutputDevice> device;
    std::map<std::string, std::shared_ptr<SoundBuffer>> buffers;
    std::list<std::weak_ptr<SoundSource>> sources;
    std::list<std::shared_ptr<SoundSource>> pool;

    platform::audio::DeviceProvider provider;
    bool unavailable = false;   // opening failed once: stay quiet, do not retry on every enable()
    // Enabled while output is held back: the context is made when it is released.
    bool waitingForOutput = false;
    // The device is held while a source plays; the check looks at the
    // sources while it is.
    platform::audio::PlaybackHold hold;
    ns::Ref<ns::Timer> playingCheck;
    std::shared_ptr<int> alive = std::make_shared<int>(0);  // for what waits for output
};

}  // namespace Zentor
