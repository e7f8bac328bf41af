// Frames drawn by the director on a headless surface and read back: colour
// layers in every orientation, blending, the 3D projection, the drawing
// primitives, and the GL state every frame leaves.
#include <GLES/gl.h>

#include "ViewTestSupport.h"
#include "engine/nodes/CCDrawingPrimitives.h"

namespace {

class DirectorDrawing : public ViewTest {};

const std::array<int, 4> kRed{255, 0, 0, 255};
const std::array<int, 4> kBlue{0, 0, 255, 255};
const std::array<int, 4> kBlack{0, 0, 0, 255};

// The same scene in each orientation: a red window-sized layer with a blue
// 30 x 40 rectangle at (10, 20) of the window's GL space, which must land on
// the surface where convertToUI says, whatever the turn.
TEST_F(DirectorDrawing, ColorLayersLandWhereTheConversionsSayInEveryOrientation) {
    struct Case {
        int orientation;
        float winW, winH;
        // The surface pixel (x right, y down) of the rectangle's lower-left GL pixel.
        int px, py;
    };
    const Case cases[] = {
        {kCCDeviceOrientationPortrait, 768, 1024, 10, 1023 - 20},
        {kCCDeviceOrientationPortraitUpsideDown, 768, 1024, 767 - 10, 20},
        {kCCDeviceOrientationLandscapeLeft, 1024, 768, 20, 10},
        {kCCDeviceOrientationLandscapeRight, 1024, 768, 767 - 20, 1023 - 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        CCDirector::resetSharedDirector();
        EAGLView* view = attachView(c.orientation);
        ASSERT_NE(view, nullptr);
        CCDirector* d = CCDirector::sharedDirector();
        EXPECT_EQ(d->winSize().width, c.winW);
        EXPECT_EQ(d->winSize().height, c.winH);

        CCScene* scene = CCScene::node();
        CCColorLayer* background = CCColorLayer::layerWithColor(ccc4(255, 0, 0, 255));
        EXPECT_EQ(background->contentSize().width, c.winW);
        scene->addChild(background);
        CCColorLayer* box = CCColorLayer::layerWithColor(ccc4(0, 0, 255, 255), 30, 40);
        box->setPosition(CGPointMake(10, 20));
        scene->addChild(box, 1);
        d->runWithScene(scene);
        d->drawScene();

        Frame f(view);
        ASSERT_EQ(f.width, 768);
        ASSERT_EQ(f.height, 1024);
        EXPECT_EQ(rgb(f.at(c.px, c.py)), rgb(kBlue));
        // Every pixel of the rectangle and a ring around it, through convertToUI.
        for (int y = 18; y < 62; ++y) {
            for (int x = 8; x < 42; ++x) {
                const bool inside = x >= 10 && x < 40 && y >= 20 && y < 60;
                ASSERT_EQ(rgb(f.atGL(float(x), float(y))), rgb(inside ? kBlue : kRed)) << x << "," << y;
            }
        }
        // The far corners of the window are the background's.
        EXPECT_EQ(rgb(f.atGL(c.winW - 1, c.winH - 1)), rgb(kRed));
        EXPECT_EQ(rgb(f.atGL(0, 0)), rgb(kRed));
        d->end();
    }
}

TEST_F(DirectorDrawing, TranslucentLayerBlendsAndLeavesTheRestingBlendFunction) {
    EAGLView* view = attachView(kCCDeviceOrientationLandscapeLeft);
    ASSERT_NE(view, nullptr);
    CCDirector* d = CCDirector::sharedDirector();
    CCScene* scene = CCScene::node();
    scene->addChild(CCColorLayer::layerWithColor(ccc4(255, 0, 0, 255)));
    CCColorLayer* veil = CCColorLayer::layerWithColor(ccc4(0, 255, 0, 128), 100, 100);
    scene->addChild(veil, 1);
    // Own blend function: additive.
    CCColorLayer* add = CCColorLayer::layerWithColor(ccc4(0, 0, 255, 255), 100, 100);
    add->setPosition(CGPointMake(200, 0));
    add->setBlendFunc({GL_ONE, GL_ONE});
    scene->addChild(add, 1);
    d->runWithScene(scene);
    d->drawScene();

    Frame f(view);
    auto veiled = f.atGL(50, 50);
    EXPECT_NEAR(veiled[0], 127, 1);
    EXPECT_NEAR(veiled[1], 128, 1);
    EXPECT_EQ(veiled[2], 0);
    EXPECT_EQ(rgb(f.atGL(250, 50)), "255,0,255");
    EXPECT_EQ(rgb(f.atGL(150, 50)), rgb(kRed));

    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    EXPECT_EQ(src, GL_ONE);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
    // The frame leaves the client state off and the matrix stack as it found it.
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The 3D projection puts the plane z = 0 (almost exactly) over the window.
TEST_F(DirectorDrawing, PerspectiveProjectionFillsTheWindowWithThePlaneZZero) {
    EAGLView* view = attachView(kCCDeviceOrientationLandscapeLeft);
    ASSERT_NE(view, nullptr);
    CCDirector* d = CCDirector::sharedDirector();
    d->setProjection(kCCDirectorProjection3D);
    EXPECT_EQ(d->projection(), kCCDirectorProjection3D);
    CCScene* scene = CCScene::node();
    CCColorLayer* half = CCColorLayer::layerWithColor(ccc4(0, 0, 255, 255), 512, 768);
    scene->addChild(half);
    d->runWithScene(scene);
    d->drawScene();
    Frame f(view);
    EXPECT_EQ(rgb(f.atGL(10, 10)), rgb(kBlue));
    EXPECT_EQ(rgb(f.atGL(500, 384)), rgb(kBlue));
    EXPECT_EQ(rgb(f.atGL(524, 384)), rgb(kBlack));
    EXPECT_EQ(rgb(f.atGL(1013, 757)), rgb(kBlack));

    d->setProjection(7);  // stored, GL left alone
    EXPECT_EQ(d->projection(), 7);
}

// The runtime's immediate primitives, drawn from a node inside a frame.
class PrimitivesNode : public CCNode {
public:
    void draw() override {
        glColor4ub(255, 255, 0, 255);
        ccDrawLine(CGPointMake(10.5f, 10.5f), CGPointMake(100.5f, 10.5f));
        glPointSize(1);
        ccDrawPoint(CGPointMake(200.5f, 300.5f));
        ccDrawPoint(CGPointMake(201.5f, 300.5f));
        stateKept = glIsEnabled(GL_VERTEX_ARRAY) && glIsEnabled(GL_COLOR_ARRAY) &&
                    glIsEnabled(GL_TEXTURE_COORD_ARRAY) && glIsEnabled(GL_TEXTURE_2D);
        glColor4ub(255, 255, 255, 255);
    }
    bool stateKept = false;
};

TEST_F(DirectorDrawing, LineAndPointsAreDrawnAndTheFrameStateIsKept) {
    EAGLView* view = attachView(kCCDeviceOrientationLandscapeLeft);
    ASSERT_NE(view, nullptr);
    CCDirector* d = CCDirector::sharedDirector();
    CCScene* scene = CCScene::node();
    auto* node = CCNode::node<PrimitivesNode>();
    scene->addChild(node);
    d->runWithScene(scene);
    d->drawScene();
    EXPECT_TRUE(node->stateKept);

    Frame f(view);
    const std::string yellow = "255,255,0";
    // Not the end points: which of those is lit depends on the rasteriser.
    for (int x : {12, 50, 98}) EXPECT_EQ(rgb(f.atGL(float(x), 10)), yellow) << x;
    EXPECT_EQ(rgb(f.atGL(50, 11)), rgb(kBlack));
    EXPECT_EQ(rgb(f.atGL(50, 9)), rgb(kBlack));
    EXPECT_EQ(rgb(f.atGL(101, 10)), rgb(kBlack));
    EXPECT_EQ(rgb(f.atGL(200, 300)), yellow);
    EXPECT_EQ(rgb(f.atGL(201, 300)), yellow);
    EXPECT_EQ(rgb(f.atGL(202, 300)), rgb(kBlack));
    EXPECT_EQ(rgb(f.atGL(200, 301)), rgb(kBlack));
}

// Content scale 2: a view of 384 x 512 points has a surface of 768 x 1024
// pixels, and the engine's window is in pixels.
TEST_F(DirectorDrawing, ContentScaleTwoDrawsAtTheSurfaceResolution) {
    EAGLView* view = attachView(kCCDeviceOrientationLandscapeLeft, 384, 512, 2);
    ASSERT_NE(view, nullptr);
    CCDirector* d = CCDirector::sharedDirector();
    EXPECT_TRUE(d->isContentScaleSupported());
    EXPECT_EQ(view->surfaceSize().width, 768);
    EXPECT_EQ(view->surfaceSize().height, 1024);
    EXPECT_EQ(d->winSize().width, 1024);
    EXPECT_EQ(d->winSize().height, 768);
    CCScene* scene = CCScene::node();
    CCColorLayer* box = CCColorLayer::layerWithColor(ccc4(0, 0, 255, 255), 30, 40);
    box->setPosition(CGPointMake(10, 20));
    scene->addChild(box);
    d->runWithScene(scene);
    d->drawScene();
    Frame f(view);
    EXPECT_EQ(rgb(f.at(20, 10)), rgb(kBlue));  // landscape left: GL (x, y) is surface (y, x)
    EXPECT_EQ(rgb(f.at(59, 39)), rgb(kBlue));
    EXPECT_EQ(rgb(f.at(60, 39)), rgb(kBlack));
    EXPECT_EQ(rgb(f.at(19, 10)), rgb(kBlack));
}

}  // namespace

// Plain colour layers drawn one after another leave texturing off between
// them; a node drawn among them still finds the frame's state, and the
// picture is the one the layers draw each on its own (a subclass of the
// colour layer takes no part in such runs).
class ProbeNode : public CCNode {
public:
    void draw() override {
        stateKept = stateKept && glIsEnabled(GL_TEXTURE_COORD_ARRAY) && glIsEnabled(GL_TEXTURE_2D);
        ++draws;
    }
    bool stateKept = true;
    int draws = 0;
};

class OwnColorLayer : public CCColorLayer {};

TEST_F(DirectorDrawing, RunsOfColourLayersDrawTheSamePictureAndKeepTheFrameState) {
    EAGLView* view = attachView(kCCDeviceOrientationLandscapeLeft);
    ASSERT_NE(view, nullptr);
    CCDirector* d = CCDirector::sharedDirector();
    std::vector<std::vector<std::uint8_t>> pictures;
    for (bool plain : {true, false}) {
        SCOPED_TRACE(plain ? "plain colour layers" : "subclassed colour layers");
        auto layer = [plain](int i, float x, float y) {
            const ccColor4B colour = ccc4(GLubyte(40 * i), 255, GLubyte(255 - 30 * i), 255);
            CCColorLayer* l = plain ? CCColorLayer::layerWithColor(colour, 60, 50)
                                    : static_cast<CCColorLayer*>(ns::create<OwnColorLayer>(colour, 60.0f, 50.0f));
            l->setPosition(CGPointMake(x, y));
            return l;
        };
        CCScene* scene = CCScene::node();
        std::vector<ProbeNode*> probes;
        auto probe = [&] {
            probes.push_back(CCNode::node<ProbeNode>());
            return probes.back();
        };
        // Negative z: two layers, then the scene's own draw; then a run of
        // three, a probe, a hidden layer between two, a layer with a child
        // and a last run that ends the children.
        scene->addChild(layer(0, 0, 0), -2);
        scene->addChild(layer(1, 30, 20), -1);
        scene->addChild(layer(2, 100, 0), 0);
        scene->addChild(layer(3, 130, 20), 0);
        scene->addChild(layer(4, 160, 40), 0);
        scene->addChild(probe(), 1);
        scene->addChild(layer(5, 300, 0), 2);
        CCColorLayer* hidden = layer(6, 320, 10);
        hidden->setVisible(false);
        scene->addChild(hidden, 2);
        scene->addChild(layer(7, 340, 20), 2);
        CCColorLayer* parent = layer(0, 500, 0);
        parent->addChild(probe());
        parent->addChild(layer(1, 10, 10), -1);
        scene->addChild(parent, 3);
        scene->addChild(layer(2, 600, 0), 4);
        scene->addChild(layer(3, 620, 20), 4);
        if (plain)
            d->runWithScene(scene);
        else
            d->replaceScene(scene);
        d->drawScene();
        for (ProbeNode* p : probes) {
            EXPECT_EQ(p->draws, 1);
            EXPECT_TRUE(p->stateKept);
        }
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
        pictures.push_back(Frame(view).pixels);
    }
    EXPECT_TRUE(pictures[0] == pictures[1]);
    // The picture is not empty: a layer's colour where the last one lies.
    Frame f(view);
    EXPECT_EQ(rgb(f.atGL(630, 30)), "120,255,165");
}
