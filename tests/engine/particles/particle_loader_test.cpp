// Emitters read from particle property lists: the keys, the embedded image
// (Base64 of a gzip-compressed PNG) and the refusal of bad lists.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "effects_support.h"
#include "engine/particles/CCParticleRenderers.h"
#include "platform/plist/PropertyList.h"
#include "support/Packing.h"

namespace {

namespace plist = ns::plist;
using packing::base64;
using packing::gzipped;

// A radius-mode list with every key and an embedded 8 x 4 image.
plist::Dictionary radiusList() {
    // The same 8 x 4 green PNG is expected back as the particle texture, at that size.
    const std::vector<std::uint8_t> png = cg::encodePNG(solid(8, 4, {0, 255, 0, 255}));
    // Keys not present read as 0, so for example endRadiusVar and the finish colour's green, blue
    // and alpha come out as 0.
    return plist::Dictionary{
        {"maxParticles", 50},
        {"angle", 30.0},
        {"angleVariance", 5.0},
        {"duration", 2.5},
        {"blendFuncSource", 770},
        {"blendFuncDestination", 1},
        {"startColorRed", 0.25},
        {"startColorGreen", 0.5},
        {"startColorBlue", 0.75},
        {"startColorAlpha", 1.0},
        {"startColorVarianceBlue", 0.125},
        {"finishColorRed", 1.0},
        {"finishColorVarianceAlpha", 0.5},
        {"startParticleSize", 12.0},
        {"startParticleSizeVariance", 2.0},
        {"finishParticleSize", -1.0},
        {"finishParticleSizeVariance", 3.0},
        {"sourcePositionx", 160.0},
        {"sourcePositiony", "240"},  // a number in a string reads as a number
        {"sourcePositionVariancex", 7.0},
        {"sourcePositionVariancey", 9.0},
        {"emitterType", 1},
        {"maxRadius", 100.0},
        {"maxRadiusVariance", 10.0},
        {"minRadius", 4.0},
        {"rotatePerSecond", 45.0},
        {"rotatePerSecondVariance", 15.0},
        {"speed", 999.0},  // a gravity key: not read in radius mode
        {"particleLifespan", 2.0},
        {"particleLifespanVariance", 0.5},
        {"textureFileName", "embedded_green.png"},
        {"textureImageData", base64(gzipped(png))},
    };
}

// Fixture whose load() builds a quad system from a list and can report, through a flag, when that
// system is destroyed.
class ParticleLoader : public EffectsTest {
protected:
    // A quad system that reports its destruction.
    struct Tracked : CCQuadParticleSystem {
        // Left null, the destructor reports nothing.
        bool* destroyed = nullptr;
        ~Tracked() override {
            if (destroyed) *destroyed = true;
        }
    };
    // Returns nullptr when initWithDictionary reports false, and rethrows when it throws; in both
    // cases it first releases its own reference, so the destroyed flag shows whether anything else
    // still holds the system.
    CCQuadParticleSystem* load(const plist::Dictionary& d, bool* destroyed = nullptr) {
        auto* s = new Tracked();
        s->destroyed = destroyed;
        try {
            if (!s->initWithDictionary(plist::Value(d))) {
                s->release();
                return nullptr;
            }
        } catch (...) {
            // No clean-up here: a refused list must leave nothing behind
            // that keeps the system (the scheduler).
            s->release();
            // Rethrowing lets the caller's EXPECT_CC_ASSERT match the message.
            throw;
        }
        // Only a system that loaded is handed back autoreleased.
        return ns::autoreleased(s);
    }
};

TEST_F(ParticleLoader, EveryKeyOfARadiusListLands) {
    CCQuadParticleSystem* s = load(radiusList());
    ASSERT_NE(s, nullptr);
    // Both capacity and totalParticles come from maxParticles.
    EXPECT_EQ(s->capacity(), 50u);
    EXPECT_EQ(s->totalParticles(), 50u);
    EXPECT_EQ(s->angle(), 30);
    EXPECT_EQ(s->angleVar(), 5);
    EXPECT_EQ(s->duration(), 2.5f);
    // The list's 770 and 1 are expected to read as GL_SRC_ALPHA and GL_ONE.
    EXPECT_EQ(s->blendFunc(), (ccBlendFunc{GL_SRC_ALPHA, GL_ONE}));
    EXPECT_EQ(s->startColor(), ccc4F(0.25f, 0.5f, 0.75f, 1));
    EXPECT_EQ(s->startColorVar(), ccc4F(0, 0, 0.125f, 0));
    // Only finishColorRed is given, so the end colour's alpha is 0 as well.
    EXPECT_EQ(s->endColor(), ccc4F(1, 0, 0, 0));
    EXPECT_EQ(s->endColorVar(), ccc4F(0, 0, 0, 0.5f));
    EXPECT_EQ(s->startSize(), 12);
    EXPECT_EQ(s->startSizeVar(), 2);
    EXPECT_EQ(s->endSize(), -1);
    EXPECT_EQ(s->endSizeVar(), 3);
    EXPECT_EQ(s->position().x, 160);
    // The string "240" read as the number 240.
    EXPECT_EQ(s->position().y, 240);
    EXPECT_EQ(s->centerOfGravity().x, 0);
    EXPECT_EQ(s->posVar().x, 7);
    EXPECT_EQ(s->posVar().y, 9);
    // ASSERT, because the radius fields below only hold in radius mode.
    ASSERT_EQ(s->emitterMode(), kCCParticleModeRadius);
    // maxRadius feeds the start radius and minRadius the end radius; with no minRadiusVariance key
    // the end variance is 0.
    EXPECT_EQ(s->startRadius(), 100);
    EXPECT_EQ(s->startRadiusVar(), 10);
    EXPECT_EQ(s->endRadius(), 4);
    EXPECT_EQ(s->endRadiusVar(), 0);
    EXPECT_EQ(s->rotatePerSecond(), 45);
    EXPECT_EQ(s->rotatePerSecondVar(), 15);
    EXPECT_EQ(s->life(), 2);
    EXPECT_EQ(s->lifeVar(), 0.5f);
    // The emission rate is maxParticles over particleLifespan: 50 / 2 = 25.
    EXPECT_EQ(s->emissionRate(), 25);
    // The embedded image, cached under the texture name.
    ASSERT_NE(s->texture(), nullptr);
    EXPECT_EQ(s->texture()->contentSize().width, 8);
    EXPECT_EQ(s->texture()->contentSize().height, 4);
    // The decoded image is cached under textureFileName, so a later lookup by that name finds the
    // same texture.
    EXPECT_EQ(CCTextureCache::sharedTextureCache()->textureForKey("embedded_green.png"), s->texture());
}

TEST_F(ParticleLoader, AnExistingTextureFileWinsOverTheEmbeddedImage) {
    plist::Dictionary d = radiusList();
    // The texture name now points at a real 16 x 16 file on disk.
    d["textureFileName"] = writePNG("red.png", solid(16, 16, {255, 0, 0, 255}));
    // "T=" is not valid Base64, so a successful load shows the data was never decoded.
    d["textureImageData"] = "T=";  // would fail to decode if it were read
    CCQuadParticleSystem* s = load(d);
    ASSERT_NE(s, nullptr);
    // 16 wide is the file's size; the embedded image would have given 8.
    EXPECT_EQ(s->texture()->contentSize().width, 16);
}

TEST_F(ParticleLoader, ALifespanOfZeroEmitsThePoolInTheFirstStep) {
    plist::Dictionary d = radiusList();
    // With both lifespan keys gone, life and its variance are 0.
    d.erase("particleLifespan");
    d.erase("particleLifespanVariance");
    // Type 0 is gravity mode, the only other type accepted.
    d["emitterType"] = 0;
    CCQuadParticleSystem* s = load(d);
    ASSERT_NE(s, nullptr);
    // 50 particles over a life of 0 gives a rate of 50 / 0, infinity.
    EXPECT_TRUE(std::isinf(s->emissionRate()));
    // The gravity keys were read this time.
    EXPECT_EQ(s->speed(), 999);
    // One short step emits the whole pool at once.
    s->update(0.01f);
    // Born with a life of 0, they die in the step that makes them.
    EXPECT_EQ(s->particleIdx(), 0u);
}

// One refused list: a label for the trace, the change that spoils radiusList(), and the expected
// message.
struct BadList {
    const char* name;
    std::function<void(plist::Dictionary&)> spoil;
    const char* message;
};

TEST_F(ParticleLoader, BadListsAreRefusedWithAClearError) {
    const std::vector<std::uint8_t> png = cg::encodePNG(solid(8, 4, {0, 255, 0, 255}));
    // Kept whole so the truncated case can cut it in half.
    const std::vector<std::uint8_t> packed = gzipped(png);
    const BadList cases[] = {
        {"emitter type 2", [](auto& d) { d["emitterType"] = 2; }, "Invalid emitterType in config file"},
        {"angle as an array", [](auto& d) { d["angle"] = plist::Array{1, 2}; },
         "Particles: \"angle\" must be a number, found an array"},
        {"duration as words", [](auto& d) { d["duration"] = "forever"; },
         "Particles: \"duration\" must be a number, found a string"},
        {"negative capacity", [](auto& d) { d["maxParticles"] = -5; },
         "Particles: \"maxParticles\" -5 is outside 0 to 65536"},
        {"capacity beyond int", [](auto& d) { d["maxParticles"] = 1e12; },
         "Particles: \"maxParticles\" is not a usable integer"},
        {"texture name as a number", [](auto& d) { d["textureFileName"] = 3; },
         "Particles: \"textureFileName\" must be a string, found an integer"},
        {"image data as data", [](auto& d) { d["textureImageData"] = plist::Data{1, 2}; },
         "Particles: \"textureImageData\" must be a string, found data"},
        {"no texture name", [](auto& d) { d.erase("textureFileName"); }, "TextureCache: fileimage MUST not be nill"},
        {"bad Base64", [](auto& d) { d["textureImageData"] = "AAAAB="; },
         "CCParticleSystem: error decoding textureImageData"},
        {"not compressed", [&](auto& d) { d["textureImageData"] = base64(png); },
         "CCParticleSystem: error ungzipping textureImageData"},
        {"truncated gzip",
         [&](auto& d) {
             // Half of the gzip stream, so the decompressor meets its end early.
             d["textureImageData"] = base64({packed.begin(), packed.begin() + std::ptrdiff_t(packed.size() / 2)});
         },
         "CCParticleSystem: error ungzipping textureImageData"},
        {"not an image", [](auto& d) { d["textureImageData"] = base64(gzipped({'h', 'i', '!', '!'})); },
         "CCParticleSystem: error loading the texture"},
        {"no image at all", [](auto& d) { d.erase("textureImageData"); },
         "CCParticleSystem: error loading the texture"},
    };
    for (const BadList& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh, valid list for each case, so only that case's change spoils it.
        plist::Dictionary d = radiusList();
        c.spoil(d);
        // Output is captured to keep the expected error logs out of the test log, and discarded
        // below.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        bool destroyed = false;
        EXPECT_CC_ASSERT(load(d, &destroyed), c.message);
        // The flag proves the refused system was freed, with no scheduler or cache keeping it.
        EXPECT_TRUE(destroyed) << "the refused system is still held";
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        // Emptying the cache keeps a texture left by one case from being found by the next one
        // under the same name.
        CCTextureCache::sharedTextureCache()->removeAllTextures();
    }
    EXPECT_CC_ASSERT(CCQuadParticleSystem::particleWithFile((dir_ / "missing.plist").string()),
                     "Particles: file not found");
    // A list that does not parse gets the same message as a missing file.
    EXPECT_CC_ASSERT(CCQuadParticleSystem::particleWithFile(writeText("junk.plist", "<plist><dict><key>")),
                     "Particles: file not found");
}

TEST_F(ParticleLoader, TheSampleListOfTheBundleLoadsItsEmbeddedImage) {
    REQUIRE_RESOURCES();
    // "particle_sample.png" is not in the bundle: the embedded ring is used.
    ASSERT_FALSE(std::filesystem::exists(kResources + "/particle_sample.png"));
    CCQuadParticleSystem* s = CCQuadParticleSystem::particleWithFile("particle_sample.plist");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->capacity(), 120u);
    EXPECT_EQ(s->emissionRate(), 60);
    EXPECT_EQ(s->gravity().y, -20);
    EXPECT_EQ(s->blendFunc(), (ccBlendFunc{GL_SRC_ALPHA, GL_ONE}));
    ASSERT_NE(s->texture(), nullptr);
    EXPECT_EQ(s->texture()->contentSize().width, 32);
    EXPECT_EQ(CCTextureCache::sharedTextureCache()->textureForKey("particle_sample.png"), s->texture());
    // It runs: after two seconds of steps it has particles in flight.
    for (int i = 0; i < 60; ++i) s->update(1 / 30.0f);
    EXPECT_GT(s->particleCount(), 50u);
}

}  // namespace
