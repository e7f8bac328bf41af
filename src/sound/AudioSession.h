// Class-only wrapper of the audio session (over the platform stand-in
// platform::audio::SessionService): typed properties, activation, observers
// of session events and readable texts for the session's result codes.
//
// Getters and most setters throw ns::Exception named "AudioSessionException"
// whose reason is descriptionForCode(code); setAudioCategory, activate and
// deactivate only log.
#pragma once

#include <cstdint>
#include <string>

namespace Zentor {

// Told of session events; bodies are empty by default (an observer that does
// not care about an event simply does nothing).
class AudioSessionObserver {
public:
    virtual ~AudioSessionObserver() = default;
    virtual void audioServerDied(bool) {}
    virtual void audioInputAvailable(bool) {}
    virtual void hardwareOutputVolumeChanged(float) {}
    virtual void audioRouteChangedFrom(std::string const& oldRoute, std::string const& newRoute, int reason) {}
};

class AudioSession {
public:
    AudioSession() = delete;

    static uint32_t overrideCategoryEnableBluetoothInput();
    static void setOverrideCategoryEnableBluetoothInput(uint32_t value);
    static uint32_t overrideCategoryDefaultToSpeaker();
    static void setOverrideCategoryDefaultToSpeaker(uint32_t value);
    static uint32_t overrideCategoryMixWithOthers();
    static void setOverrideCategoryMixWithOthers(uint32_t value);
    static uint32_t otherMixableAudioShouldDuck();
    static void setOtherMixableAudioShouldDuck(uint32_t value);
    static void setOverrideAudioRoute(uint32_t value);
    static float currentHardwareIOBufferDuration();
    static float currentHardwareOutputLatency();
    static float currentHardwareInputLatency();
    static float currentHardwareOutputVolume();
    static uint32_t currentHardwareOutputNumberChannels();
    static uint32_t currentHardwareInputNumberChannels();
    static double currentHardwareSampleRate();
    static bool audioInputAvailable();
    static bool otherAudioIsPlaying();
    static std::string audioRoute();
    static uint32_t audioCategory();
    static void setAudioCategory(uint32_t category);   // logs on failure
    static float preferredHardwareIOBufferDuration();
    static void setPreferredHardwareIOBufferDuration(float seconds);
    static double preferredHardwareSampleRate();
    static void setPreferredHardwareSampleRate(double rate);

    static void activate();     // logs on failure
    static void deactivate();   // logs on failure

    static std::string descriptionForCode(long code);

    // Observers are not owned; the first one registers the property listener.
    static void addObserver(AudioSessionObserver* observer);
    static void removeObserver(AudioSessionObserver* observer);
    static void registerPropertyChangeListener();

    // Forwarded session events (the data as the session hands it over).
    static void serverDied(void const* data);
    static void audioInputAvailableChanged(void const* data);
    static void outputVolumeChanged(void const* data);
    static void audioRouteChanged(void const* data);

    // Forgets observers and the listener registration (tests).
    static void resetForTesting();
};

}  // namespace Zentor
