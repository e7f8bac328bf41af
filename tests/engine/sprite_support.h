// Shared helpers of the sprite, sheet and font tests: a headless view (the GL
// context every texture needs), textures made from patterns, a scratch
// folder, and a way to draw a node and read the frame back.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ViewTestSupport.h"
#include "engine/base/CCConfiguration.h"
#include "engine/labels/CCBitmapFontAtlas.h"
#include "engine/sprites/CCSprite.h"
#include "engine/sprites/CCSpriteFrameCache.h"
#include "engine/sprites/CCSpriteSheet.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/textures/CCTextureCache.h"
#include "platform/coregraphics/CGImage.h"
#include "support/ScratchDir.h"

// An image of w x h pixels whose pixel (x, y) is pattern(x, y).
template <class F>
cg::Image patternImage(unsigned w, unsigned h, F pattern, cg::AlphaInfo alpha = cg::AlphaInfo::Last) {
    cg::Image img;
    img.width = w;
    img.height = h;
    img.alphaInfo = alpha;
    img.pixels.resize(std::size_t(w) * h * 4);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            std::array<std::uint8_t, 4> p = pattern(x, y);
            for (int c = 0; c < 4; ++c) img.pixels[(std::size_t(y) * w + x) * 4 + c] = p[c];
        }
    return img;
}

inline cg::Image solid(unsigned w, unsigned h, std::array<std::uint8_t, 4> rgba,
                       cg::AlphaInfo alpha = cg::AlphaInfo::Last) {
    return patternImage(w, h, [&](unsigned, unsigned) { return rgba; }, alpha);
}

// A texture of the image (autoreleased).
inline CCTexture2D* textureOf(const cg::Image& image) {
    auto* t = new CCTexture2D();
    EXPECT_TRUE(t->initWithImage(image));
    return ns::autoreleased(t);
}

// The quad's corners in the order tl, bl, tr, br.
inline std::array<const _ccV3F_C4B_T2F*, 4> corners(const ccV3F_C4B_T2F_Quad& q) {
    return {&q.tl, &q.bl, &q.tr, &q.br};
}

class SpriteTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        view_ = attachView(kCCDeviceOrientationPortrait);
        ASSERT_NE(view_, nullptr);
        ASSERT_GT(CCConfiguration::sharedConfiguration()->maxTextureSize(), 0);
        scratch_.emplace("sprite-scratch");
        dir_ = scratch_->path();
        bundle_ = CCConfiguration::sharedConfiguration()->loadingBundle();
    }
    void TearDown() override {
        CCConfiguration::sharedConfiguration()->setLoadingBundle(bundle_);
        pool_->drain();  // autoreleased objects go while the context is current
        CCBitmapFontAtlas::purgeCachedData();
        CCSpriteFrameCache::purgeSharedSpriteFrameCache();
        CCTextureCache::purgeSharedTextureCache();
        pool_->drain();
        scratch_.reset();
        ViewTest::TearDown();
    }

    std::string writePNG(const std::string& name, const cg::Image& image) {
        std::filesystem::path path = dir_ / name;
        std::filesystem::create_directories(path.parent_path());
        EXPECT_TRUE(cg::writePNGFile(path.string(), image));
        return path.string();
    }
    std::string writeText(const std::string& name, const std::string& text) {
        std::filesystem::path path = dir_ / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    // Clears to opaque black, sets the state the director draws with, visits
    // the node and reads the frame back.
    Frame render(CCNode* node) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_TEXTURE_2D);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        node->visit();
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glFinish();
        return Frame(view_);
    }

    EAGLView* view_ = nullptr;
    std::optional<testsupport::ScratchDir> scratch_;
    std::filesystem::path dir_;
    ns::Bundle* bundle_ = nullptr;
};
