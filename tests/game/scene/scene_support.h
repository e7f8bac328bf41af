// Shared helpers of the scene tests: a headless landscape view (1024 x 768
// points, as the game runs) with the build's art as the main bundle, sprite
// definitions of the tests' own, scheduler steps, and frames saved as
// landscape pictures.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sprite_support.h"

#include "engine/base/CCScheduler.h"
#include "game/model/Aircraft.h"
#include "game/scene/SpriteManager.h"
#include "platform/bundle/Bundle.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/foundation/Random.h"
#include "platform/plist/Value.h"

namespace scenetest {

const std::string kResources = std::string(VELMORA_BUILD_DIR) + "/Resources";

// A random stream that hands out the values in order.
inline std::shared_ptr<ns::ScriptedRandom> script(std::vector<std::uint32_t> values) {
    return std::make_shared<ns::ScriptedRandom>(std::move(values));
}

inline bool haveResources() { return std::filesystem::exists(kResources + "/Sprites.plist"); }

// A rectangle of texture pixels as the plist writes it.
inline ns::plist::Dictionary rectDef(float x, float y, float w, float h) {
    return {{"origin", "{" + std::to_string(int(x)) + ", " + std::to_string(int(y)) + "}"},
            {"size", "{" + std::to_string(int(w)) + ", " + std::to_string(int(h)) + "}"}};
}

// An aircraft of the model as a test places it.
inline std::shared_ptr<Aircraft> aircraftAt(float x, float y, float headingDegrees, float height,
                                            Aircraft::State state = Aircraft::APPROACH) {
    auto a = std::make_shared<Aircraft>();
    a->location = {x, y};
    const float r = headingDegrees * float(M_PI) / 180.0f;
    a->direction = {std::cos(r), std::sin(r)};
    a->height = height;
    a->state = state;
    a->departing = state <= Aircraft::GONE;
    return a;
}

}  // namespace scenetest

class SceneTest : public ViewTest {
protected:
    void SetUp() override {
        // The main bundle is set once per process, before the engine's
        // configuration keeps a pointer to it.
        static const bool bundleSet = [] {
            ns::Bundle::setMainBundlePath(scenetest::kResources);
            return true;
        }();
        (void)bundleSet;
        if (!scenetest::haveResources()) GTEST_SKIP() << "art not built at " << scenetest::kResources;
        ViewTest::SetUp();
        view_ = attachView(kCCDeviceOrientationLandscapeLeft);
        ASSERT_NE(view_, nullptr);
        SpriteManager::resetSharedInstanceForTesting();
        static int counter = 0;
        dir_ = std::filesystem::temp_directory_path() /
               ("velmora_scene_" + std::to_string(getpid()) + "_" + std::to_string(++counter));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        if (!view_) return;
        pool_->drain();  // autoreleased objects go while the context is current
        CCActionManager::purgeSharedManager();
        CCScheduler::purgeSharedScheduler();
        pool_->drain();
        CCBitmapFontAtlas::purgeCachedData();
        CCSpriteFrameCache::purgeSharedSpriteFrameCache();
        CCTextureCache::purgeSharedTextureCache();
        SpriteManager::resetSharedInstanceForTesting();
        pool_->drain();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        ViewTest::TearDown();
    }

    // A PNG in the scratch folder; its absolute path.
    std::string writePNG(const std::string& name, const cg::Image& image) {
        const std::filesystem::path path = dir_ / name;
        EXPECT_TRUE(cg::writePNGFile(path.string(), image));
        return path.string();
    }

    // Steps the scheduler (updates, timers and actions) n times by dt.
    static void tick(float dt, int n = 1) {
        for (int i = 0; i < n; ++i) CCScheduler::sharedScheduler()->tick(dt);
    }

    // The frame as the player sees it: 1024 x 768, top row first.
    static cg::Image landscape(const Frame& f) {
        const CGSize win = CCDirector::sharedDirector()->winSize();
        cg::Image img;
        img.width = unsigned(win.width);
        img.height = unsigned(win.height);
        img.alphaInfo = cg::AlphaInfo::None;
        img.pixels.resize(std::size_t(img.width) * img.height * 4);
        for (unsigned row = 0; row < img.height; ++row)
            for (unsigned x = 0; x < img.width; ++x) {
                const auto p = f.atGL(float(x), float(img.height - 1 - row));
                std::uint8_t* out = img.pixels.data() + (std::size_t(row) * img.width + x) * 4;
                out[0] = std::uint8_t(p[0]);
                out[1] = std::uint8_t(p[1]);
                out[2] = std::uint8_t(p[2]);
                out[3] = 255;
            }
        return img;
    }
    // Saves the frame in the build folder; its path.
    static std::string saveFrame(const Frame& f, const std::string& name) {
        const std::string path = std::string(VELMORA_BUILD_DIR) + "/" + name;
        EXPECT_TRUE(cg::writePNGFile(path, landscape(f))) << path;
        return path;
    }

    EAGLView* view_ = nullptr;
    std::filesystem::path dir_;
};

// Expects two colours to agree within `tolerance` in each channel.
#define EXPECT_COLOR_NEAR(actual, r, g, b, tolerance)                                              \
    do {                                                                                           \
        const auto c_ = (actual);                                                                  \
        EXPECT_TRUE(std::abs(c_[0] - (r)) <= (tolerance) && std::abs(c_[1] - (g)) <= (tolerance) && \
                    std::abs(c_[2] - (b)) <= (tolerance))                                          \
            << "got " << rgb(c_) << ", want " << (r) << "," << (g) << "," << (b);                  \
    } while (0)
