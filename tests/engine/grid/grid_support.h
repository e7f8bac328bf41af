// Shared helpers of the grid, render-texture and transition tests: a headless
// landscape director (1024 x 768 window on a 768 x 1024 surface), a node
// showing four coloured quadrants, frames drawn by the director, and the GL
// state a frame must leave as it found it.
#pragma once

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>

#include "ViewTestSupport.h"
#include "engine/grid/CCGridBase.h"
#include "engine/textures/CCTextureCache.h"
#include "platform/coregraphics/CGImage.h"

// The quadrant colours: bottom-left red, bottom-right green, top-left blue,
// top-right white.
inline const std::array<int, 4> kQRed{255, 0, 0, 255}, kQGreen{0, 255, 0, 255}, kQBlue{0, 0, 255, 255},
    kQWhite{255, 255, 255, 255}, kQBlack{0, 0, 0, 255};

// What a frame must leave as it found it.
struct GLState {
    GLint framebuffer = 0;
    std::array<GLint, 4> viewport{};
    std::array<GLfloat, 16> projection{};
    static GLState read() {
        GLState s;
        s.framebuffer = ccBoundFramebuffer();
        glGetIntegerv(GL_VIEWPORT, s.viewport.data());
        glGetFloatv(GL_PROJECTION_MATRIX, s.projection.data());
        return s;
    }
    bool operator==(const GLState&) const = default;
};

class GridTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        view_ = attachView(kCCDeviceOrientationLandscapeLeft);
        ASSERT_NE(view_, nullptr);
    }
    void TearDown() override {
        CCDirector::sharedDirector()->end();
        pool_->drain();
        CCTextureCache::purgeSharedTextureCache();
        pool_->drain();
        ViewTest::TearDown();
    }

    // A window-sized node of four quadrants.
    static CCNode* quadrants() {
        CCNode* node = CCNode::node();
        node->setContentSize(CGSizeMake(1024, 768));
        const ccColor4B colours[4] = {ccc4(255, 0, 0, 255), ccc4(0, 255, 0, 255), ccc4(0, 0, 255, 255),
                                      ccc4(255, 255, 255, 255)};
        for (int k = 0; k < 4; ++k) {
            CCColorLayer* q = CCColorLayer::layerWithColor(colours[k], 512, 384);
            q->setPosition(CGPointMake(float(k % 2) * 512, float(k / 2) * 384));
            node->addChild(q);
        }
        return node;
    }

    // A scene running `content` (made current at the first frame).
    CCScene* run(CCNode* content) {
        CCScene* scene = CCScene::node();
        scene->addChild(content);
        CCDirector::sharedDirector()->runWithScene(scene);
        return scene;
    }

    Frame frame() {
        CCDirector::sharedDirector()->drawScene();
        glFinish();
        return Frame(view_);
    }

    // Writes the frame into the test's working folder (the build tree).
    static void save(const Frame& f, const std::string& name) {
        cg::Image shot;
        shot.width = unsigned(f.width);
        shot.height = unsigned(f.height);
        shot.alphaInfo = cg::AlphaInfo::None;
        shot.pixels = f.pixels;
        for (std::size_t i = 3; i < shot.pixels.size(); i += 4) shot.pixels[i] = 255;
        cg::writePNGFile((std::filesystem::current_path() / name).string(), shot);
    }

    // Pixels that differ between two frames, leaving out those within
    // `margin` pixels of a colour edge of `a` (sampling there may fall either
    // side of the edge).
    static int differences(const Frame& a, const Frame& b, int margin = 2) {
        int n = 0;
        for (int y = margin; y < a.height - margin; ++y) {
            for (int x = margin; x < a.width - margin; ++x) {
                const auto p = a.at(x, y);
                bool edge = false;
                for (int d = -margin; d <= margin && !edge; ++d)
                    edge = a.at(x + d, y) != p || a.at(x, y + d) != p;
                if (edge) continue;
                const auto q = b.at(x, y);
                for (int c = 0; c < 3; ++c)
                    if (std::abs(p[c] - q[c]) > 2) {
                        ++n;
                        break;
                    }
            }
        }
        return n;
    }

    EAGLView* view_ = nullptr;
};
