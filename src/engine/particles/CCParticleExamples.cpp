/*
 * Fills in the preset emitters' parameters once the quad base has allocated the pool. Each
 * initWithTotalParticles first calls CCQuadParticleSystem::initWithTotalParticles and returns
 * false at once if that fails, so no field is set on a system without a pool. It then sets
 * gravity-mode motion, a position taken from the director's window size at that moment, lifetimes,
 * sizes and colours. In most presets the emission rate comes from the capacity. In most presets
 * the texture is set before the blend mode, so setBlendAdditive(false) can pick the pair that
 * matches the texture's premultiplied alpha.
 */
#include "engine/particles/CCParticleExamples.h"

#include "engine/base/CCDirector.h"
#include "engine/support/CGPointExtension.h"
#include "engine/textures/CCTextureCache.h"

namespace {

// What every preset shares: the texture and particles of constant size.
void setPresetTexture(CCParticleSystem* system) {
    system->setTexture(CCTextureCache::sharedTextureCache()->addImage("fire.png"));
}

}  // namespace

bool CCParticleFire::initWithTotalParticles(unsigned numberOfParticles) {
    if (!CCQuadParticleSystem::initWithTotalParticles(numberOfParticles)) return false;
    const CGSize win = CCDirector::sharedDirector()->winSize();
    const float w = win.width;
    duration_ = -1;
    emitterMode_ = kCCParticleModeGravity;
    modeA_.gravity = ccp(0, 0);
    modeA_.speed = 60;
    modeA_.speedVar = 20;
    modeA_.radialAccel = 0;
    modeA_.radialAccelVar = 0;
    // The emitter sits 60 units above the bottom edge at the horizontal centre. posVar_ spreads
    // births ±40 across and ±20 up and down around it.
    setPosition(ccp(w / 2, 60));
    posVar_ = ccp(40, 20);
    angle_ = 90;
    angleVar_ = 10;
    life_ = 3;
    lifeVar_ = 0.25;
    startSize_ = 54;
    startSizeVar_ = 10;
    endSize_ = kCCParticleStartSizeEqualToEndSize;
    // One pool's worth per lifetime: 250 / 3 ≈ 83.3 particles a second, so the pool stays about
    // full as old particles die.
    emissionRate_ = float(totalParticles_) / life_;
    startColor_ = ccc4F(0.76f, 0.25f, 0.12f, 1);
    startColorVar_ = ccc4F(0, 0, 0, 0);
    // Colour runs from orange-red to opaque black over each life. Under the additive blend set
    // below, black adds nothing, so particles fade out on screen.
    endColor_ = ccc4F(0, 0, 0, 1);
    endColorVar_ = ccc4F(0, 0, 0, 0);
    setPresetTexture(this);
    setBlendAdditive(true);
    return true;
}

bool CCParticleFireworks::initWithTotalParticles(unsigned numberOfParticles) {
    if (!CCQuadParticleSystem::initWithTotalParticles(numberOfParticles)) return false;
    const CGSize win = CCDirector::sharedDirector()->winSize();
    const float w = win.width, h = win.height;
    duration_ = -1;
    emitterMode_ = kCCParticleModeGravity;
    // Gravity of 90 downward against a launch of 180 ± 50 at 90 ± 20 degrees makes particles rise,
    // slow and fall back.
    modeA_.gravity = ccp(0, -90);
    modeA_.speed = 180;
    modeA_.speedVar = 50;
    modeA_.radialAccel = 0;
    modeA_.radialAccelVar = 0;
    setPosition(ccp(w / 2, h / 2));
    angle_ = 90;
    angleVar_ = 20;
    life_ = 3.5f;
    lifeVar_ = 1;
    startSize_ = 8;
    startSizeVar_ = 2;
    endSize_ = kCCParticleStartSizeEqualToEndSize;
    emissionRate_ = float(totalParticles_) / life_;
    startColor_ = ccc4F(0.5f, 0.5f, 0.5f, 1);
    // Each channel is grey ± 0.5, and initParticle clamps it to 0..1, so every particle starts in
    // a random colour with alpha from 0.9 to 1.
    startColorVar_ = ccc4F(0.5f, 0.5f, 0.5f, 0.1f);
    endColor_ = ccc4F(0.1f, 0.1f, 0.1f, 0.2f);
    endColorVar_ = ccc4F(0.1f, 0.1f, 0.1f, 0.2f);
    setPresetTexture(this);
    setBlendAdditive(false);
    return true;
}

bool CCParticleSun::initWithTotalParticles(unsigned numberOfParticles) {
    if (!CCQuadParticleSystem::initWithTotalParticles(numberOfParticles)) return false;
    const CGSize win = CCDirector::sharedDirector()->winSize();
    const float w = win.width, h = win.height;
    // Set before the texture. setTexture only adjusts the (ONE, ONE_MINUS_SRC_ALPHA) pair, so this
    // additive pair survives it.
    setBlendAdditive(true);
    duration_ = -1;
    emitterMode_ = kCCParticleModeGravity;
    modeA_.gravity = ccp(0, 0);
    modeA_.speed = 20;
    modeA_.speedVar = 5;
    modeA_.radialAccel = 0;
    modeA_.radialAccelVar = 0;
    setPosition(ccp(w / 2, h / 2));
    posVar_ = ccp(0, 0);
    angle_ = 90;
    // An angleVar_ of 360 spreads directions over the full circle; with speed 20 ± 5 the particles
    // stay near the centre.
    angleVar_ = 360;
    life_ = 1;
    lifeVar_ = 0.5f;
    startSize_ = 30;
    startSizeVar_ = 10;
    endSize_ = kCCParticleStartSizeEqualToEndSize;
    emissionRate_ = float(totalParticles_) / life_;
    startColor_ = ccc4F(0.76f, 0.25f, 0.12f, 1);
    startColorVar_ = ccc4F(0, 0, 0, 0);
    endColor_ = ccc4F(0, 0, 0, 1);
    endColorVar_ = ccc4F(0, 0, 0, 0);
    setPresetTexture(this);
    return true;
}

bool CCParticleGalaxy::initWithTotalParticles(unsigned numberOfParticles) {
    if (!CCQuadParticleSystem::initWithTotalParticles(numberOfParticles)) return false;
    const CGSize win = CCDirector::sharedDirector()->winSize();
    const float w = win.width, h = win.height;
    duration_ = -1;
    emitterMode_ = kCCParticleModeGravity;
    modeA_.gravity = ccp(0, 0);
    modeA_.speed = 60;
    modeA_.speedVar = 10;
    // The negative radial acceleration pulls each particle back toward the emitter while the
    // tangential 80 pushes it sideways, so the outward burst curls around the centre.
    modeA_.radialAccel = -80;
    modeA_.radialAccelVar = 0;
    modeA_.tangentialAccel = 80;
    modeA_.tangentialAccelVar = 0;
    setPosition(ccp(w / 2, h / 2));
    posVar_ = ccp(0, 0);
    angle_ = 90;
    angleVar_ = 360;
    life_ = 4;
    lifeVar_ = 1;
    startSize_ = 37;
    startSizeVar_ = 10;
    endSize_ = kCCParticleStartSizeEqualToEndSize;
    // 200 / 4 = 50 particles a second.
    emissionRate_ = float(totalParticles_) / life_;
    startColor_ = ccc4F(0.12f, 0.25f, 0.76f, 1);
    startColorVar_ = ccc4F(0, 0, 0, 0);
    endColor_ = ccc4F(0, 0, 0, 1);
    endColorVar_ = ccc4F(0, 0, 0, 0);
    setPresetTexture(this);
    setBlendAdditive(true);
    return true;
}

bool CCParticleFlower::initWithTotalParticles(unsigned numberOfParticles) {
    if (!CCQuadParticleSystem::initWithTotalParticles(numberOfParticles)) return false;
    const CGSize win = CCDirector::sharedDirector()->winSize();
    const float w = win.width, h = win.height;
    duration_ = -1;
    emitterMode_ = kCCParticleModeGravity;
    modeA_.gravity = ccp(0, 0);
    modeA_.speed = 80;
    modeA_.speedVar = 10;
    // Compared with Galaxy, the pull (-60) and twist (15) are weaker and the launch (80 ± 10) is
    // faster, so paths are wider and less curled.
    modeA_.radialAccel = -60;
    modeA_.radialAccelVar = 0;
    modeA_.tangentialAccel = 15;
    modeA_.tangentialAccelVar = 0;
    setPosition(ccp(w / 2, h / 2));
    posVar_ = ccp(0, 0);
    angle_ = 90;
    angleVar_ = 360;
    life_ = 4;
    lifeVar_ = 1;
    startSize_ = 30;
    startSizeVar_ = 10;
    endSize_ = kCCParticleStartSizeEqualToEndSize;
    emissionRate_ = float(totalParticles_) / life_;
    startColor_ = ccc4F(0.5f, 0.5f, 0.5f, 1);
    // Each channel 0.5 ± 0.5 covers the whole 0..1 range, so every particle starts in a random
    // colour with alpha from 0 to 1.
    startColorVar_ = ccc4F(0.5f, 0.5f, 0.5f, 0.5f);
    endColor_ = ccc4F(0, 0, 0, 1);
    endColorVar_ = ccc4F(0, 0, 0, 0);
    setPresetTexture(this);
    setBlendAdditive(true);
    return true;
}

bool CCParticleMeteor::initWithTotalParticles(unsigned numberOfParticles) {
    if (!CCQuadParticleSystem::initWithTotalParticles(numberOfParticles)) return false;
    const CGSize win = CCDirector::sharedDirector()->winSize();
    const float w = win.width, h = win.height;
    duration_ = -1;
    emitterMode_ = kCCParticleModeGravity;
    // Gravity (-200, 200) drags particles left and up far more than their slow launch of 15 ± 5
    // moves them.
    modeA_.gravity = ccp(-200, 200);
    modeA_.speed = 15;
    modeA_.speedVar = 5;
    modeA_.radialAccel = 0;
    modeA_.radialAccelVar = 0;
    modeA_.tangentialAccel = 0;
    modeA_.tangentialAccelVar = 0;
    setPosition(ccp(w / 2, h / 2));
    posVar_ = ccp(0, 0);
    angle_ = 90;
    angleVar_ = 360;
    life_ = 2;
    lifeVar_ = 1;
    startSize_ = 60;
    startSizeVar_ = 10;
    endSize_ = kCCParticleStartSizeEqualToEndSize;
    emissionRate_ = float(totalParticles_) / life_;
    startColor_ = ccc4F(0.2f, 0.4f, 0.7f, 1);
    // Only blue varies (0.7 ± 0.2), along with alpha (0.9 to 1); red and green stay fixed.
    startColorVar_ = ccc4F(0, 0, 0.2f, 0.1f);
    endColor_ = ccc4F(0, 0, 0, 1);
    endColorVar_ = ccc4F(0, 0, 0, 0);
    setPresetTexture(this);
    setBlendAdditive(true);
    return true;
}

bool CCParticleSpiral::initWithTotalParticles(unsigned numberOfParticles) {
    if (!CCQuadParticleSystem::initWithTotalParticles(numberOfParticles)) return false;
    const CGSize win = CCDirector::sharedDirector()->winSize();
    const float w = win.width, h = win.height;
    duration_ = -1;
    emitterMode_ = kCCParticleModeGravity;
    modeA_.gravity = ccp(0, 0);
    // With angleVar_, speedVar and lifeVar_ all 0, every particle leaves straight up at 150 and
    // lives exactly 12 seconds, so all follow the same path. The strong inward pull (-380) and the
    // twist (45) turn that path around the emitter.
    modeA_.speed = 150;
    modeA_.speedVar = 0;
    modeA_.radialAccel = -380;
    modeA_.radialAccelVar = 0;
    modeA_.tangentialAccel = 45;
    modeA_.tangentialAccelVar = 0;
    setPosition(ccp(w / 2, h / 2));
    posVar_ = ccp(0, 0);
    angle_ = 90;
    angleVar_ = 0;
    life_ = 12;
    lifeVar_ = 0;
    startSize_ = 20;
    startSizeVar_ = 0;
    endSize_ = kCCParticleStartSizeEqualToEndSize;
    // 500 / 12 ≈ 41.7 particles a second.
    emissionRate_ = float(totalParticles_) / life_;
    startColor_ = ccc4F(0.5f, 0.5f, 0.5f, 1);
    startColorVar_ = ccc4F(0.5f, 0.5f, 0.5f, 0);
    endColor_ = ccc4F(0.5f, 0.5f, 0.5f, 1);
    endColorVar_ = ccc4F(0.5f, 0.5f, 0.5f, 0);
    setPresetTexture(this);
    setBlendAdditive(false);
    return true;
}

bool CCParticleExplosion::initWithTotalParticles(unsigned numberOfParticles) {
    if (!CCQuadParticleSystem::initWithTotalParticles(numberOfParticles)) return false;
    const CGSize win = CCDirector::sharedDirector()->winSize();
    const float w = win.width, h = win.height;
    // update() calls stopSystem once the elapsed time passes 0.1 seconds, and emission ends.
    duration_ = 0.1f;
    emitterMode_ = kCCParticleModeGravity;
    modeA_.gravity = ccp(0, 0);
    modeA_.speed = 70;
    modeA_.speedVar = 40;
    modeA_.radialAccel = 0;
    modeA_.radialAccelVar = 0;
    modeA_.tangentialAccel = 0;
    modeA_.tangentialAccelVar = 0;
    setPosition(ccp(w / 2, h / 2));
    posVar_ = ccp(0, 0);
    angle_ = 90;
    angleVar_ = 360;
    life_ = 5;
    lifeVar_ = 2;
    startSize_ = 15;
    startSizeVar_ = 10;
    endSize_ = kCCParticleStartSizeEqualToEndSize;
    // The rate comes from the duration, not the life: 700 / 0.1 = 7000 a second, about 116
    // particles per 1/60 s step. The whole pool of 700 goes out in about six steps, roughly the
    // 0.1 seconds the system emits.
    emissionRate_ = float(totalParticles_) / duration_;
    startColor_ = ccc4F(0.7f, 0.1f, 0.2f, 1);
    startColorVar_ = ccc4F(0.5f, 0.5f, 0.5f, 0);
    // End alpha 0 fades particles to transparent over lives of 3 to 7 seconds.
    endColor_ = ccc4F(0.5f, 0.5f, 0.5f, 0);
    endColorVar_ = ccc4F(0.5f, 0.5f, 0.5f, 0);
    setPresetTexture(this);
    setBlendAdditive(false);
    return true;
}

bool CCParticleSmoke::initWithTotalParticles(unsigned numberOfParticles) {
    if (!CCQuadParticleSystem::initWithTotalParticles(numberOfParticles)) return false;
    const CGSize win = CCDirector::sharedDirector()->winSize();
    const float w = win.width;
    duration_ = -1;
    emitterMode_ = kCCParticleModeGravity;
    modeA_.gravity = ccp(0, 0);
    modeA_.speed = 25;
    modeA_.speedVar = 10;
    modeA_.radialAccel = 0;
    modeA_.radialAccelVar = 0;
    // Emitted from the bottom edge at the horizontal centre, spread ±20 across, rising at 90 ± 5
    // degrees.
    setPosition(ccp(w / 2, 0));
    posVar_ = ccp(20, 0);
    angle_ = 90;
    angleVar_ = 5;
    life_ = 4;
    lifeVar_ = 1;
    startSize_ = 60;
    startSizeVar_ = 10;
    endSize_ = kCCParticleStartSizeEqualToEndSize;
    // 200 / 4 = 50 particles a second.
    emissionRate_ = float(totalParticles_) / life_;
    startColor_ = ccc4F(0.8f, 0.8f, 0.8f, 1);
    startColorVar_ = ccc4F(0.02f, 0.02f, 0.02f, 0);
    endColor_ = ccc4F(0, 0, 0, 1);
    endColorVar_ = ccc4F(0, 0, 0, 0);
    setPresetTexture(this);
    setBlendAdditive(false);
    return true;
}

bool CCParticleSnow::initWithTotalParticles(unsigned numberOfParticles) {
    if (!CCQuadParticleSystem::initWithTotalParticles(numberOfParticles)) return false;
    const CGSize win = CCDirector::sharedDirector()->winSize();
    const float w = win.width, h = win.height;
    duration_ = -1;
    emitterMode_ = kCCParticleModeGravity;
    modeA_.gravity = ccp(0, -1);
    modeA_.speed = 5;
    modeA_.speedVar = 1;
    modeA_.radialAccel = 0;
    modeA_.radialAccelVar = 1;
    modeA_.tangentialAccel = 0;
    modeA_.tangentialAccelVar = 1;
    // Just above the top edge, with posVar_ (w/2, 0) covering the whole width, so flakes enter
    // from above anywhere across the window.
    setPosition(ccp(w / 2, h + 10));
    posVar_ = ccp(w / 2, 0);
    angle_ = -90;
    angleVar_ = 5;
    life_ = 45;
    lifeVar_ = 15;
    startSize_ = 10;
    startSizeVar_ = 5;
    endSize_ = kCCParticleStartSizeEqualToEndSize;
    // A fixed rate instead of capacity / life. At 10 a second, with lives of 30 to 60 seconds, at
    // most about 600 particles are alive, under the 700 capacity.
    emissionRate_ = 10;
    startColor_ = ccc4F(1, 1, 1, 1);
    startColorVar_ = ccc4F(0, 0, 0, 0);
    endColor_ = ccc4F(1, 1, 1, 0);
    endColorVar_ = ccc4F(0, 0, 0, 0);
    setPresetTexture(this);
    setBlendAdditive(false);
    return true;
}

bool CCParticleRain::initWithTotalParticles(unsigned numberOfParticles) {
    if (!CCQuadParticleSystem::initWithTotalParticles(numberOfParticles)) return false;
    const CGSize win = CCDirector::sharedDirector()->winSize();
    const float w = win.width, h = win.height;
    duration_ = -1;
    emitterMode_ = kCCParticleModeGravity;
    modeA_.gravity = ccp(10, -10);
    modeA_.speed = 130;
    modeA_.speedVar = 30;
    modeA_.radialAccel = 0;
    modeA_.radialAccelVar = 1;
    modeA_.tangentialAccel = 0;
    modeA_.tangentialAccelVar = 1;
    // Placed on the top edge across the full width. Drops fall at 130 ± 30 at -90 ± 5 degrees, and
    // gravity (10, -10) slants them right.
    setPosition(ccp(w / 2, h));
    posVar_ = ccp(w / 2, 0);
    angle_ = -90;
    angleVar_ = 5;
    life_ = 4.5f;
    lifeVar_ = 0;
    startSize_ = 4;
    startSizeVar_ = 2;
    endSize_ = kCCParticleStartSizeEqualToEndSize;
    // A fixed 20 a second with lives of exactly 4.5 seconds keeps about 90 drops alive, far below
    // the 1000 capacity.
    emissionRate_ = 20;
    startColor_ = ccc4F(0.7f, 0.8f, 1, 1);
    startColorVar_ = ccc4F(0, 0, 0, 0);
    endColor_ = ccc4F(0.7f, 0.8f, 1, 0.5f);
    endColorVar_ = ccc4F(0, 0, 0, 0);
    setPresetTexture(this);
    setBlendAdditive(false);
    return true;
}
