// The audio output device behind OpenAL: the system's default device in the
// game, or OpenAL Soft's loopback device (which renders the mix into memory)
// in tests. The sound-effect engine and the music engine each make their own
// context on the one shared device, so their listener gains stay apart.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <functional>
#include <memory>
#include <vector>

namespace platform::audio {

class OutputDevice {
public:
    // The system's default output device; null when there is none (machines
    // without sound). The reason is put into *error.
    static std::shared_ptr<OutputDevice> openDefault(std::string* error = nullptr);
    // A loopback device rendering interleaved float stereo at `sampleRate`.
    // Null when the OpenAL implementation lacks ALC_SOFT_loopback.
    static std::shared_ptr<OutputDevice> openLoopback(int sampleRate = 44100, std::string* error = nullptr);

    ~OutputDevice();
    OutputDevice(OutputDevice const&) = delete;
    OutputDevice& operator=(OutputDevice const&) = delete;

    ALCdevice* handle() const { return device_; }
    bool isLoopback() const { return loopback_; }
    int sampleRate() const { return sampleRate_; }

    // Creates a context on this device with the device's attributes; null
    // when the implementation refuses.
    ALCcontext* createContext();
    // Loopback only: mixes `frames` stereo frames of every context into `out`
    // (room for 2 x frames floats).
    void render(float* out, int frames);
    std::vector<float> render(int frames);

    // Replaces the attributes used for new contexts (tests use an empty list
    // on a loopback device to make context creation fail).
    void setContextAttributes(std::vector<ALCint> attributes) { attributes_ = std::move(attributes); }

private:
    OutputDevice() = default;
    ALCdevice* device_ = nullptr;
    bool loopback_ = false;
    int sampleRate_ = 0;
    std::vector<ALCint> attributes_;
};

// Where the engines get their device. The default provider opens the
// system's default device once and shares it while anyone holds it. A
// provider that gives none (a machine without sound) is not asked again
// until the provider is set anew: the answer stays "none" for the run.
using DeviceProvider = std::function<std::shared_ptr<OutputDevice>()>;
void setDeviceProvider(DeviceProvider provider);   // an empty function restores the default
std::shared_ptr<OutputDevice> acquireDevice(std::string* error = nullptr);
// Starts opening the system's default device on a thread of its own (a
// sound server to reach can take a while); the next acquireDevice waits for
// it and shares it, reporting a failure as it would its own. Nothing happens
// while a provider is set or the default device is open or opening.
void openDefaultDeviceAhead();

// Makes `context` current for the life of the scope and restores the one that
// was current before. A null context leaves things as they are.
class ContextScope {
public:
    explicit ContextScope(ALCcontext* context);
    ~ContextScope();
    ContextScope(ContextScope const&) = delete;
    ContextScope& operator=(ContextScope const&) = delete;

private:
    ALCcontext* previous_ = nullptr;
    bool switched_ = false;
};

}  // namespace platform::audio
