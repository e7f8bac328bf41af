// The particle system's step: emission, birth, ageing, both emitter modes,
// position types, stopping, auto-removal and the mode guards.
#include <gtest/gtest.h>

#include <cmath>

#include "effects_support.h"
#include "engine/support/CGPointExtension.h"

namespace {

class ParticleCore : public EffectsTest {
protected:
    // A gravity emitter of n particles with exact binary numbers: every
    // draw is 0 (see `draws`), life 1 s, size 1.
    RecordingSystem* makeSystem(unsigned n, float rate, float life = 1) {
        auto* s = ns::create<RecordingSystem>(n);
        s->setEmissionRate(rate);
        s->setLife(life);
        s->setStartSize(1);
        s->setEndSize(kCCParticleStartSizeEqualToEndSize);
        s->setDuration(kCCParticleDurationInfinity);
        return s;
    }
    ScriptedDraws draws{{0.0}};
};

TEST_F(ParticleCore, EmissionCountAndLifeExpiryPerStep) {
    // Rate 8/s (one per 0.125 s), steps of 0.25 s, life 1 s: the strict
    // comparison emits 1 in the first step and 2 in every later one; a
    // particle born in step k is aged in that same step and dies in step k+3.
    RecordingSystem* s = makeSystem(100, 8);
    const unsigned expected[] = {1, 3, 5, 6, 6, 6};
    for (unsigned count : expected) {
        s->step(0.25f);
        EXPECT_EQ(s->particleCount(), count);
        EXPECT_EQ(s->particleIdx(), count);
        EXPECT_EQ(s->handed.size(), count);
    }
    EXPECT_EQ(s->postSteps, 6);
}

TEST_F(ParticleCore, ADeadParticleIsReplacedByTheLastAndTheSlotVisitedAgain) {
    RecordingSystem* s = makeSystem(4, 1000, 10);
    s->step(0.01f);
    ASSERT_EQ(s->particleCount(), 4u);
    // Name the particles by their size; particle 1 dies in the next step.
    for (int i = 0; i < 4; ++i) s->particles()[i].size = float(i);
    s->particles()[1].timeToLive = 0.005f;
    s->step(0.01f);
    ASSERT_EQ(s->handed.size(), 3u);
    EXPECT_EQ(s->handed[0].tag, 0);
    EXPECT_EQ(s->handed[1].tag, 3);  // moved into the hole, visited in its place
    EXPECT_EQ(s->handed[2].tag, 2);
    EXPECT_EQ(s->particleCount(), 3u);
    EXPECT_EQ(s->particleIdx(), 3u);
}

TEST_F(ParticleCore, BirthTakesOneDrawPerQuantityInOrder) {
    // Draw i gives r = i/64, so each quantity shows which draw it took.
    std::vector<double> rs;
    for (int i = 1; i <= 40; ++i) rs.push_back(i / 64.0);
    for (int mode : {kCCParticleModeGravity, kCCParticleModeRadius}) {
        SCOPED_TRACE(mode);
        ScriptedDraws scripted(rs);
        auto* s = ns::create<RecordingSystem>(1u);
        s->setEmitterMode(mode);
        s->setLife(2), s->setLifeVar(1);
        s->setPosVar(ccp(64, 64));
        s->setStartColorVar(ccc4F(1, 1, 1, 1));
        s->setEndColorVar(ccc4F(1, 1, 1, 1));
        s->setStartSize(1), s->setStartSizeVar(64);
        s->setEndSize(0), s->setEndSizeVar(64);
        s->setStartSpinVar(64), s->setEndSpinVar(64);
        s->setAngle(0), s->setAngleVar(64);
        if (mode == kCCParticleModeGravity) {
            s->setSpeedVar(64), s->setRadialAccelVar(64), s->setTangentialAccelVar(64);
        } else {
            s->setStartRadius(1), s->setStartRadiusVar(64), s->setEndRadiusVar(64), s->setRotatePerSecondVar(64);
        }
        ASSERT_TRUE(s->addParticle());
        const sCCParticle& p = s->particles()[0];
        const float ttl = 2 + 1 / 64.0f;
        EXPECT_FLOAT_EQ(p.timeToLive, ttl);
        EXPECT_FLOAT_EQ(p.pos.x, 2);
        EXPECT_FLOAT_EQ(p.pos.y, 3);
        EXPECT_FLOAT_EQ(p.color.r, 4 / 64.0f);
        EXPECT_FLOAT_EQ(p.color.a, 7 / 64.0f);
        EXPECT_FLOAT_EQ(p.deltaColor.r, (8 / 64.0f - 4 / 64.0f) / ttl);
        EXPECT_FLOAT_EQ(p.deltaColor.a, (11 / 64.0f - 7 / 64.0f) / ttl);
        EXPECT_FLOAT_EQ(p.size, 1 + 12);
        EXPECT_FLOAT_EQ(p.deltaSize, (13.0f - 13.0f) / ttl);
        EXPECT_FLOAT_EQ(p.rotation, 14);
        EXPECT_FLOAT_EQ(p.deltaRotation, (15.0f - 14.0f) / ttl);
        const float a = 16 * 0.017453292f;
        if (mode == kCCParticleModeGravity) {
            EXPECT_FLOAT_EQ(p.dir.x, std::cos(a) * 17);
            EXPECT_FLOAT_EQ(p.dir.y, std::sin(a) * 17);
            EXPECT_FLOAT_EQ(p.radialAccel, 18);
            EXPECT_FLOAT_EQ(p.tangentialAccel, 19);
        } else {
            EXPECT_FLOAT_EQ(p.angle, a);
            EXPECT_FLOAT_EQ(p.radius, 1 + 17);
            EXPECT_FLOAT_EQ(p.deltaRadius, (18.0f - 18.0f) / ttl);
            EXPECT_FLOAT_EQ(p.degreesPerSecond, 19 * 0.017453292f);
        }
        EXPECT_EQ(scripted.source->drawn(), 19u);
    }
}

TEST_F(ParticleCore, KeptSizeAndKeptRadiusTakeNoEndDraw) {
    ScriptedDraws scripted({0.5});
    auto* s = ns::create<RecordingSystem>(2u);
    s->setLife(1);
    s->setStartSize(10), s->setEndSize(kCCParticleStartSizeEqualToEndSize), s->setEndSizeVar(5);
    s->addParticle();
    EXPECT_EQ(s->particles()[0].deltaSize, 0);
    EXPECT_EQ(scripted.source->drawn(), 18u);  // no end-size draw

    s->setEmitterMode(kCCParticleModeRadius);
    s->setStartRadius(10), s->setEndRadius(kCCParticleStartRadiusEqualToEndRadius), s->setEndRadiusVar(5);
    s->addParticle();
    EXPECT_EQ(s->particles()[1].deltaRadius, 0);
    EXPECT_EQ(s->particles()[1].radius, 10);
}

TEST_F(ParticleCore, GravityStepFollowsTheFormulas) {
    RecordingSystem* s = makeSystem(2, 0, 10);
    s->setPositionType(kCCPositionTypeGrouped);
    s->setGravity(ccp(0, -10));
    ASSERT_TRUE(s->addParticle());
    ASSERT_TRUE(s->addParticle());
    sCCParticle& p = s->particles()[0];
    p.pos = ccp(3, 4);  // radial unit (0.6, 0.8), tangential (-0.8, 0.6)
    p.dir = ccp(1, 2);
    p.radialAccel = 10;
    p.tangentialAccel = 5;
    sCCParticle& centre = s->particles()[1];
    centre.pos = CGPointZero;  // no radial or tangential pull at the centre
    centre.dir = CGPointZero;
    centre.radialAccel = 100;
    centre.tangentialAccel = 100;
    s->step(0.5f);
    // acceleration (6, 8) + (-4, 3) + (0, -10) = (2, 1); dir (2, 2.5).
    EXPECT_FLOAT_EQ(p.dir.x, 2);
    EXPECT_FLOAT_EQ(p.dir.y, 2.5f);
    EXPECT_FLOAT_EQ(p.pos.x, 4);
    EXPECT_FLOAT_EQ(p.pos.y, 5.25f);
    EXPECT_FLOAT_EQ(centre.dir.x, 0);
    EXPECT_FLOAT_EQ(centre.dir.y, -5);
    EXPECT_FLOAT_EQ(centre.pos.y, -2.5f);
    ASSERT_EQ(s->handed.size(), 2u);
    EXPECT_FLOAT_EQ(s->handed[0].position.x, 4);
    EXPECT_FLOAT_EQ(s->handed[0].position.y, 5.25f);
}

TEST_F(ParticleCore, RadiusStepFollowsTheFormulas) {
    RecordingSystem* s = makeSystem(1, 0, 10);
    s->setPositionType(kCCPositionTypeGrouped);
    s->setEmitterMode(kCCParticleModeRadius);
    ASSERT_TRUE(s->addParticle());
    sCCParticle& p = s->particles()[0];
    p.angle = 0;
    p.degreesPerSecond = 0.5f;
    p.radius = 10;
    p.deltaRadius = -2;
    p.color = ccc4F(0.5f, 0.5f, 0.5f, 1);
    p.deltaColor = ccc4F(1, 0, 0, -1);
    p.size = 4;
    p.deltaSize = -10;
    p.rotation = 0;
    p.deltaRotation = 90;
    s->step(1);
    EXPECT_FLOAT_EQ(p.angle, 0.5f);
    EXPECT_FLOAT_EQ(p.radius, 8);
    EXPECT_FLOAT_EQ(p.pos.x, -std::cos(0.5f) * 8);
    EXPECT_FLOAT_EQ(p.pos.y, -std::sin(0.5f) * 8);
    EXPECT_FLOAT_EQ(p.color.r, 1.5f);  // not clamped while it changes
    EXPECT_FLOAT_EQ(p.color.a, 0);
    EXPECT_FLOAT_EQ(p.size, 0);  // clamped at 0
    EXPECT_FLOAT_EQ(p.rotation, 90);
}

TEST_F(ParticleCore, FreeParticlesStayInTheWorldWhenTheEmitterMoves) {
    for (int type : {kCCPositionTypeFree, kCCPositionTypeGrouped}) {
        SCOPED_TRACE(type);
        CCNode* parent = CCNode::node();
        parent->setPosition(ccp(100, 50));
        RecordingSystem* s = makeSystem(1, 0, 10);
        s->setPositionType(type);
        parent->addChild(s);
        s->setPosition(ccp(10, 0));
        ASSERT_TRUE(s->addParticle());  // born with the origin at (110, 50)
        s->particles()[0].pos = ccp(5, 5);
        s->setPosition(ccp(40, 20));  // the emitter moves by (30, 20)
        s->step(0.001f);
        ASSERT_EQ(s->handed.size(), 1u);
        const CGPoint drawn = s->handed[0].position;
        if (type == kCCPositionTypeFree) {
            EXPECT_FLOAT_EQ(drawn.x, 5 - 30);
            EXPECT_FLOAT_EQ(drawn.y, 5 - 20);
        } else {
            EXPECT_FLOAT_EQ(drawn.x, 5);
            EXPECT_FLOAT_EQ(drawn.y, 5);
        }
    }
}

TEST_F(ParticleCore, DurationStopsEmissionAndLiveParticlesFinish) {
    // Duration 0.1 s at capacity / 0.1: the whole pool within the first
    // steps, then the system stops by itself.
    RecordingSystem* s = makeSystem(16, 160, 1);
    s->setDuration(0.1f);
    s->step(0.0625f);
    s->step(0.0625f);
    EXPECT_EQ(s->particleCount(), 16u);
    EXPECT_FALSE(s->active());
    EXPECT_FLOAT_EQ(s->elapsed(), 0.1f);
    for (int i = 0; i < 20; ++i) s->step(0.0625f);
    EXPECT_EQ(s->particleCount(), 0u);

    // resetSystem starts again and kills what lives on the next step.
    s->resetSystem();
    EXPECT_TRUE(s->active());
    s->step(0.0625f);
    const unsigned born = s->particleCount();
    EXPECT_GT(born, 0u);
    s->resetSystem();
    s->setEmissionRate(0);
    s->step(0.01f);
    EXPECT_EQ(s->particleCount(), 0u);
}

TEST_F(ParticleCore, ZeroRateEmitsNothingAndKeepsTheClock) {
    RecordingSystem* s = makeSystem(8, 0);
    s->setDuration(1);
    for (int i = 0; i < 10; ++i) s->step(0.5f);
    EXPECT_EQ(s->particleCount(), 0u);
    EXPECT_EQ(s->elapsed(), 0);
    EXPECT_TRUE(s->active());
    EXPECT_EQ(s->postSteps, 10);
}

TEST_F(ParticleCore, AFullPoolRefillsFreedSlotsInOneBurst) {
    RecordingSystem* s = makeSystem(4, 8, 100);
    s->step(1);  // counter 1 s: 4 emitted, then full
    EXPECT_EQ(s->particleCount(), 4u);
    EXPECT_TRUE(s->isFull());
    EXPECT_FALSE(s->addParticle());
    for (int i = 0; i < 3; ++i) s->particles()[i].timeToLive = 0.001f;
    s->step(0.01f);  // still full while emitting; then three die
    EXPECT_EQ(s->particleCount(), 1u);
    s->step(0.01f);  // the counter kept growing: three at once
    EXPECT_EQ(s->particleCount(), 4u);
}

TEST_F(ParticleCore, TotalParticlesIsClampedToThePool) {
    RecordingSystem* s = makeSystem(4, 1000, 100);
    s->setTotalParticles(100);
    EXPECT_EQ(s->totalParticles(), 4u);
    s->step(1);
    EXPECT_EQ(s->particleCount(), 4u);
    // Lowered below the live count: nothing more is added.
    s->setTotalParticles(2);
    EXPECT_TRUE(s->isFull());
    EXPECT_FALSE(s->addParticle());
    s->step(0.01f);
    EXPECT_EQ(s->particleCount(), 4u);
}

TEST_F(ParticleCore, AutoRemovalLeavesTheParentAndEndsTheStep) {
    bool destroyed = false;
    struct Tracked : RecordingSystem {
        bool* flag = nullptr;
        ~Tracked() override {
            if (flag) *flag = true;
        }
    };
    CCNode* parent = CCNode::node();
    auto* s = new Tracked();
    ASSERT_TRUE(s->initWithTotalParticles(2));
    s->flag = &destroyed;
    s->setLife(0.5f);
    s->setEmissionRate(0);
    s->setAutoRemoveOnFinish(true);
    parent->addChild(s);
    s->unscheduleUpdate();  // the parent's reference is the only one
    s->release();
    ASSERT_TRUE(s->addParticle());
    ASSERT_TRUE(s->addParticle());
    s->step(1);  // both die; the last death removes the node
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(parent->children()->count(), 0u);

    // Without a parent nothing is reached for; the step still ends early.
    auto* orphan = ns::create<RecordingSystem>(1u);
    orphan->setLife(0.5f);
    orphan->setAutoRemoveOnFinish(true);
    ASSERT_TRUE(orphan->addParticle());
    orphan->step(1);
    EXPECT_EQ(orphan->particleCount(), 0u);
    EXPECT_EQ(orphan->postSteps, 0);
}

TEST_F(ParticleCore, ModePropertiesAreGuardedAndInitIsRefused) {
    auto* s = ns::create<RecordingSystem>(1u);
    EXPECT_NO_THROW(s->setSpeed(3));
    EXPECT_CC_ASSERT(s->setStartRadius(1), "Particle Mode should be Radius");
    EXPECT_CC_ASSERT(s->rotatePerSecond(), "Particle Mode should be Radius");
    s->setEmitterMode(kCCParticleModeRadius);
    EXPECT_CC_ASSERT(s->speed(), "Particle Mode should be Gravity");
    EXPECT_CC_ASSERT(s->setGravity(ccp(1, 1)), "Particle Mode should be Gravity");
    EXPECT_NO_THROW(s->setEndRadius(4));

    EXPECT_NS_EXCEPTION((void)ns::make<CCParticleSystem>(), "Particle.init",
                        "Particle.init shall not be called. Use initWithTotalParticles instead.");
}

TEST_F(ParticleCore, BlendFollowsTheTexturesAlpha) {
    auto* s = ns::create<RecordingSystem>(1u);
    EXPECT_EQ(s->blendFunc(), (ccBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA}));
    s->setBlendAdditive(false);  // no texture: the resting blend
    EXPECT_EQ(s->blendFunc(), (ccBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA}));
    s->setBlendAdditive(true);
    EXPECT_TRUE(s->blendAdditive());

    // The engine's image textures are premultiplied; raw data is not.
    CCTexture2D* straight = ns::autoreleased(new CCTexture2D());
    const std::uint8_t px[16] = {};
    ASSERT_TRUE(straight->initWithData(px, kCCTexture2DPixelFormat_RGBA8888, 2, 2, CGSizeMake(2, 2)));
    ASSERT_FALSE(straight->hasPremultipliedAlpha());
    s->setBlendFunc({GL_ONE, GL_ONE_MINUS_SRC_ALPHA});
    s->setTexture(straight);
    EXPECT_EQ(s->blendFunc(), (ccBlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}));
    s->setBlendAdditive(false);
    EXPECT_EQ(s->blendFunc(), (ccBlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}));

    CCTexture2D* premultiplied = textureOf(solid(2, 2, {255, 255, 255, 128}));
    ASSERT_TRUE(premultiplied->hasPremultipliedAlpha());
    s->setBlendFunc({GL_ONE, GL_ONE_MINUS_SRC_ALPHA});
    s->setTexture(premultiplied);
    EXPECT_EQ(s->blendFunc(), (ccBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA}));
}

}  // namespace
