// Shared helpers of the texture, cache and atlas tests: a headless view (the
// GL context every texture needs), a scratch folder for image files, and a
// way to wait for asynchronous loads.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ViewTestSupport.h"
#include "engine/base/CCConfiguration.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/textures/CCTextureCache.h"
#include "platform/coregraphics/CGImage.h"
#include "support/ScratchDir.h"

// An image of w x h pixels, every pixel `rgba`.
inline cg::Image solidImage(unsigned w, unsigned h, std::array<std::uint8_t, 4> rgba,
                            cg::AlphaInfo alpha = cg::AlphaInfo::Last) {
    cg::Image img;
    img.width = w;
    img.height = h;
    img.alphaInfo = alpha;
    img.pixels.resize(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < img.pixels.size(); i += 4)
        for (int c = 0; c < 4; ++c) img.pixels[i + c] = rgba[c];
    return img;
}

// An uninitialised, autoreleased texture object to call an initialiser on.
inline CCTexture2D* newTexture() { return ns::autoreleased(new CCTexture2D()); }

class TextureTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        view_ = attachView(kCCDeviceOrientationPortrait);
        ASSERT_NE(view_, nullptr);
        ASSERT_GT(CCConfiguration::sharedConfiguration()->maxTextureSize(), 0);
        scratch_.emplace("texture-scratch");
        dir_ = scratch_->path();
        extensions_ = CCConfiguration::sharedConfiguration()->glExtensions();
    }
    void TearDown() override {
        waitForLoads(CCTextureCache::sharedTextureCache());
        pool_->drain();  // autoreleased textures go while the context is current
        CCTextureCache::purgeSharedTextureCache();
        CCTextureCache::setSharedContextFactory(nullptr);
        ns::RunLoop::main().runUntilIdle();
        CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA8888);
        CCConfiguration::sharedConfiguration()->readExtensions(extensions_);
        scratch_.reset();
        ViewTest::TearDown();
    }

    // Writes the image as a PNG file into the scratch folder; returns its path.
    std::string writePNG(const std::string& name, const cg::Image& image) {
        std::string path = (dir_ / name).string();
        EXPECT_TRUE(cg::writePNGFile(path, image));
        return path;
    }
    std::string writeBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::string path = (dir_ / name).string();
        FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return path;
    }

    // Runs the main run loop until `done` holds or a minute of real time
    // passes (loading threads are slow on a busy machine).
    bool runMainUntil(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            ns::RunLoop::main().runOnce(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Waits until every loading thread of the shared cache has ended and the
    // main thread has run what they posted.
    void waitForLoads(CCTextureCache* cache) {
        runMainUntil([&] { return cache->pendingAsyncLoads() == 0; });
        ns::RunLoop::main().runUntilIdle();
    }

    // Pretends the driver offers PVRTC (Mesa does not); restored in TearDown.
    void pretendPVRTC() {
        CCConfiguration::sharedConfiguration()->readExtensions(extensions_ + " GL_IMG_texture_compression_pvrtc");
    }

    // Clears the surface to opaque black and sets the state the engine's
    // nodes draw with.
    void beginFrame() {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_TEXTURE_2D);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glColor4ub(255, 255, 255, 255);
    }

    EAGLView* view_ = nullptr;
    std::optional<testsupport::ScratchDir> scratch_;
    std::filesystem::path dir_;
    std::string extensions_;
};
