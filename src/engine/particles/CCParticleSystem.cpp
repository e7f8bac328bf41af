/*
 * Runs a particle pool held in particles_. initWithTotalParticles sizes the pool and schedules
 * update() every frame; initWithDictionary fills the emitter parameters from a property list and
 * refuses malformed values by throwing. Each update() first emits new particles at emissionRate_
 * into the slot after the live ones. It then ages, moves and recolours every live particle,
 * swapping dead ones out so the live ones stay packed at the front, and passes each to the
 * renderer hook updateQuadWithParticle before postStep(). Gravity mode (modeA_) moves particles by
 * velocity and acceleration; radius mode (modeB_) moves them around a circle whose radius changes
 * over time.
 */
#include "engine/particles/CCParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <optional>

#include "engine/base/CCFileUtils.h"
#include "engine/support/CGPointExtension.h"
#include "engine/support/ZipUtils.h"
#include "engine/support/base64.h"
#include "engine/support/ccRandom.h"
#include "engine/textures/CCTextureCache.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/plist/PropertyList.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Fails like an assertion, with a message made at run time.
[[noreturn]] void refuse(const std::string& message) {
    // Logs first, then throws ns::AssertionError, so callers see the message even if the exception
    // is caught.
    ns::Log("%@", message);
    throw ns::AssertionError(message);
}

// A number of the list: an integer, a real, a boolean or a string holding a
// number (the platform's intValue/floatValue read all of these). An absent
// key reads as 0; anything else is refused.
std::optional<double> numberIn(const ns::plist::Value& dict, const char* key) {
    // Absent keys return nullopt, and the callers turn that into 0.
    const ns::plist::Value* v = dict.find(key);
    if (!v) return std::nullopt;
    if (v->isInteger()) return double(v->asInteger());
    if (v->isReal()) return v->asReal();
    if (v->isBool()) return v->asBool() ? 1.0 : 0.0;
    if (v->isString()) {
        const std::string& s = v->asString();
        const char* begin = s.c_str();
        while (*begin == ' ' || *begin == '\t' || *begin == '\n' || *begin == '\r') ++begin;
        char* end = nullptr;
        const double d = std::strtod(begin, &end);
        // Whitespace is skipped on both sides: " 2.5 " reads 2.5, while "2.5x" or an empty string
        // is refused.
        if (end != begin) {
            while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') ++end;
            if (*end == '\0') return d;
        }
    }
    // Reached by strings that are not wholly a number and by every other value type.
    refuse(ns::format("Particles: \"%s\" must be a number, found %s", key, ns::plist::describe(v->type())));
}

float floatIn(const ns::plist::Value& dict, const char* key) { return float(numberIn(dict, key).value_or(0.0)); }

int intIn(const ns::plist::Value& dict, const char* key) {
    const double d = numberIn(dict, key).value_or(0.0);
    // Range-checked before the cast, since converting an out-of-range double to int is undefined.
    // NaN fails the test too. 3.9 becomes 3 and -3.9 becomes -3.
    if (!(d >= double(std::numeric_limits<int>::min()) && d <= double(std::numeric_limits<int>::max())))
        refuse(ns::format("Particles: \"%s\" is not a usable integer", key));
    return int(d);
}

// A string of the list; "" when absent.
std::string stringIn(const ns::plist::Value& dict, const char* key) {
    const ns::plist::Value* v = dict.find(key);
    if (!v) return {};
    if (!v->isString())
        refuse(ns::format("Particles: \"%s\" must be a string, found %s", key, ns::plist::describe(v->type())));
    return v->asString();
}

ccColor4F colorIn(const ns::plist::Value& dict, const char* prefix) {
    const std::string p = prefix;
    // Reads e.g. "startColorRed" … "startColorAlpha"; a missing component is 0.
    return ccColor4F{floatIn(dict, (p + "Red").c_str()), floatIn(dict, (p + "Green").c_str()),
                     floatIn(dict, (p + "Blue").c_str()), floatIn(dict, (p + "Alpha").c_str())};
}

}  // namespace

// ---- creation --------------------------------------------------------------

bool CCParticleSystem::init() {
    // A system needs a capacity. Subclasses such as the presets override init to pass one to
    // initWithTotalParticles.
    throw ns::Exception("Particle.init", "Particle.init shall not be called. Use initWithTotalParticles instead.");
}

bool CCParticleSystem::initWithTotalParticles(unsigned numberOfParticles) {
    if (!CCNode::init()) return false;
    try {
        particles_.assign(numberOfParticles, sCCParticle{});
    } catch (const std::bad_alloc&) {
        ns::Log("Particle system: not enough memory");
        return false;
    } catch (const std::length_error&) {
        ns::Log("Particle system: not enough memory");
        return false;
    }
    // capacity_ is fixed from here on; totalParticles_ can later be lowered by setTotalParticles
    // but never raised past it.
    capacity_ = totalParticles_ = numberOfParticles;
    particleCount_ = 0;
    active_ = true;
    // The premultiplied-alpha pair; setTexture switches src to GL_SRC_ALPHA for a texture without
    // premultiplied alpha.
    blendFunc_ = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    positionType_ = kCCPositionTypeFree;
    emitterMode_ = kCCParticleModeGravity;
    autoRemoveOnFinish_ = false;
    // From here on, any failure must unschedule, as initWithDictionary and the renderer inits do.
    scheduleUpdateWithPriority(1);
    return true;
}

CCParticleSystem::~CCParticleSystem() = default;

bool CCParticleSystem::initWithFile(const std::string& path) {
    NS_ASSERT(!path.empty(), "Particles: file not found");
    const std::string full = CCFileUtils::fullPathFromRelativePath(path);
    std::optional<ns::plist::Value> dict;
    try {
        dict = ns::plist::readFile(full);
    } catch (const ns::plist::Error& e) {
        // A parse error is only logged; dict stays empty and the assertion below reports it.
        ns::Log("Particles: %s", e.what());
    }
    NS_ASSERT(dict && dict->isDictionary(), "Particles: file not found");
    return initWithDictionary(*dict);
}

bool CCParticleSystem::initWithDictionary(const ns::plist::Value& dict) {
    if (!dict.isDictionary()) refuse("Particles: the particle list is not a dictionary");
    const int maxParticles = intIn(dict, "maxParticles");
    // Checked before the cast to unsigned, so a negative count cannot wrap into a huge pool.
    if (maxParticles < 0 || maxParticles > kCCParticleMaxListCapacity)
        refuse(ns::format("Particles: \"maxParticles\" %d is outside 0 to %d", maxParticles,
                          kCCParticleMaxListCapacity));
    if (!initWithTotalParticles(unsigned(maxParticles))) return false;
    try {
        readDictionary(dict);
    } catch (...) {
        unscheduleUpdate();  // the scheduler would keep the refused system alive
        throw;
    }
    return true;
}

void CCParticleSystem::readDictionary(const ns::plist::Value& dict) {
    angle_ = floatIn(dict, "angle");
    angleVar_ = floatIn(dict, "angleVariance");
    duration_ = floatIn(dict, "duration");
    blendFunc_.src = GLenum(intIn(dict, "blendFuncSource"));
    blendFunc_.dst = GLenum(intIn(dict, "blendFuncDestination"));
    startColor_ = colorIn(dict, "startColor");
    startColorVar_ = colorIn(dict, "startColorVariance");
    endColor_ = colorIn(dict, "finishColor");
    endColorVar_ = colorIn(dict, "finishColorVariance");
    startSize_ = floatIn(dict, "startParticleSize");
    startSizeVar_ = floatIn(dict, "startParticleSizeVariance");
    endSize_ = floatIn(dict, "finishParticleSize");
    endSizeVar_ = floatIn(dict, "finishParticleSizeVariance");
    setPosition(ccp(floatIn(dict, "sourcePositionx"), floatIn(dict, "sourcePositiony")));
    posVar_ = ccp(floatIn(dict, "sourcePositionVariancex"), floatIn(dict, "sourcePositionVariancey"));

    emitterMode_ = intIn(dict, "emitterType");
    if (emitterMode_ == kCCParticleModeGravity) {
        modeA_.gravity = ccp(floatIn(dict, "gravityx"), floatIn(dict, "gravityy"));
        modeA_.speed = floatIn(dict, "speed");
        modeA_.speedVar = floatIn(dict, "speedVariance");
        modeA_.radialAccel = floatIn(dict, "radialAcceleration");
        modeA_.radialAccelVar = floatIn(dict, "radialAccelVariance");
        modeA_.tangentialAccel = floatIn(dict, "tangentialAcceleration");
        modeA_.tangentialAccelVar = floatIn(dict, "tangentialAccelVariance");
    } else if (emitterMode_ == kCCParticleModeRadius) {
        // maxRadius becomes the start radius and minRadius the end radius, so particles move from
        // the outer radius to the inner one; the end variance is always 0.
        modeB_.startRadius = floatIn(dict, "maxRadius");
        modeB_.startRadiusVar = floatIn(dict, "maxRadiusVariance");
        modeB_.endRadius = floatIn(dict, "minRadius");
        modeB_.endRadiusVar = 0;
        modeB_.rotatePerSecond = floatIn(dict, "rotatePerSecond");
        modeB_.rotatePerSecondVar = floatIn(dict, "rotatePerSecondVariance");
    } else {
        NS_ASSERT(false, "Invalid emitterType in config file");
    }

    life_ = floatIn(dict, "particleLifespan");
    lifeVar_ = floatIn(dict, "particleLifespanVariance");
    // A lifespan of 0 gives an infinite rate: the whole pool in the first step.
    emissionRate_ = float(totalParticles_) / life_;

    loadTexture(dict);
}

void CCParticleSystem::loadTexture(const ns::plist::Value& dict) {
    // A missing name reads as "".
    const std::string textureName = stringIn(dict, "textureFileName");
    const ns::plist::Value* data = dict.find("textureImageData");
    if (data && !data->isString())
        refuse(ns::format("Particles: \"textureImageData\" must be a string, found %s",
                          ns::plist::describe(data->type())));

    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    CCTexture2D* texture = cache->addImage(textureName);  // an empty name fails the cache's assertion
    // The image data is used only when the cache cannot load the named file. The decoded image is
    // added under the same name, so the next load of that name finds it in the cache.
    if (!texture && data) {
        const std::string& text = data->asString();
        unsigned char* decoded = nullptr;
        const unsigned decodedLength =
            text.size() > std::numeric_limits<unsigned>::max()
                ? 0
                : base64Decode(reinterpret_cast<const unsigned char*>(text.data()), unsigned(text.size()), &decoded);
        NS_ASSERT(decoded != nullptr, "CCParticleSystem: error decoding textureImageData");
        unsigned char* inflated = nullptr;
        const unsigned inflatedLength = inflateMemory(decoded, decodedLength, &inflated);
        // Each buffer is freed once the next stage has run, so none outlives this branch.
        std::free(decoded);
        NS_ASSERT(inflated != nullptr, "CCParticleSystem: error ungzipping textureImageData");
        std::string error;
        std::optional<cg::Image> image = cg::decodeImage(std::span(inflated, inflatedLength), &error);
        std::free(inflated);
        if (image)
            texture = cache->addCGImage(&*image, textureName);
        else
            ns::Log("CCParticleSystem: the embedded image of %@ cannot be read: %@", textureName, error);
    }
    NS_ASSERT(texture != nullptr, "CCParticleSystem: error loading the texture");
    setTexture(texture);
}

// ---- particles -----------------------------------------------------------

bool CCParticleSystem::addParticle() {
    if (isFull()) return false;
    // The new particle takes the slot right after the live block, keeping live particles packed
    // from 0.
    initParticle(&particles_[particleCount_]);
    ++particleCount_;
    return true;
}

void CCParticleSystem::initParticle(sCCParticle* p) {
    p->timeToLive = std::max(0.0f, life_ + lifeVar_ * ccRandomMinus1To1());
    // Positions are relative to the emitter; update() converts them for drawing.
    p->pos.x = centerOfGravity_.x + posVar_.x * ccRandomMinus1To1();
    p->pos.y = centerOfGravity_.y + posVar_.y * ccRandomMinus1To1();

    ccColor4F start;
    // Each channel is clamped to 0..1: 0.76 ± 0.5 can give up to 1.26, which is stored as 1.
    start.r = clamp01(startColor_.r + startColorVar_.r * ccRandomMinus1To1());
    start.g = clamp01(startColor_.g + startColorVar_.g * ccRandomMinus1To1());
    start.b = clamp01(startColor_.b + startColorVar_.b * ccRandomMinus1To1());
    start.a = clamp01(startColor_.a + startColorVar_.a * ccRandomMinus1To1());
    ccColor4F end;
    end.r = clamp01(endColor_.r + endColorVar_.r * ccRandomMinus1To1());
    end.g = clamp01(endColor_.g + endColorVar_.g * ccRandomMinus1To1());
    end.b = clamp01(endColor_.b + endColorVar_.b * ccRandomMinus1To1());
    end.a = clamp01(endColor_.a + endColorVar_.a * ccRandomMinus1To1());
    p->color = start;
    // Per-second steps that reach the end colour when the life runs out: alpha 1 → 0 over 4
    // seconds gives -0.25 a second.
    p->deltaColor.r = (end.r - start.r) / p->timeToLive;
    p->deltaColor.g = (end.g - start.g) / p->timeToLive;
    p->deltaColor.b = (end.b - start.b) / p->timeToLive;
    p->deltaColor.a = (end.a - start.a) / p->timeToLive;

    const float startSize = std::max(0.0f, startSize_ + startSizeVar_ * ccRandomMinus1To1());
    p->size = startSize;
    // The sentinel keeps the start size for the whole life.
    if (endSize_ == kCCParticleStartSizeEqualToEndSize) {
        p->deltaSize = 0;
    } else {
        const float endSize = std::max(0.0f, endSize_ + endSizeVar_ * ccRandomMinus1To1());
        p->deltaSize = (endSize - startSize) / p->timeToLive;
    }

    const float startSpin = startSpin_ + startSpinVar_ * ccRandomMinus1To1();
    const float endSpin = endSpin_ + endSpinVar_ * ccRandomMinus1To1();
    p->rotation = startSpin;
    p->deltaRotation = (endSpin - startSpin) / p->timeToLive;

    // Records the emitter's world position at birth; update() uses it in free positioning so
    // particles stay where they were emitted when the emitter moves.
    if (positionType_ == kCCPositionTypeFree) p->startPos = convertToWorldSpace(CGPointZero);

    const float a = (angle_ + angleVar_ * ccRandomMinus1To1()) * kDegreesToRadians;
    if (emitterMode_ == kCCParticleModeGravity) {
        const float s = modeA_.speed + modeA_.speedVar * ccRandomMinus1To1();
        // dir is the velocity vector: speed along the launch angle.
        p->dir = ccp(std::cos(a) * s, std::sin(a) * s);
        p->radialAccel = modeA_.radialAccel + modeA_.radialAccelVar * ccRandomMinus1To1();
        p->tangentialAccel = modeA_.tangentialAccel + modeA_.tangentialAccelVar * ccRandomMinus1To1();
    } else {
        const float startRadius = modeB_.startRadius + modeB_.startRadiusVar * ccRandomMinus1To1();
        const float endRadius = modeB_.endRadius + modeB_.endRadiusVar * ccRandomMinus1To1();
        p->radius = startRadius;
        // The sentinel is tested on the base endRadius, not on the randomised one.
        p->deltaRadius = modeB_.endRadius == kCCParticleStartRadiusEqualToEndRadius
                             ? 0.0f
                             : (endRadius - startRadius) / p->timeToLive;
        p->angle = a;
        // Stored in radians per second, since update() adds it straight to the angle in radians.
        p->degreesPerSecond =
            (modeB_.rotatePerSecond + modeB_.rotatePerSecondVar * ccRandomMinus1To1()) * kDegreesToRadians;
    }
}

void CCParticleSystem::stopSystem() {
    active_ = false;
    // Setting elapsed_ to duration_ and clearing the counter ends emission; live particles keep
    // moving until they die.
    elapsed_ = duration_;
    emitCounter_ = 0;
}

void CCParticleSystem::resetSystem() {
    active_ = true;
    elapsed_ = 0;
    // Zeroing every live particle's life makes the next update() remove them all.
    for (unsigned i = 0; i < particleCount_; ++i) particles_[i].timeToLive = 0;
}

// Example: capacity 250, asked for 400, gives 250. Lowering it kills nothing; emission just pauses
// while the count is at or above it.
void CCParticleSystem::setTotalParticles(unsigned n) { totalParticles_ = std::min(n, capacity_); }

void CCParticleSystem::update(float dt) {
    // Auto-removal may drop the parent's reference: stay alive for the step.
    ns::Ref<CCParticleSystem> self(this);

    if (active_ && emissionRate_ != 0) {
        // Seconds per particle. Fire (83.3/s) at dt 1/60: the counter reaches 0.0167 > 0.012, so
        // one particle goes out and 0.0047 carries over to the next step.
        const float rate = 1.0f / emissionRate_;
        emitCounter_ += dt;
        while (particleCount_ < totalParticles_ && emitCounter_ > rate) {
            addParticle();
            emitCounter_ -= rate;
        }
        elapsed_ += dt;
        // Compared after adding dt, so emission continues through the step that crosses the
        // duration.
        if (duration_ != kCCParticleDurationInfinity && duration_ < elapsed_) stopSystem();
    }

    particleIdx_ = 0;
    const CGPoint currentPosition =
        positionType_ == kCCPositionTypeFree ? convertToWorldSpace(CGPointZero) : CGPointZero;

    // particleIdx_ advances only past living particles. A dead one is replaced by the last live
    // particle and that same slot is checked again: with a count of 3, if particle 0 dies,
    // particle 2 moves into slot 0, the count drops to 2, and slot 0 is processed next.
    while (particleIdx_ < particleCount_) {
        sCCParticle* p = &particles_[particleIdx_];
        p->timeToLive -= dt;
        if (p->timeToLive > 0) {
            if (emitterMode_ == kCCParticleModeGravity) {
                CGPoint radial = CGPointZero;
                // The radial direction points away from the emitter; a particle exactly on it gets
                // none, which avoids normalising a zero vector.
                if (p->pos.x != 0 || p->pos.y != 0) radial = ccpNormalize(p->pos);
                // The radial direction turned 90 degrees counterclockwise.
                CGPoint tangential = ccp(-radial.y, radial.x);
                radial = ccpMult(radial, p->radialAccel);
                tangential = ccpMult(tangential, p->tangentialAccel);
                const CGPoint accel = ccpAdd(ccpAdd(radial, tangential), modeA_.gravity);
                // Velocity is updated first, then position with the new velocity.
                p->dir = ccpAdd(p->dir, ccpMult(accel, dt));
                p->pos = ccpAdd(p->pos, ccpMult(p->dir, dt));
            } else {
                p->angle += p->degreesPerSecond * dt;
                p->radius += p->deltaRadius * dt;
                // The particle sits on a circle around the emitter; at an angle of 90 degrees it
                // is at (0, -radius).
                p->pos.x = -std::cos(p->angle) * p->radius;
                p->pos.y = -std::sin(p->angle) * p->radius;
            }
            p->color.r += p->deltaColor.r * dt;
            p->color.g += p->deltaColor.g * dt;
            p->color.b += p->deltaColor.b * dt;
            p->color.a += p->deltaColor.a * dt;
            p->size = std::max(0.0f, p->size + p->deltaSize * dt);
            p->rotation += p->deltaRotation * dt;

            CGPoint newPos = p->pos;
            if (positionType_ == kCCPositionTypeFree)
                newPos = ccpSub(p->pos, ccpSub(currentPosition, p->startPos));
            updateQuadWithParticle(p, newPos);
            ++particleIdx_;
        } else {
            if (particleIdx_ != particleCount_ - 1) particles_[particleIdx_] = particles_[particleCount_ - 1];
            --particleCount_;
            if (particleCount_ == 0 && autoRemoveOnFinish_) {
                unscheduleUpdate();
                // Returning skips postStep; the ref taken at the top keeps this object alive until
                // the return.
                if (CCNode* parent = parent_) parent->removeChild(this, true);
                return;
            }
        }
    }
    postStep();
}

// ---- texture and blending ------------------------------------------------

void CCParticleSystem::setTexture(CCTexture2D* texture) {
    texture_ = texture;
    // Only the default premultiplied pair is adjusted; any other blend pair is left as set.
    if (texture && !texture->hasPremultipliedAlpha() && blendFunc_.src == GL_ONE &&
        blendFunc_.dst == GL_ONE_MINUS_SRC_ALPHA)
        blendFunc_.src = GL_SRC_ALPHA;
}

bool CCParticleSystem::blendAdditive() const { return blendFunc_.src == GL_SRC_ALPHA && blendFunc_.dst == GL_ONE; }

void CCParticleSystem::setBlendAdditive(bool additive) {
    if (additive) {
        blendFunc_ = {GL_SRC_ALPHA, GL_ONE};
    } else if (!texture_ || texture_->hasPremultipliedAlpha()) {
        blendFunc_ = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    } else {
        blendFunc_ = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    }
}

// ---- mode properties -------------------------------------------------------

#define CC_GRAVITY_PROPERTY(Type, getter, setter, field)                                          \
    Type CCParticleSystem::getter() const {                                                       \
        NS_ASSERT(emitterMode_ == kCCParticleModeGravity, "Particle Mode should be Gravity");       \
        return modeA_.field;                                                                      \
    }                                                                                             \
    void CCParticleSystem::setter(Type v) {                                                       \
        NS_ASSERT(emitterMode_ == kCCParticleModeGravity, "Particle Mode should be Gravity");       \
        modeA_.field = v;                                                                         \
    }
// Each radius-mode accessor asserts the mode; modeA_ and modeB_ hold separate values, so using the
// wrong mode's accessor fails.
#define CC_RADIUS_PROPERTY(getter, setter, field)                                                 \
    float CCParticleSystem::getter() const {                                                      \
        NS_ASSERT(emitterMode_ == kCCParticleModeRadius, "Particle Mode should be Radius");         \
        return modeB_.field;                                                                      \
    }                                                                                             \
    void CCParticleSystem::setter(float v) {                                                      \
        NS_ASSERT(emitterMode_ == kCCParticleModeRadius, "Particle Mode should be Radius");         \
        modeB_.field = v;                                                                         \
    }

CC_GRAVITY_PROPERTY(CGPoint, gravity, setGravity, gravity)
CC_GRAVITY_PROPERTY(float, speed, setSpeed, speed)
CC_GRAVITY_PROPERTY(float, speedVar, setSpeedVar, speedVar)
CC_GRAVITY_PROPERTY(float, tangentialAccel, setTangentialAccel, tangentialAccel)
CC_GRAVITY_PROPERTY(float, tangentialAccelVar, setTangentialAccelVar, tangentialAccelVar)
CC_GRAVITY_PROPERTY(float, radialAccel, setRadialAccel, radialAccel)
CC_GRAVITY_PROPERTY(float, radialAccelVar, setRadialAccelVar, radialAccelVar)
CC_RADIUS_PROPERTY(startRadius, setStartRadius, startRadius)
CC_RADIUS_PROPERTY(startRadiusVar, setStartRadiusVar, startRadiusVar)
CC_RADIUS_PROPERTY(endRadius, setEndRadius, endRadius)
CC_RADIUS_PROPERTY(endRadiusVar, setEndRadiusVar, endRadiusVar)
CC_RADIUS_PROPERTY(rotatePerSecond, setRotatePerSecond, rotatePerSecond)
CC_RADIUS_PROPERTY(rotatePerSecondVar, setRotatePerSecondVar, rotatePerSecondVar)

#undef CC_GRAVITY_PROPERTY
#undef CC_RADIUS_PROPERTY
