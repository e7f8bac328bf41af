// Loopback rendering helpers for the sound tests: the engines are built on an
// OpenAL Soft loopback device, and the mix is rendered into memory.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/audio/OutputDevice.h"

namespace soundtest {

constexpr int kRate = 44100;

inline double rms(std::vector<float> const& samples) {
    if (samples.empty()) return 0.0;
    double sum = 0;
    for (float s : samples) sum += double(s) * s;
    return std::sqrt(sum / double(samples.size()));
}

// A loopback device shared by everything a test builds; `render` mixes
// every context on it.
struct Loopback {
    std::shared_ptr<platform::audio::OutputDevice> device;

    Loopback() : device(platform::audio::OutputDevice::openLoopback(kRate)) {}
    explicit operator bool() const { return device != nullptr; }
    platform::audio::DeviceProvider provider() const {
        auto d = device;
        return [d] { return d; };
    }
    // Renders and discards `frames` (lets gain ramps and declicking settle),
    // then renders `frames` more and returns their RMS level.
    double level(int frames = 4096) const {
        device->render(1024);
        return rms(device->render(frames));
    }
};

}  // namespace soundtest
