// Audio-session stand-in. Linux has no audio session: this keeps the
// session's properties (category, activation, route, hardware values) in the
// process, answers "other audio is playing" with no (tests may say yes), and
// lets tests raise interruptions and route changes. Listeners are called on
// the run loop given at initialisation (the main loop).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ns {
class RunLoop;
}

namespace platform::audio {

constexpr uint32_t fourCC(char const (&s)[5]) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

// Result codes of the session (0 is success).
enum SessionStatus : int32_t {
    kSessionNoError = 0,
    kSessionNotInitialized = int32_t(fourCC("!ini")),
    kSessionAlreadyInitialized = int32_t(fourCC("init")),
    kSessionInitializationError = int32_t(fourCC("ini?")),
    kSessionUnsupportedProperty = int32_t(fourCC("pty?")),
    kSessionBadPropertySize = int32_t(fourCC("!siz")),
    kSessionNotActive = int32_t(fourCC("!act")),
    kSessionNoHardware = int32_t(fourCC("nohw")),
    kSessionNoCategorySet = int32_t(fourCC("?cat")),
    kSessionIncompatibleCategory = int32_t(fourCC("!cat")),
};

enum InterruptionState : uint32_t { kEndInterruption = 0, kBeginInterruption = 1 };

// Categories.
constexpr uint32_t kCategoryAmbient = fourCC("ambi");
constexpr uint32_t kCategorySoloAmbient = fourCC("solo");
constexpr uint32_t kCategoryMediaPlayback = fourCC("medi");

// What a route-change listener receives as its data.
struct RouteChange {
    std::string oldRoute;
    int reason = 0;
};

class SessionService {
public:
    using InterruptionListener = std::function<void(uint32_t state)>;
    using PropertyListener = std::function<void(uint32_t property, void const* data)>;

    static SessionService& shared();

    // `loop` null means the main run loop. A second call answers
    // kSessionAlreadyInitialized (and replaces the listener).
    int32_t initialize(ns::RunLoop* loop, InterruptionListener listener);
    int32_t setActive(bool active);
    bool isActive() const { return active_; }

    int32_t getUInt32(uint32_t property, uint32_t* out) const;
    int32_t getFloat(uint32_t property, float* out) const;
    int32_t getDouble(uint32_t property, double* out) const;
    int32_t getString(uint32_t property, std::string* out) const;
    int32_t setUInt32(uint32_t property, uint32_t value);
    int32_t setFloat(uint32_t property, float value);
    int32_t setDouble(uint32_t property, double value);
    int32_t addPropertyListener(uint32_t property, PropertyListener listener);

    // --- what the system would do; tests drive these ---
    void setOtherAudioPlaying(bool playing) { otherAudioPlaying_ = playing; }
    // Pauses every output queue, makes the session inactive and tells the
    // listener (on the loop).
    void beginInterruption();
    void endInterruption();
    void changeRoute(std::string const& route, int reason);
    void setOutputVolume(float volume);
    // Forgets everything (tests).
    void reset();
    // Every category set since the last reset, in order (tests).
    std::vector<uint32_t> const& categoryHistory() const { return categories_; }

private:
    SessionService();
    enum class Kind { UInt32, Float, Double, String };
    struct Value {
        Kind kind;
        uint32_t u = 0;
        float f = 0;
        double d = 0;
        std::string s;
        bool writable = false;
        bool readable = true;
    };
    int32_t find(uint32_t property, Kind kind, Value const** out) const;
    void post(std::function<void()> task);
    void notify(uint32_t property, void const* data);

    ns::RunLoop* loop_ = nullptr;
    bool initialized_ = false;
    bool active_ = false;
    bool otherAudioPlaying_ = false;
    InterruptionListener interruption_;
    std::map<uint32_t, Value> values_;
    std::multimap<uint32_t, PropertyListener> listeners_;
    std::vector<uint32_t> categories_;
};

}  // namespace platform::audio
