/*
 * Keeps an audio session's state inside the process. reset builds a table keyed by four-character
 * codes, and each entry records a value kind, whether it can be read or written, and a default.
 * Every getter and setter goes through find, which checks initialisation, existence and kind in
 * that order. The test hooks change values directly and post listener or interruption callbacks to
 * the loop chosen at initialize, or to the main loop.
 */
#include "platform/audio/AudioSessionService.h"

#include "platform/audio/AudioQueueService.h"
#include "platform/foundation/RunLoop.h"

namespace platform::audio {

SessionService& SessionService::shared() {
    // Built on first use and lives for the rest of the program, which the lambdas capturing this
    // rely on.
    static SessionService service;
    return service;
}

// The property table exists from construction, but every accessor refuses until initialize is
// called.
SessionService::SessionService() { reset(); }

void SessionService::reset() {
    loop_ = nullptr;
    initialized_ = false;
    active_ = false;
    otherAudioPlaying_ = false;
    interruption_ = nullptr;
    listeners_.clear();
    categories_.clear();
    values_.clear();
    auto add = [&](char const(&id)[5], Kind kind, bool writable) -> Value& {
        // operator[] creates the entry with default fields, and only kind and the flags are set
        // here.
        Value& v = values_[fourCC(id)];
        v.kind = kind;
        v.writable = writable;
        return v;
    };
    add("cblu", Kind::UInt32, true);
    add("cspk", Kind::UInt32, true);
    add("cmix", Kind::UInt32, true);
    add("duck", Kind::UInt32, true);
    // Write-only: setUInt32 accepts it, while getUInt32 answers unsupported.
    add("ovrd", Kind::UInt32, true).readable = false;
    add("chbd", Kind::Float, false).f = 0.023f;
    add("colt", Kind::Float, false).f = 0.0f;
    add("cilt", Kind::Float, false).f = 0.0f;
    add("chov", Kind::Float, false).f = 1.0f;
    add("choc", Kind::UInt32, false).u = 2;
    add("chic", Kind::UInt32, false).u = 0;
    add("chsr", Kind::Double, false).d = 44100.0;
    add("aiav", Kind::UInt32, false).u = 0;
    add("othr", Kind::UInt32, false);
    add("rout", Kind::String, false).s = "Speaker";
    add("acat", Kind::UInt32, true).u = kCategorySoloAmbient;
    add("iobd", Kind::Float, true).f = 0.023f;
    add("hwsr", Kind::Double, true).d = 44100.0;
}

int32_t SessionService::initialize(ns::RunLoop* loop, InterruptionListener listener) {
    // The loop and the listener are replaced even on a second call, before it is refused.
    loop_ = loop ? loop : &ns::RunLoop::main();
    interruption_ = std::move(listener);
    if (initialized_) return kSessionAlreadyInitialized;
    initialized_ = true;
    return kSessionNoError;
}

int32_t SessionService::setActive(bool active) {
    if (!initialized_) return kSessionNotInitialized;
    active_ = active;
    return kSessionNoError;
}

int32_t SessionService::find(uint32_t property, Kind kind, Value const** out) const {
    if (!initialized_) return kSessionNotInitialized;
    auto it = values_.find(property);
    if (it == values_.end()) return kSessionUnsupportedProperty;
    // A kind mismatch reports bad size: getFloat on "acat", a UInt32, gives
    // kSessionBadPropertySize.
    if (it->second.kind != kind) return kSessionBadPropertySize;
    *out = &it->second;
    return kSessionNoError;
}

int32_t SessionService::getUInt32(uint32_t property, uint32_t* out) const {
    Value const* v = nullptr;
    if (int32_t status = find(property, Kind::UInt32, &v)) return status;
    // Only checked for UInt32 values, the only kind with an unreadable entry.
    if (!v->readable) return kSessionUnsupportedProperty;
    *out = property == fourCC("othr") ? uint32_t(otherAudioPlaying_) : v->u;
    return kSessionNoError;
}

int32_t SessionService::getFloat(uint32_t property, float* out) const {
    Value const* v = nullptr;
    if (int32_t status = find(property, Kind::Float, &v)) return status;
    *out = v->f;
    return kSessionNoError;
}

int32_t SessionService::getDouble(uint32_t property, double* out) const {
    Value const* v = nullptr;
    if (int32_t status = find(property, Kind::Double, &v)) return status;
    *out = v->d;
    return kSessionNoError;
}

int32_t SessionService::getString(uint32_t property, std::string* out) const {
    Value const* v = nullptr;
    if (int32_t status = find(property, Kind::String, &v)) return status;
    *out = v->s;
    return kSessionNoError;
}

int32_t SessionService::setUInt32(uint32_t property, uint32_t value) {
    Value const* v = nullptr;
    if (int32_t status = find(property, Kind::UInt32, &v)) return status;
    if (!v->writable) return kSessionUnsupportedProperty;
    // Written through operator[] because v is const; find has already proved the entry exists.
    values_[property].u = value;
    // Every category write is recorded, including repeats of the same value.
    if (property == fourCC("acat")) categories_.push_back(value);
    return kSessionNoError;
}

int32_t SessionService::setFloat(uint32_t property, float value) {
    Value const* v = nullptr;
    if (int32_t status = find(property, Kind::Float, &v)) return status;
    if (!v->writable) return kSessionUnsupportedProperty;
    values_[property].f = value;
    return kSessionNoError;
}

int32_t SessionService::setDouble(uint32_t property, double value) {
    Value const* v = nullptr;
    if (int32_t status = find(property, Kind::Double, &v)) return status;
    if (!v->writable) return kSessionUnsupportedProperty;
    values_[property].d = value;
    return kSessionNoError;
}

int32_t SessionService::addPropertyListener(uint32_t property, PropertyListener listener) {
    if (!initialized_) return kSessionNotInitialized;
    // Several listeners may share a property; equal keys keep insertion order, so notify calls
    // them in registration order.
    listeners_.emplace(property, std::move(listener));
    return kSessionNoError;
}

void SessionService::post(std::function<void()> task) {
    (loop_ ? *loop_ : ns::RunLoop::main()).perform(std::move(task));
}

void SessionService::notify(uint32_t property, void const* data) {
    auto range = listeners_.equal_range(property);
    // Calls run on a copy, so a listener that registers more listeners does not disturb the
    // iteration.
    std::vector<PropertyListener> copy;
    for (auto it = range.first; it != range.second; ++it) copy.push_back(it->second);
    for (auto& listener : copy) listener(property, data);
}

void SessionService::beginInterruption() {
    // Queues pause at once, while the listener hears of it later on the loop; active_ is cleared
    // even when the session was never initialised.
    OutputQueue::interruptAll();
    active_ = false;
    post([this] {
        if (interruption_) interruption_(kBeginInterruption);
    });
}

void SessionService::endInterruption() {
    // Neither reactivates the session nor restarts any queue.
    post([this] {
        if (interruption_) interruption_(kEndInterruption);
    });
}

void SessionService::changeRoute(std::string const& route, int reason) {
    // The old route is captured before the overwrite; the lambda's copy keeps the data pointer
    // valid while the listeners run.
    RouteChange change{values_[fourCC("rout")].s, reason};
    values_[fourCC("rout")].s = route;
    post([this, change] { notify(fourCC("roch"), &change); });
}

void SessionService::setOutputVolume(float volume) {
    values_[fourCC("chov")].f = volume;
    // The new value is stored at once, and the listeners receive a pointer to the lambda's own
    // copy.
    post([this, volume] { notify(fourCC("chov"), &volume); });
}

}  // namespace platform::audio
