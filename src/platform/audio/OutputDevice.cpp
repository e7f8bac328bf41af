/*
 * Opens OpenAL output devices, either the system default or a loopback that mixes into memory, and
 * pauses the default device's mixer while no player holds it. hold and release count holders under
 * pauseMutex_. The first hold resumes the device at once, while the last release only flags a
 * pause and wakes a thread, started on first need, that performs it. acquireDevice hands out one
 * shared default device or a provider's device; the default may have been opened ahead on another
 * thread, and a failure is remembered until a new provider is set. holdBackOutput, releaseOutput
 * and whenOutputReleased queue starts until output is released.
 */
#include "platform/audio/OutputDevice.h"

#include <AL/alext.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <optional>
#include <string>

namespace platform::audio {

std::shared_ptr<OutputDevice> OutputDevice::openDefault(std::string* error) {
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) {
        if (error) *error = "no audio output device";
        return nullptr;
    }
    std::shared_ptr<OutputDevice> out(new OutputDevice);
    out->device_ = device;
    ALCint rate = 0;
    // This is the rate the device actually mixes at; it stays 0 if the query fails.
    alcGetIntegerv(device, ALC_FREQUENCY, 1, &rate);
    out->sampleRate_ = rate;
    if (alcIsExtensionPresent(device, "ALC_SOFT_pause_device")) {
        out->pauseDevice_ = reinterpret_cast<LPALCDEVICEPAUSESOFT>(alcGetProcAddress(device, "alcDevicePauseSOFT"));
        out->resumeDevice_ = reinterpret_cast<LPALCDEVICERESUMESOFT>(alcGetProcAddress(device, "alcDeviceResumeSOFT"));
        // Both entry points are kept or neither: canPause and release test only pauseDevice_,
        // while hold calls resumeDevice_ whenever paused_ is set.
        if (!out->pauseDevice_ || !out->resumeDevice_) out->pauseDevice_ = out->resumeDevice_ = nullptr;
    }
    if (out->pauseDevice_) {
        // Nothing plays yet. Paused before its first context, the device
        // does not start its mixer when contexts are made.
        out->pauseDevice_(device);
        // paused_ starts true, so the first hold() resumes the device.
        out->paused_ = true;
    }
    return out;
}

std::shared_ptr<OutputDevice> OutputDevice::openLoopback(int sampleRate, std::string* error) {
    // This is asked of no device, because the extension belongs to the library and is needed
    // before any device exists.
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
        if (error) *error = "ALC_SOFT_loopback is not available";
        return nullptr;
    }
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    // A missing entry point counts the same as a failed open.
    ALCdevice* device = open ? open(nullptr) : nullptr;
    if (!device) {
        if (error) *error = "cannot open a loopback device";
        return nullptr;
    }
    std::shared_ptr<OutputDevice> out(new OutputDevice);
    out->device_ = device;
    out->loopback_ = true;
    // No rate is queried here; the asked rate is stored and handed to the first context through
    // attributes_.
    out->sampleRate_ = sampleRate;
    // These are the attributes every createContext passes. A loopback context must name channels,
    // sample type and rate; interleaved float stereo matches the 2 x frames floats that render
    // writes.
    out->attributes_ = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                        ALC_FREQUENCY, sampleRate};
    if (alcIsExtensionPresent(device, "ALC_SOFT_HRTF")) {
        // Asks for HRTF off, only where the device knows that attribute.
        out->attributes_.push_back(ALC_HRTF_SOFT);
        out->attributes_.push_back(ALC_FALSE);
    }
    // pauseDevice_ stays null, so a loopback device is never paused and hold/release only count.
    return out;
}

// closing_ is set under the mutex before the notify, so the pauser cannot miss it between testing
// its predicate and waiting. The thread is joined before the device closes, since it may be inside
// pauseDevice_.
OutputDevice::~OutputDevice() {
    {
        std::lock_guard lock(pauseMutex_);
        closing_ = true;
    }
    pauseWanted_.notify_all();
    if (pauser_.joinable()) pauser_.join();
    if (device_) alcCloseDevice(device_);
}

// The resume runs under the mutex, so a hold that arrives while the pauser is pausing waits for
// that pause and then resumes.
void OutputDevice::hold() {
    std::lock_guard lock(pauseMutex_);
    ++holds_;
    if (paused_) {
        resumeDevice_(device_);
        paused_ = false;
    }
}

void OutputDevice::release() {
    {
        std::lock_guard lock(pauseMutex_);
        if (holds_ == 0) return;
        // An unmatched release is ignored. Only the last holder's release, on a pausable and
        // running device, asks for a pause.
        if (--holds_ > 0 || !pauseDevice_ || paused_) return;
        pauseDue_ = true;
        // this is captured raw; the destructor joins the thread before any member goes.
        if (!pauser_.joinable()) pauser_ = std::thread([this] { pauseWhenIdle(); });
    }
    pauseWanted_.notify_all();
}

void OutputDevice::pauseWhenIdle() {
    std::unique_lock lock(pauseMutex_);
    for (;;) {
        // The predicate also catches a request made before the thread first waits.
        pauseWanted_.wait(lock, [this] { return pauseDue_ || closing_; });
        if (closing_) return;
        pauseDue_ = false;
        // A hold may have come since the pause was asked for.
        if (holds_ == 0 && !paused_) {
            // This runs with the mutex held, so a concurrent hold() blocks until the pause is done
            // and then resumes.
            pauseDevice_(device_);
            paused_ = true;
        }
    }
}

bool OutputDevice::isPaused() const {
    std::lock_guard lock(pauseMutex_);
    return paused_;
}

int OutputDevice::holdCount() const {
    std::lock_guard lock(pauseMutex_);
    return holds_;
}

void PlaybackHold::take(std::shared_ptr<OutputDevice> const& device) {
    // Taking the same device twice is a no-op, so one PlaybackHold never counts twice; switching
    // devices releases the old one first.
    if (device_ == device) return;
    drop();
    if (!device) return;
    device->hold();
    device_ = device;
}

void PlaybackHold::drop() {
    if (!device_) return;
    // The local copy keeps the device alive through release() even when this was the last
    // reference.
    std::shared_ptr<OutputDevice> device = std::move(device_);
    device_ = nullptr;
    device->release();
}

ALCcontext* OutputDevice::createContext() {
    // This is a copy, so the stored list never gains the terminator. An empty list becomes {0},
    // and null is passed instead.
    std::vector<ALCint> attributes = attributes_;
    attributes.push_back(0);
    ALCcontext* context = alcCreateContext(device_, attributes.size() > 1 ? attributes.data() : nullptr);
    // Set only on success: render stays silent until a context has fixed a loopback format.
    if (context) formatSet_ = true;
    return context;
}

void OutputDevice::render(float* out, int frames) {
    // For a non-loopback device or frames <= 0, out is left untouched.
    if (!loopback_ || frames <= 0) return;
    if (!formatSet_) {
        // A loopback device takes its format with its first context; before
        // that there is nothing to mix (and OpenAL Soft cannot).
        std::fill(out, out + 2 * frames, 0.0f);
        return;
    }
    // Looked up once per process and shared by every device; when missing, out keeps what it held.
    static auto renderSamples =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (renderSamples) renderSamples(device_, out, frames);
}

std::vector<float> OutputDevice::render(int frames) {
    // Zero-filled, so any path that renders nothing yields silence. For example, 512 frames give
    // 1024 floats, and -3 frames give an empty vector.
    std::vector<float> out(size_t(frames > 0 ? frames : 0) * 2, 0.0f);
    render(out.data(), frames);
    return out;
}

namespace {
std::mutex providerMutex;
DeviceProvider provider;
// Only weak: the default device closes when its last user lets go, and a later acquireDevice opens
// it anew.
std::weak_ptr<OutputDevice> sharedDefault;
// The default device being opened ahead, with the reason it could not be.
struct Opened {
    std::shared_ptr<OutputDevice> device;
    std::string error;
};
// Valid from openDefaultDeviceAhead until acquireDevice takes its result.
std::future<Opened> openingAhead;
// Why the provider gave no device; set, it is not asked again. Opening a
// device that is not there makes the sound libraries write lines of their
// own each time (ALSA's and OpenAL's), and music asks at every start and
// resume: a machine without sound hears of it once a run.
std::optional<std::string> noDevice;
}  // namespace

void openDefaultDeviceAhead() {
    std::lock_guard lock(providerMutex);
    // The check and the launch share one lock, so two callers cannot start two openings.
    if (provider || openingAhead.valid() || !sharedDefault.expired()) return;
    openingAhead = std::async(std::launch::async, [] {
        Opened opened;
        opened.device = OutputDevice::openDefault(&opened.error);
        return opened;
    });
}

void setDeviceProvider(DeviceProvider p) {
    std::lock_guard lock(providerMutex);
    provider = std::move(p);
    noDevice.reset();
}

std::shared_ptr<OutputDevice> acquireDevice(std::string* error) {
    std::lock_guard lock(providerMutex);
    if (noDevice) {
        if (error) *error = *noDevice;
        return nullptr;
    }
    std::shared_ptr<OutputDevice> device;
    std::string why = "no audio output device";
    if (provider) {
        device = provider();
    } else {
        device = sharedDefault.lock();
        if (!device && openingAhead.valid()) {
            // get() blocks while providerMutex is held, so other acquireDevice callers wait too.
            // It leaves the future invalid, so later calls open directly.
            Opened opened = openingAhead.get();  // waits for it
            device = std::move(opened.device);
            // An empty error keeps the generic reason.
            if (!device && !opened.error.empty()) why = opened.error;
            sharedDefault = device;
        } else if (!device) {
            device = OutputDevice::openDefault(&why);
            sharedDefault = device;
        }
    }
    if (!device) {
        // Any failure, a provider's included, is cached until setDeviceProvider.
        noDevice = why;
        if (error) *error = why;
    }
    return device;
}

namespace {
std::mutex outputMutex;
bool outputHeld = false;
struct WaitingStart {
    std::function<void()> start;
    std::weak_ptr<void const> owner;
    // Tells the two whenOutputReleased overloads apart; otherwise an empty weak_ptr would read as
    // an owner that has gone.
    bool owned = false;
};
std::vector<WaitingStart> waitingStarts;
}  // namespace

void holdBackOutput() {
    std::lock_guard lock(outputMutex);
    outputHeld = true;
}

bool outputHeldBack() {
    std::lock_guard lock(outputMutex);
    return outputHeld;
}

void releaseOutput() {
    // Starts run outside the lock on a swapped-out list. A start may therefore call
    // whenOutputReleased itself, and it runs at once because output is no longer held.
    std::vector<WaitingStart> starts;
    {
        std::lock_guard lock(outputMutex);
        outputHeld = false;
        starts.swap(waitingStarts);
    }
    for (auto& waiting : starts) {
        if (!waiting.owned) {
            waiting.start();
        } else if (auto owner = waiting.owner.lock()) {
            waiting.start();
        }
    }
}

void whenOutputReleased(std::function<void()> start) {
    {
        std::lock_guard lock(outputMutex);
        if (outputHeld) {
            waitingStarts.push_back({std::move(start), {}, false});
            return;
        }
    }
    start();
}

void whenOutputReleased(std::weak_ptr<void const> owner, std::function<void()> start) {
    {
        std::lock_guard lock(outputMutex);
        if (outputHeld) {
            waitingStarts.push_back({std::move(start), std::move(owner), true});
            return;
        }
    }
    // An owner that has already gone drops start even when output is not held.
    if (owner.lock()) start();
}

ContextScope::ContextScope(ALCcontext* context) {
    if (!context) return;
    // previous_ may be null (no current context) and is restored as null.
    previous_ = alcGetCurrentContext();
    if (previous_ != context) {
        alcMakeContextCurrent(context);
        switched_ = true;
    }
}

ContextScope::~ContextScope() {
    if (switched_) alcMakeContextCurrent(previous_);
}

}  // namespace platform::audio
