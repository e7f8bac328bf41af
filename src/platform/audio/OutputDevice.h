// The audio output device behind OpenAL: the system's default device in the
// game, or OpenAL Soft's loopback device (which renders the mix into memory)
// in tests. The sound-effect engine and the music engine each make their own
// context on the one shared device, so their listener gains stay apart.
//
// The default device's mixer runs only while something plays: whatever
// plays on the device holds it for as long as it plays (the effects engine
// while one of its sources plays, a music queue while it runs), and while
// nobody holds it the device is paused (ALC_SOFT_pause_device), its mixer
// thread stopped.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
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
    // (room for 2 x frames floats); silence before the first context.
    void render(float* out, int frames);
    std::vector<float> render(int frames);

    // Replaces the attributes used for new contexts (tests use an empty list
    // on a loopback device to make context creation fail).
    void setContextAttributes(std::vector<ALCint> attributes) { attributes_ = std::move(attributes); }

    // Playing holds the device. The default device is opened paused; the
    // first hold resumes it before it returns (what plays next is heard from
    // its start), and when the last holder lets go the device is paused on a
    // thread of its own (stopping the mixer waits for the end of its period).
    // A hold that comes meanwhile waits for that pause and resumes the device.
    // Nothing is paused where the implementation lacks ALC_SOFT_pause_device,
    // nor a loopback device (it mixes only when asked to render).
    void hold();
    void release();
    // The device's mixer is stopped: a device that can pause, held by nobody,
    // whose pause has been made.
    bool isPaused() const;
    int holdCount() const;
    bool canPause() const { return pauseDevice_ != nullptr; }

private:
    OutputDevice() = default;
    void pauseWhenIdle();  // the pausing thread

    ALCdevice* device_ = nullptr;
    bool loopback_ = false;
    int sampleRate_ = 0;
    std::vector<ALCint> attributes_;
    bool formatSet_ = false;  // a context was made (a loopback device's format is set then)

    // Pausing (ALC_SOFT_pause_device); null where it is missing.
    void (*pauseDevice_)(ALCdevice*) = nullptr;
    void (*resumeDevice_)(ALCdevice*) = nullptr;
    mutable std::mutex pauseMutex_;  // guards what follows; held while the device pauses or resumes
    std::condition_variable pauseWanted_;
    int holds_ = 0;
    bool paused_ = false;
    bool pauseDue_ = false;
    bool closing_ = false;
    std::thread pauser_;  // made at the first pause after a hold
};

// One holder's hold on a device: taken when it starts playing, let go when
// it stops (and when it goes). Taking it again while held does nothing.
class PlaybackHold {
public:
    PlaybackHold() = default;
    ~PlaybackHold() { drop(); }
    PlaybackHold(PlaybackHold const&) = delete;
    PlaybackHold& operator=(PlaybackHold const&) = delete;

    void take(std::shared_ptr<OutputDevice> const& device);
    void drop();
    bool held() const { return device_ != nullptr; }

private:
    std::shared_ptr<OutputDevice> device_;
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

// The program's start shows its first frame before any audio context is
// made: between holdBackOutput() and releaseOutput() the engines put off
// making their contexts, and what they put off runs in releaseOutput(), in
// the order it was asked for. An engine that must play meanwhile opens at
// once. Main thread.
void holdBackOutput();
void releaseOutput();
bool outputHeldBack();
// Runs `start` when output is released, at once when it is not held back.
// With an owner, `start` does not run if the owner has gone by then.
void whenOutputReleased(std::function<void()> start);
void whenOutputReleased(std::weak_ptr<void const> owner, std::function<void()> start);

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
