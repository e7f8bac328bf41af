/*
 * Wraps the shared audio session service. It offers typed getters and setters for session
 * properties keyed by four-character codes, and turns failing status codes into exceptions through
 * check(), or into log lines for the category and for activation. It also relays four
 * property-change notifications to registered observers. The listeners are registered on the first
 * addObserver and are never removed; later observers share them.
 */
#include "sound/AudioSession.h"

#include <memory>
#include <set>

#include "platform/audio/AudioSessionService.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"

namespace Zentor {

using platform::audio::fourCC;
using platform::audio::SessionService;

namespace {

// Created on the first addObserver. Each pointer is held once. Events reach observers through
// these raw pointers, so an observer must be removed before it is destroyed.
std::unique_ptr<std::set<AudioSessionObserver*>> observers;   // not owned
// Cleared only by resetForTesting.
bool propertyListenerRegistered = false;

void check(int32_t status) {
    // Any nonzero status throws an ns::Exception named AudioSessionException, carrying the text
    // from descriptionForCode.
    if (status != 0) throw ns::Exception("AudioSessionException", AudioSession::descriptionForCode(status));
}

uint32_t getUInt32(uint32_t property) {
    // A failed read throws, so a zero from these getters is a real value, not an error.
    uint32_t value = 0;
    check(SessionService::shared().getUInt32(property, &value));
    return value;
}
float getFloat(uint32_t property) {
    float value = 0;
    check(SessionService::shared().getFloat(property, &value));
    return value;
}
double getDouble(uint32_t property) {
    double value = 0;
    check(SessionService::shared().getDouble(property, &value));
    return value;
}

// Visits a copy, so an observer removed while being told still hears this event.
template <class F> void forEachObserver(F call) {
    if (!observers) return;
    // Observers added during the loop are not told this event.
    std::set<AudioSessionObserver*> const copy = *observers;
    for (AudioSessionObserver* observer : copy) call(*observer);
}

// The data pointer's type depends on the property: a RouteChange for route changes, a float for
// volume, and a uint32_t flag for the other two. Any other property is ignored.
void propertyChanged(uint32_t property, void const* data) {
    if (property == fourCC("roch"))
        AudioSession::audioRouteChanged(data);
    else if (property == fourCC("chov"))
        AudioSession::outputVolumeChanged(data);
    else if (property == fourCC("aiav"))
        AudioSession::audioInputAvailableChanged(data);
    else if (property == fourCC("died"))
        AudioSession::serverDied(data);
}

}  // namespace

uint32_t AudioSession::overrideCategoryEnableBluetoothInput() { return getUInt32(fourCC("cblu")); }
void AudioSession::setOverrideCategoryEnableBluetoothInput(uint32_t v) { check(SessionService::shared().setUInt32(fourCC("cblu"), v)); }
uint32_t AudioSession::overrideCategoryDefaultToSpeaker() { return getUInt32(fourCC("cspk")); }
void AudioSession::setOverrideCategoryDefaultToSpeaker(uint32_t v) { check(SessionService::shared().setUInt32(fourCC("cspk"), v)); }
uint32_t AudioSession::overrideCategoryMixWithOthers() { return getUInt32(fourCC("cmix")); }
void AudioSession::setOverrideCategoryMixWithOthers(uint32_t v) { check(SessionService::shared().setUInt32(fourCC("cmix"), v)); }
uint32_t AudioSession::otherMixableAudioShouldDuck() { return getUInt32(fourCC("duck")); }
void AudioSession::setOtherMixableAudioShouldDuck(uint32_t v) { check(SessionService::shared().setUInt32(fourCC("duck"), v)); }
// This override can only be set; no getter reads it back.
void AudioSession::setOverrideAudioRoute(uint32_t v) { check(SessionService::shared().setUInt32(fourCC("ovrd"), v)); }
float AudioSession::currentHardwareIOBufferDuration() { return getFloat(fourCC("chbd")); }
float AudioSession::currentHardwareOutputLatency() { return getFloat(fourCC("colt")); }
float AudioSession::currentHardwareInputLatency() { return getFloat(fourCC("cilt")); }
float AudioSession::currentHardwareOutputVolume() { return getFloat(fourCC("chov")); }
uint32_t AudioSession::currentHardwareOutputNumberChannels() { return getUInt32(fourCC("choc")); }
uint32_t AudioSession::currentHardwareInputNumberChannels() { return getUInt32(fourCC("chic")); }
double AudioSession::currentHardwareSampleRate() { return getDouble(fourCC("chsr")); }
bool AudioSession::audioInputAvailable() { return getUInt32(fourCC("aiav")) != 0; }
bool AudioSession::otherAudioIsPlaying() { return getUInt32(fourCC("othr")) != 0; }
std::string AudioSession::audioRoute() {
    std::string route;
    check(SessionService::shared().getString(fourCC("rout"), &route));
    return route;
}
uint32_t AudioSession::audioCategory() { return getUInt32(fourCC("acat")); }
void AudioSession::setAudioCategory(uint32_t category) {
    // Unlike the other setters, a failure here is only logged, and the call returns normally.
    if (int32_t status = SessionService::shared().setUInt32(fourCC("acat"), category))
        ns::Log("Cannot set the audio session category: %@", descriptionForCode(status));
}
float AudioSession::preferredHardwareIOBufferDuration() { return getFloat(fourCC("iobd")); }
void AudioSession::setPreferredHardwareIOBufferDuration(float s) { check(SessionService::shared().setFloat(fourCC("iobd"), s)); }
double AudioSession::preferredHardwareSampleRate() { return getDouble(fourCC("hwsr")); }
void AudioSession::setPreferredHardwareSampleRate(double r) { check(SessionService::shared().setDouble(fourCC("hwsr"), r)); }

// Failures are logged rather than thrown, so the caller cannot tell whether the session became
// active.
void AudioSession::activate() {
    if (int32_t status = SessionService::shared().setActive(true))
        ns::Log("Cannot activate audio session: %@", descriptionForCode(status));
}

void AudioSession::deactivate() {
    if (int32_t status = SessionService::shared().setActive(false))
        ns::Log("Cannot deactivate audio session: %@", descriptionForCode(status));
}

std::string AudioSession::descriptionForCode(long code) {
    // The code is cut to 32 bits to match the four-character constants. Zero reads "no error", and
    // any code not listed reads "unknown error".
    switch (uint32_t(code)) {
    case 0: return "no error";
    case fourCC("!ini"): return "audio session not initialized";
    case fourCC("init"): return "audio session already initialized";
    case fourCC("ini?"): return "error initializing audio session";
    case fourCC("pty?"): return "unsuported audio session property";
    case fourCC("!siz"): return "bad audio session property size";
    case fourCC("!act"): return "audio session not active";
    case fourCC("nohw"): return "audio session hardware error";
    case fourCC("?cat"): return "no audio session category set";
    case fourCC("!cat"): return "the audio session category cannot be used for the attempted audio operation";
    default: return "unknown error";
    }
}

void AudioSession::addObserver(AudioSessionObserver* observer) {
    if (!observers) observers = std::make_unique<std::set<AudioSessionObserver*>>();
    observers->insert(observer);
    // Registration happens once. Removing every observer leaves the listeners in place, and they
    // then visit an empty set.
    if (!propertyListenerRegistered) registerPropertyChangeListener();
}

void AudioSession::removeObserver(AudioSessionObserver* observer) {
    if (observers) observers->erase(observer);
}

void AudioSession::registerPropertyChangeListener() {
    auto& service = SessionService::shared();
    // All four properties go through the same propertyChanged dispatcher.
    for (uint32_t property : {fourCC("roch"), fourCC("chov"), fourCC("aiav"), fourCC("died")})
        service.addPropertyListener(property, propertyChanged);
    propertyListenerRegistered = true;
}

void AudioSession::serverDied(void const* data) {
    // Any nonzero value means the server died.
    bool died = *static_cast<uint32_t const*>(data) != 0;
    forEachObserver([&](AudioSessionObserver& o) { o.audioServerDied(died); });
}

void AudioSession::audioInputAvailableChanged(void const* data) {
    bool available = *static_cast<uint32_t const*>(data) != 0;
    forEachObserver([&](AudioSessionObserver& o) { o.audioInputAvailable(available); });
}

void AudioSession::outputVolumeChanged(void const* data) {
    float volume = *static_cast<float const*>(data);
    forEachObserver([&](AudioSessionObserver& o) { o.hardwareOutputVolumeChanged(volume); });
}

void AudioSession::audioRouteChanged(void const* data) {
    auto const& change = *static_cast<platform::audio::RouteChange const*>(data);
    // The new route is read from the session now, and that read can throw inside the notification.
    // The old route and the reason come from the change payload.
    std::string newRoute = audioRoute();
    forEachObserver([&](AudioSessionObserver& o) { o.audioRouteChangedFrom(change.oldRoute, newRoute, change.reason); });
}

void AudioSession::resetForTesting() {
    // The service's listeners are not removed. Clearing the flag makes the next addObserver
    // register them again.
    observers.reset();
    propertyListenerRegistered = false;
}

}  // namespace Zentor
