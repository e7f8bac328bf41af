// CCParticleSystem: a node that emits, ages, moves and recolours a fixed pool
// of particles. It draws nothing itself: every step hands each live particle
// to updateQuadWithParticle() and ends with postStep(); the renderers
// (CCQuadParticleSystem, CCPointParticleSystem) fill those hooks and draw.
//
// Two emitter modes:
//  - gravity: particles fly from the birth area with a speed in a direction,
//    pulled by gravity and by radial and tangential accelerations;
//  - radius: particles circle the emitter origin at an angular speed while
//    their radius runs from a start radius to an end radius.
//
// Every randomised value is base + variance * r with one draw r in [-1, 1)
// from ccRandomMinus1To1(), in a fixed order per particle, so a seeded
// random() stream gives the same particles every run.
//
// The pool is allocated once; live particles are the first particleCount()
// records, and a dead particle's slot is filled with the last live one.
//
// Emitters can be read from a particle property list (initWithFile /
// initWithDictionary). The list is untrusted: keys of the wrong kind and
// unusable values fail an assertion (ns::AssertionError) that names the key,
// and nothing half-built is returned.
#pragma once

#include <string>

#include "engine/base/ccBlendFunc.h"
#include "engine/base/ccTypes.h"
#include "engine/nodes/CCNode.h"
#include "engine/textures/CCTexture2D.h"
#include "platform/foundation/Ref.h"

namespace ns::plist {
class Value;
}

// Emitter modes.
enum { kCCParticleModeGravity = 0, kCCParticleModeRadius = 1 };
// Position types: Free (0) leaves particles where they were born in the
// world when the emitter moves; any other value moves them with it.
enum { kCCPositionTypeFree = 0, kCCPositionTypeGrouped = 1 };
// `duration` of an emitter that never stops.
inline constexpr float kCCParticleDurationInfinity = -1;
// `endSize` that keeps every particle at its start size.
inline constexpr float kCCParticleStartSizeEqualToEndSize = -1;
// `endRadius` that keeps the radius constant.
inline constexpr float kCCParticleStartRadiusEqualToEndRadius = -1;
// The largest pool a particle list may ask for ("maxParticles").
inline constexpr int kCCParticleMaxListCapacity = 65536;

struct sCCParticle {
    CGPoint pos;            // relative to the emitter origin
    CGPoint startPos;       // emitter origin in the world at birth (position type Free)
    ccColor4F color;
    ccColor4F deltaColor;   // per second
    float size = 0;
    float deltaSize = 0;
    float rotation = 0;     // degrees
    float deltaRotation = 0;
    float timeToLive = 0;
    // gravity mode
    CGPoint dir;            // velocity, points per second
    float radialAccel = 0;
    float tangentialAccel = 0;
    // radius mode
    float angle = 0;              // radians
    float degreesPerSecond = 0;   // radians per second, despite the name
    float radius = 0;
    float deltaRadius = 0;
};

class CCParticleSystem : public CCNode {
public:
    CCParticleSystem() = default;

    // Refused: throws ns::Exception "Particle.init" (use initWithTotalParticles).
    bool init();
    // A pool of n zero-filled particles, active, gravity mode, position type
    // Free, blend (ONE, ONE_MINUS_SRC_ALPHA), every parameter 0; schedules
    // update() at priority 1. False ("Particle system: not enough memory"
    // logged) when the pool cannot be had.
    virtual bool initWithTotalParticles(unsigned numberOfParticles);
    // A particle list, resolved through CCFileUtils. A missing or unreadable
    // file fails "Particles: file not found".
    bool initWithFile(const std::string& path);
    // The loader: see the class comment.
    bool initWithDictionary(const ns::plist::Value& dictionary);
    // Autoreleased system of the class named, read from a file.
    template <class T = CCParticleSystem> static T* particleWithFile(const std::string& path);

    // Adds one particle unless the pool is full.
    bool addParticle();
    void initParticle(sCCParticle* particle);
    void stopSystem();
    void resetSystem();
    // Also when totalParticles was lowered below the live count.
    bool isFull() const { return particleCount_ >= totalParticles_; }

    // The step: emission, ageing and moving, the hooks.
    void update(float dt) override;

    // Hooks of the renderers: each live particle with its drawn position, once
    // per step in pool order; then postStep.
    virtual void updateQuadWithParticle(sCCParticle* particle, CGPoint newPosition) {}
    virtual void postStep() {}

    // ---- texture and blending ----
    CCTexture2D* texture() const { return texture_.get(); }
    // Without premultiplied alpha the resting blend (ONE, ...) becomes
    // (SRC_ALPHA, ONE_MINUS_SRC_ALPHA).
    virtual void setTexture(CCTexture2D* texture);
    ccBlendFunc blendFunc() const { return blendFunc_; }
    void setBlendFunc(ccBlendFunc blend) { blendFunc_ = blend; }
    bool blendAdditive() const;
    void setBlendAdditive(bool additive);

    // ---- plain properties ----
    bool active() const { return active_; }
    unsigned particleCount() const { return particleCount_; }
    unsigned particleIdx() const { return particleIdx_; }
    float duration() const { return duration_; }
    void setDuration(float d) { duration_ = d; }
    float elapsed() const { return elapsed_; }
    CGPoint centerOfGravity() const { return centerOfGravity_; }
    void setCenterOfGravity(CGPoint p) { centerOfGravity_ = p; }
    CGPoint posVar() const { return posVar_; }
    void setPosVar(CGPoint p) { posVar_ = p; }
    float life() const { return life_; }
    void setLife(float v) { life_ = v; }
    float lifeVar() const { return lifeVar_; }
    void setLifeVar(float v) { lifeVar_ = v; }
    float angle() const { return angle_; }
    void setAngle(float v) { angle_ = v; }
    float angleVar() const { return angleVar_; }
    void setAngleVar(float v) { angleVar_ = v; }
    ccColor4F startColor() const { return startColor_; }
    void setStartColor(ccColor4F c) { startColor_ = c; }
    ccColor4F startColorVar() const { return startColorVar_; }
    void setStartColorVar(ccColor4F c) { startColorVar_ = c; }
    ccColor4F endColor() const { return endColor_; }
    void setEndColor(ccColor4F c) { endColor_ = c; }
    ccColor4F endColorVar() const { return endColorVar_; }
    void setEndColorVar(ccColor4F c) { endColorVar_ = c; }
    float startSpin() const { return startSpin_; }
    virtual void setStartSpin(float v) { startSpin_ = v; }
    float startSpinVar() const { return startSpinVar_; }
    virtual void setStartSpinVar(float v) { startSpinVar_ = v; }
    float endSpin() const { return endSpin_; }
    virtual void setEndSpin(float v) { endSpin_ = v; }
    float endSpinVar() const { return endSpinVar_; }
    virtual void setEndSpinVar(float v) { endSpinVar_ = v; }
    float startSize() const { return startSize_; }
    virtual void setStartSize(float v) { startSize_ = v; }
    float startSizeVar() const { return startSizeVar_; }
    void setStartSizeVar(float v) { startSizeVar_ = v; }
    float endSize() const { return endSize_; }
    virtual void setEndSize(float v) { endSize_ = v; }
    float endSizeVar() const { return endSizeVar_; }
    void setEndSizeVar(float v) { endSizeVar_ = v; }
    float emissionRate() const { return emissionRate_; }
    void setEmissionRate(float v) { emissionRate_ = v; }
    unsigned totalParticles() const { return totalParticles_; }
    // Clamped to the pool's capacity (the pool never grows).
    void setTotalParticles(unsigned n);
    unsigned capacity() const { return capacity_; }
    int positionType() const { return positionType_; }
    void setPositionType(int type) { positionType_ = type; }
    bool autoRemoveOnFinish() const { return autoRemoveOnFinish_; }
    void setAutoRemoveOnFinish(bool v) { autoRemoveOnFinish_ = v; }
    int emitterMode() const { return emitterMode_; }
    void setEmitterMode(int mode) { emitterMode_ = mode; }

    // ---- gravity-mode properties (fail "Particle Mode should be Gravity") ----
    CGPoint gravity() const;
    void setGravity(CGPoint g);
    float speed() const;
    void setSpeed(float v);
    float speedVar() const;
    void setSpeedVar(float v);
    float tangentialAccel() const;
    void setTangentialAccel(float v);
    float tangentialAccelVar() const;
    void setTangentialAccelVar(float v);
    float radialAccel() const;
    void setRadialAccel(float v);
    float radialAccelVar() const;
    void setRadialAccelVar(float v);
    // ---- radius-mode properties (fail "Particle Mode should be Radius") ----
    float startRadius() const;
    void setStartRadius(float v);
    float startRadiusVar() const;
    void setStartRadiusVar(float v);
    float endRadius() const;
    void setEndRadius(float v);
    float endRadiusVar() const;
    void setEndRadiusVar(float v);
    float rotatePerSecond() const;
    void setRotatePerSecond(float v);
    float rotatePerSecondVar() const;
    void setRotatePerSecondVar(float v);

    // The pool, for the renderers and tests: capacity() records, the first
    // particleCount() alive.
    sCCParticle* particles() { return particles_.data(); }
    const sCCParticle* particles() const { return particles_.data(); }

protected:
    ~CCParticleSystem() override;

    bool active_ = true;
    float duration_ = 0;
    float elapsed_ = 0;
    CGPoint centerOfGravity_;
    CGPoint posVar_;
    float angle_ = 0, angleVar_ = 0;
    int emitterMode_ = kCCParticleModeGravity;
    struct GravityMode {
        CGPoint gravity;
        float speed = 0, speedVar = 0;
        float tangentialAccel = 0, tangentialAccelVar = 0;
        float radialAccel = 0, radialAccelVar = 0;
    } modeA_;
    struct RadiusMode {
        float startRadius = 0, startRadiusVar = 0;
        float endRadius = 0, endRadiusVar = 0;
        float rotatePerSecond = 0, rotatePerSecondVar = 0;
    } modeB_;
    float startSize_ = 0, startSizeVar_ = 0, endSize_ = 0, endSizeVar_ = 0;
    float life_ = 0, lifeVar_ = 0;
    ccColor4F startColor_, startColorVar_, endColor_, endColorVar_;
    float startSpin_ = 0, startSpinVar_ = 0, endSpin_ = 0, endSpinVar_ = 0;
    std::vector<sCCParticle> particles_;
    unsigned capacity_ = 0;
    unsigned totalParticles_ = 0;
    unsigned particleCount_ = 0;
    float emissionRate_ = 0;
    float emitCounter_ = 0;
    ns::Ref<CCTexture2D> texture_;
    ccBlendFunc blendFunc_{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    int positionType_ = kCCPositionTypeFree;
    bool autoRemoveOnFinish_ = false;
    unsigned particleIdx_ = 0;

private:
    void readDictionary(const ns::plist::Value& dictionary);
    void loadTexture(const ns::plist::Value& dictionary);
};

template <class T> T* CCParticleSystem::particleWithFile(const std::string& path) {
    T* system = new T();
    try {
        if (!system->initWithFile(path)) {
            system->release();
            return nullptr;
        }
    } catch (...) {
        system->release();
        throw;
    }
    return ns::autoreleased(system);
}
