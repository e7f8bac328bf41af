// The quad and point renderers and the preset emitters, on a headless view.
#include <gtest/gtest.h>


#include <functional>

#include "effects_support.h"
#include "engine/particles/CCParticleExamples.h"
#include "engine/particles/CCParticleRenderers.h"
#include "engine/sprites/CCSpriteFrame.h"
#include "engine/support/CGPointExtension.h"

namespace {

// Test subclass: init(n) reaches the protected initWithTotalParticles, and particleIdx_ is made
// public so a test can choose which quad slot the next particle writes.
class QuadProbe : public CCQuadParticleSystem {
public:
    bool init(unsigned n) { return initWithTotalParticles(n); }
    using CCQuadParticleSystem::particleIdx_;
};

class ParticleRender : public EffectsTest {
protected:
    // One particle of the given size, rotation and colour at (x, y).
    static sCCParticle particle(float size, float rotation, ccColor4F color = ccc4F(1, 1, 1, 1)) {
        // Only size, rotation and colour are set; the position is passed to updateQuadWithParticle
        // separately.
        sCCParticle p;
        p.size = size;
        p.rotation = rotation;
        p.color = color;
        return p;
    }
};

TEST_F(ParticleRender, QuadCornersFollowSizeAndRotation) {
    auto* s = ns::create<QuadProbe>(2u);
    sCCParticle p = particle(10, 0, ccc4F(0.25f, 0.5f, 0.75f, 1));
    // Writes the quad at particleIdx_, still 0 here; a size of 10 is a half-width of 5 around
    // (100, 100), so the corners span 95 to 105.
    s->updateQuadWithParticle(&p, ccp(100, 100));
    const ccV2F_C4F_T2F_Quad& q = s->quads()[0];
    EXPECT_FLOAT_EQ(q.bl.vertices.x, 95); EXPECT_FLOAT_EQ(q.bl.vertices.y, 95);
    EXPECT_FLOAT_EQ(q.br.vertices.x, 105); EXPECT_FLOAT_EQ(q.br.vertices.y, 95);
    EXPECT_FLOAT_EQ(q.tl.vertices.x, 95); EXPECT_FLOAT_EQ(q.tl.vertices.y, 105);
    EXPECT_FLOAT_EQ(q.tr.vertices.x, 105); EXPECT_FLOAT_EQ(q.tr.vertices.y, 105);
    for (const ccV2F_C4F_T2F* v : {&q.bl, &q.br, &q.tl, &q.tr}) EXPECT_EQ(v->colors, p.color);

    // Rotated by 90 (clockwise): the bottom-left corner goes to the top-left.
    s->particleIdx_ = 1;
    // Turning 90 degrees clockwise maps an offset (x, y) to (y, -x): bottom-left (-5, -5) goes to
    // (-5, 5), that is (95, 105); NEAR absorbs the sine and cosine rounding.
    p = particle(10, 90);
    s->updateQuadWithParticle(&p, ccp(100, 100));
    const ccV2F_C4F_T2F_Quad& r = s->quads()[1];
    EXPECT_NEAR(r.bl.vertices.x, 95, 1e-4); EXPECT_NEAR(r.bl.vertices.y, 105, 1e-4);
    EXPECT_NEAR(r.br.vertices.x, 95, 1e-4); EXPECT_NEAR(r.br.vertices.y, 95, 1e-4);
    EXPECT_NEAR(r.tr.vertices.x, 105, 1e-4); EXPECT_NEAR(r.tr.vertices.y, 95, 1e-4);
    EXPECT_NEAR(r.tl.vertices.x, 105, 1e-4); EXPECT_NEAR(r.tl.vertices.y, 105, 1e-4);
    // The hook never touches the texture coordinates.
    EXPECT_EQ(r.bl.texCoords.u, 0); EXPECT_EQ(r.bl.texCoords.v, 1);
}

TEST_F(ParticleRender, IndicesAndTextureCoordinates) {
    auto* s = ns::create<QuadProbe>(3u);
    // Each quad takes six indices for two triangles over its four vertices, so quad 2 starts at
    // vertex 8 and at index 12.
    const GLushort expected[] = {8, 9, 10, 11, 10, 9};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(s->indices()[12 + k], expected[k]);

    // A 64 x 32 texture and the rectangle (16, 8, 32, 16) of it: t grows
    // downwards, so the quad's bottom takes y + height.
    CCTexture2D* tex = textureOf(solid(64, 32, {255, 255, 255, 255}));
    // u runs from 16 / 64 = 0.25 to 48 / 64 = 0.75; v from 8 / 32 = 0.25 at the top to (8 + 16) /
    // 32 = 0.75 at the bottom.
    s->setTexture(tex, CGRectMake(16, 8, 32, 16));
    EXPECT_EQ(s->texture(), tex);
    const ccV2F_C4F_T2F_Quad& q = s->quads()[2];
    EXPECT_FLOAT_EQ(q.bl.texCoords.u, 0.25f); EXPECT_FLOAT_EQ(q.bl.texCoords.v, 0.75f);
    EXPECT_FLOAT_EQ(q.br.texCoords.u, 0.75f); EXPECT_FLOAT_EQ(q.br.texCoords.v, 0.75f);
    EXPECT_FLOAT_EQ(q.tl.texCoords.u, 0.25f); EXPECT_FLOAT_EQ(q.tl.texCoords.v, 0.25f);
    EXPECT_FLOAT_EQ(q.tr.texCoords.u, 0.75f); EXPECT_FLOAT_EQ(q.tr.texCoords.v, 0.25f);

    // A sheet frame shows its own rectangle, not the whole sheet.
    CCTexture2D* sheet = textureOf(solid(128, 128, {255, 255, 255, 255}));
    // The frame (64, 32, 32, 32) of a 128 sheet gives u 0.5 to 0.75 and v 0.25 to 0.5, so
    // top-right is (0.75, 0.25) and bottom-left (0.5, 0.5).
    s->setDisplayFrame(CCSpriteFrame::frameWithTexture(sheet, CGRectMake(64, 32, 32, 32), CGPointZero));
    EXPECT_EQ(s->texture(), sheet);
    EXPECT_FLOAT_EQ(s->quads()[0].tr.texCoords.u, 0.75f);
    EXPECT_FLOAT_EQ(s->quads()[0].tr.texCoords.v, 0.25f);
    EXPECT_FLOAT_EQ(s->quads()[0].bl.texCoords.u, 0.5f);
    EXPECT_FLOAT_EQ(s->quads()[0].bl.texCoords.v, 0.5f);
    // A frame with a non-zero offset is refused.
    EXPECT_CC_ASSERT(s->setDisplayFrame(CCSpriteFrame::frameWithTexture(sheet, CGRectMake(0, 0, 8, 8), ccp(1, 0))),
                     "QuadParticle only supports SpriteFrames with no offsets");
}

TEST_F(ParticleRender, CapacityLimitsAndPointRules) {
    // 16385 quads need 65540 vertices, beyond what a GLushort index reaches; the (void) discards
    // the result.
    EXPECT_CC_ASSERT((void)ns::make<QuadProbe>(16385u), "QuadParticle: more than 16384 particles overflow the 16-bit indices");
    auto* biggest = ns::create<QuadProbe>(16384u);
    ASSERT_NE(biggest, nullptr);
    // The last quad, 16383, starts at vertex 16383 x 4 = 65532, and its fourth index is 65532 + 3
    // = 65535, the largest 16-bit value.
    EXPECT_EQ(biggest->indices()[16383 * 6 + 3], 65535);
}

TEST_F(ParticleRender, PointSystemRefusesWhatPointsCannotShow) {
    struct Points : CCPointParticleSystem {
        bool init(unsigned n) { return initWithTotalParticles(n); }
    };
    auto* s = ns::create<Points>(4u);
    // Sizes must lie in 0 to 64: 65 and -1 are refused as start sizes, -2 as an end size.
    EXPECT_CC_ASSERT(s->setStartSize(65), "PointParticleSystem only supports 0 <= size <= 64");
    EXPECT_CC_ASSERT(s->setStartSize(-1), "PointParticleSystem only supports 0 <= size <= 64");
    EXPECT_CC_ASSERT(s->setEndSize(-2), "PointParticleSystem only supports 0 <= size <= 64");
    // -1 is accepted as an end size, and 64, the upper bound, as a start size.
    EXPECT_NO_THROW(s->setEndSize(-1));
    EXPECT_NO_THROW(s->setStartSize(64));
    EXPECT_EQ(s->startSize(), 64);
    // Member pointers run the same check over the four spin setters: any non-zero value is
    // refused, 0 is accepted.
    for (auto set : {&CCPointParticleSystem::setStartSpin, &CCPointParticleSystem::setStartSpinVar,
                     &CCPointParticleSystem::setEndSpin, &CCPointParticleSystem::setEndSpinVar}) {
        EXPECT_CC_ASSERT((s->*set)(1), "PointParticleSystem doesn't support spinning");
        EXPECT_NO_THROW((s->*set)(0));
    }

    // No live particle: nothing drawn and no GL state changed.
    GLuint other = 0;
    // A different texture is bound and the texture-coordinate array enabled first, so any change
    // draw() made would show.
    glGenTextures(1, &other);
    glBindTexture(GL_TEXTURE_2D, other);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    s->draw();
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), other);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_POINT_SPRITE_OES));
    glDeleteTextures(1, &other);
}

// Both renderers draw one red particle of size 20 at (100, 100) on black.
TEST_F(ParticleRender, BothRenderersDrawTheParticleWhereItIs) {
    struct Points : CCPointParticleSystem {
        bool init(unsigned n) { return initWithTotalParticles(n); }
    };
    CCTexture2D* white = textureOf(solid(8, 8, {255, 255, 255, 255}));
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind == 0 ? "quads" : "points");
        // Both kinds are handled through the base class, so one setup serves them.
        CCParticleSystem* s = kind == 0 ? static_cast<CCParticleSystem*>(ns::create<QuadProbe>(1u))
                                        : static_cast<CCParticleSystem*>(ns::create<Points>(1u));
        s->setTexture(white);
        // Grouped positioning, with a life of 10 so the particle outlives the render.
        s->setPositionType(kCCPositionTypeGrouped);
        s->setLife(10);
        s->setStartSize(20);
        s->setEndSize(kCCParticleStartSizeEqualToEndSize);
        s->setStartColor(ccc4F(1, 0, 0, 1));
        s->setEndColor(ccc4F(1, 0, 0, 1));
        s->setPosition(ccp(100, 100));
        // 1000 per second over 0.01 s asks for 10, but a capacity of 1 leaves exactly one
        // particle.
        s->setEmissionRate(1000);
        s->update(0.01f);
        ASSERT_EQ(s->particleIdx(), 1u);
        Frame f = render(s);
        // Size 20 covers 10 pixels either side of (100, 100): (108, 92) is inside, while (112,
        // 100) and (100, 88) fall 2 pixels outside.
        EXPECT_EQ(rgb(f.atGL(100, 100)), "255,0,0");
        EXPECT_EQ(rgb(f.atGL(108, 92)), "255,0,0");
        EXPECT_EQ(rgb(f.atGL(112, 100)), "0,0,0");
        EXPECT_EQ(rgb(f.atGL(100, 88)), "0,0,0");
        GLint src = 0;
        glGetIntegerv(GL_BLEND_SRC, &src);
        // After drawing, the blend source is GL_ONE again.
        EXPECT_EQ(src, GL_ONE);  // the resting blend is back
    }
}

// Expected parameters of one preset emitter, with the factory that builds it.
struct Preset {
    const char* name;
    std::function<CCParticleSystem*()> make;
    unsigned capacity;
    float duration;
    CGPoint gravity;
    float speed, life, startSize, rate;
    CGPoint position;  // on a 768 x 1024 portrait window
    bool additive;
};

// For most presets the rate is capacity over life, e.g. galaxy 200 / 4 = 50; explosion spreads 700
// over its 0.1 s duration, 7000, and snow and rain set their own rates.
TEST_F(ParticleRender, PresetsCarryTheirParameters) {
    REQUIRE_RESOURCES();
    const float w = 768, h = 1024;
    const Preset presets[] = {
        {"fire", [] { return CCParticleFire::node(); }, 250, -1, {0, 0}, 60, 3, 54, 250 / 3.0f, {w / 2, 60}, true},
        {"fireworks", [] { return CCParticleFireworks::node(); }, 1500, -1, {0, -90}, 180, 3.5f, 8, 1500 / 3.5f,
         {w / 2, h / 2}, false},
        {"sun", [] { return CCParticleSun::node(); }, 350, -1, {0, 0}, 20, 1, 30, 350, {w / 2, h / 2}, true},
        {"galaxy", [] { return CCParticleGalaxy::node(); }, 200, -1, {0, 0}, 60, 4, 37, 50, {w / 2, h / 2}, true},
        {"flower", [] { return CCParticleFlower::node(); }, 250, -1, {0, 0}, 80, 4, 30, 62.5f, {w / 2, h / 2}, true},
        {"meteor", [] { return CCParticleMeteor::node(); }, 150, -1, {-200, 200}, 15, 2, 60, 75, {w / 2, h / 2},
         true},
        {"spiral", [] { return CCParticleSpiral::node(); }, 500, -1, {0, 0}, 150, 12, 20, 500 / 12.0f,
         {w / 2, h / 2}, false},
        {"explosion", [] { return CCParticleExplosion::node(); }, 700, 0.1f, {0, 0}, 70, 5, 15, 7000,
         {w / 2, h / 2}, false},
        {"smoke", [] { return CCParticleSmoke::node(); }, 200, -1, {0, 0}, 25, 4, 60, 50, {w / 2, 0}, false},
        {"snow", [] { return CCParticleSnow::node(); }, 700, -1, {0, -1}, 5, 45, 10, 10, {w / 2, h + 10}, false},
        {"rain", [] { return CCParticleRain::node(); }, 1000, -1, {10, -10}, 130, 4.5f, 4, 20, {w / 2, h}, false},
    };
    for (const Preset& p : presets) {
        SCOPED_TRACE(p.name);
        CCParticleSystem* s = p.make();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->capacity(), p.capacity);
        EXPECT_EQ(s->duration(), p.duration);
        EXPECT_EQ(s->emitterMode(), kCCParticleModeGravity);
        EXPECT_EQ(s->gravity().x, p.gravity.x);
        EXPECT_EQ(s->gravity().y, p.gravity.y);
        EXPECT_EQ(s->speed(), p.speed);
        EXPECT_EQ(s->life(), p.life);
        EXPECT_EQ(s->startSize(), p.startSize);
        EXPECT_EQ(s->endSize(), kCCParticleStartSizeEqualToEndSize);
        EXPECT_FLOAT_EQ(s->emissionRate(), p.rate);
        EXPECT_EQ(s->position().x, p.position.x);
        EXPECT_EQ(s->position().y, p.position.y);
        ASSERT_NE(s->texture(), nullptr);
        // All presets share the cached fire.png texture.
        EXPECT_EQ(s->texture(), CCTextureCache::sharedTextureCache()->addImage("fire.png"));
        // fire.png is premultiplied: "no" gives the resting blend.
        EXPECT_EQ(s->blendFunc(), p.additive ? (ccBlendFunc{GL_SRC_ALPHA, GL_ONE})
                                             : (ccBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA}));
    }
    CCParticleSystem* boom = CCParticleExplosion::node();
    // 0.05 s is still inside the 0.1 s duration.
    boom->update(0.05f);
    EXPECT_TRUE(boom->active());
    // At 0.11 s the emitter has stopped, and all 700 particles (7000 x 0.1) are still alive with a
    // life of 5.
    boom->update(0.06f);
    EXPECT_FALSE(boom->active());
    EXPECT_EQ(boom->particleCount(), 700u);
}

TEST_F(ParticleRender, PictureOfTheSunAndFire) {
    REQUIRE_RESOURCES();
    // A fixed seed makes the picture and the sampled pixels repeatable.
    ns::ScopedRandomSource seeded(ns::RandomStream::Random, std::make_shared<ns::AdditiveRandom>(7));
    CCNode* root = CCNode::node();
    CCParticleSystem* sun = CCParticleSun::node();
    sun->setPosition(ccp(384, 700));
    CCParticleSystem* fire = CCParticleFire::node();
    root->addChild(sun);
    root->addChild(fire);
    // 90 steps of 1/30 s make three seconds, enough for both emitters to fill out.
    for (int i = 0; i < 90; ++i) {
        sun->update(1 / 30.0f);
        fire->update(1 / 30.0f);
    }
    Frame f = render(root);
    savePicture(f, "particles_sun_and_fire.png");
    // The sun's core is white hot with a warm rim; the fire rises warm from
    // its base.
    EXPECT_EQ(rgb(f.atGL(384, 700)), "255,255,255");
    // 22 pixels above the sun's centre must be red well above blue.
    auto rim = f.atGL(384, 722);
    EXPECT_GT(rim[0], 150);
    EXPECT_GT(rim[0], rim[2] + 100);
    auto flame = f.atGL(384, 120);
    EXPECT_GT(flame[0], 100);
    EXPECT_GT(flame[0], flame[2]);
    // A point far to the left stays black.
    EXPECT_EQ(rgb(f.atGL(40, 400)), "0,0,0");
}

}  // namespace
