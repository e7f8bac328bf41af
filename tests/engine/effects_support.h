// Shared helpers of the particle, ribbon and streak tests: the sprite tests'
// headless view and scratch folder, the build's resource bundle (the
// generated effect images), a recording particle system, scripted random
// draws, and pictures written into the build folder.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/particles/CCParticleSystem.h"
#include "platform/bundle/Bundle.h"
#include "platform/foundation/Random.h"
#include "sprite_support.h"

inline const std::string kResources = std::string(VELMORA_BUILD_DIR) + "/Resources";

// The value of ns::random() whose draw is r (r in [-1, 1), a multiple of 2^-30).
constexpr std::uint32_t drawOf(double r) { return std::uint32_t((r + 1.0) * 1073741824.0); }

// Every draw gives r until the object goes.
struct ScriptedDraws {
    explicit ScriptedDraws(std::vector<double> rs) {
        std::vector<std::uint32_t> v;
        for (double r : rs) v.push_back(drawOf(r));
        source = std::make_shared<ns::ScriptedRandom>(v);
        scope = std::make_unique<ns::ScopedRandomSource>(ns::RandomStream::Random, source);
    }
    std::shared_ptr<ns::ScriptedRandom> source;
    std::unique_ptr<ns::ScopedRandomSource> scope;
};

// A particle system that records what the step hands to its hooks.
class RecordingSystem : public CCParticleSystem {
public:
    bool init(unsigned n) { return initWithTotalParticles(n); }
    struct Handed {
        float tag;  // the particle's size, used as a name
        CGPoint position;
    };
    void updateQuadWithParticle(sCCParticle* p, CGPoint pos) override { handed.push_back({p->size, pos}); }
    void postStep() override { ++postSteps; }
    std::vector<Handed> handed;
    int postSteps = 0;
    // Step with a fresh record.
    void step(float dt) {
        handed.clear();
        update(dt);
    }
};

class EffectsTest : public SpriteTest {
protected:
    void TearDown() override {
        // Systems held by the scheduler go while the GL context is current.
        CCActionManager::purgeSharedManager();
        CCScheduler::purgeSharedScheduler();
        SpriteTest::TearDown();
    }

    // Loads from the build's Resources; skips when they are not built.
    bool useResources() {
        if (!std::filesystem::exists(kResources + "/fire.png")) return false;
        bundleRef_ = ns::Bundle::bundleWithPath(kResources);
        if (!bundleRef_) return false;
        CCConfiguration::sharedConfiguration()->setLoadingBundle(bundleRef_);
        return true;
    }

    // The frame as a PNG in the build folder, for a person to look at.
    void savePicture(const Frame& frame, const std::string& name) {
        cg::Image img;
        img.width = unsigned(frame.width);
        img.height = unsigned(frame.height);
        img.alphaInfo = cg::AlphaInfo::None;
        img.pixels = frame.pixels;
        for (std::size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 255;
        const std::string path = std::string(VELMORA_BUILD_DIR) + "/" + name;
        EXPECT_TRUE(cg::writePNGFile(path, img)) << path;
    }

    ns::Ref<ns::Bundle> bundleRef_;
};

#define REQUIRE_RESOURCES()                                                                           \
    do {                                                                                              \
        if (!useResources()) GTEST_SKIP() << "the effect images are not built: build velmora_resources"; \
    } while (0)
