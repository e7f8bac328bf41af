#include "platform/audio/OutputDevice.h"

#include <AL/alext.h>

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
    alcGetIntegerv(device, ALC_FREQUENCY, 1, &rate);
    out->sampleRate_ = rate;
    return out;
}

std::shared_ptr<OutputDevice> OutputDevice::openLoopback(int sampleRate, std::string* error) {
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
        if (error) *error = "ALC_SOFT_loopback is not available";
        return nullptr;
    }
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    ALCdevice* device = open ? open(nullptr) : nullptr;
    if (!device) {
        if (error) *error = "cannot open a loopback device";
        return nullptr;
    }
    std::shared_ptr<OutputDevice> out(new OutputDevice);
    out->device_ = device;
    out->loopback_ = true;
    out->sampleRate_ = sampleRate;
    out->attributes_ = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                        ALC_FREQUENCY, sampleRate};
    if (alcIsExtensionPresent(device, "ALC_SOFT_HRTF")) {
        out->attributes_.push_back(ALC_HRTF_SOFT);
        out->attributes_.push_back(ALC_FALSE);
    }
    return out;
}

OutputDevice::~OutputDevice() {
    if (device_) alcCloseDevice(device_);
}

ALCcontext* OutputDevice::createContext() {
    std::vector<ALCint> attributes = attributes_;
    attributes.push_back(0);
    return alcCreateContext(device_, attributes.size() > 1 ? attributes.data() : nullptr);
}

void OutputDevice::render(float* out, int frames) {
    if (!loopback_ || frames <= 0) return;
    static auto renderSamples =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (renderSamples) renderSamples(device_, out, frames);
}

std::vector<float> OutputDevice::render(int frames) {
    std::vector<float> out(size_t(frames > 0 ? frames : 0) * 2, 0.0f);
    render(out.data(), frames);
    return out;
}

namespace {
std::mutex providerMutex;
DeviceProvider provider;
std::weak_ptr<OutputDevice> sharedDefault;
// The default device being opened ahead, with the reason it could not be.
struct Opened {
    std::shared_ptr<OutputDevice> device;
    std::string error;
};
std::future<Opened> openingAhead;
// Why the provider gave no device; set, it is not asked again. Opening a
// device that is not there makes the sound libraries write lines of their
// own each time (ALSA's and OpenAL's), and music asks at every start and
// resume: a machine without sound hears of it once a run.
std::optional<std::string> noDevice;
}  // namespace

void openDefaultDeviceAhead() {
    std::lock_guard lock(providerMutex);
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
            Opened opened = openingAhead.get();  // waits for it
            device = std::move(opened.device);
            if (!device && !opened.error.empty()) why = opened.error;
            sharedDefault = device;
        } else if (!device) {
            device = OutputDevice::openDefault(&why);
            sharedDefault = device;
        }
    }
    if (!device) {
        noDevice = why;
        if (error) *error = why;
    }
    return device;
}

ContextScope::ContextScope(ALCcontext* context) {
    if (!context) return;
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
