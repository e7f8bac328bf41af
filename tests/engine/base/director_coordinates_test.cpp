// The director's conversions between view points (y down) and GL points
// (y up) for every orientation, at content scale 1 and 2, and its sizes.
#include "ViewTestSupport.h"

namespace {

class DirectorCoordinates : public ViewTest {};

struct ConversionCase {
    int orientation;
    float scale;
    CGPoint view;  // a view point (points)
    CGPoint gl;    // convertToGL of it
};

// Screen 320 x 480 points (surface 320 x 480, or 640 x 960 at scale 2).
const ConversionCase kCases[] = {
    {kCCDeviceOrientationPortrait, 1, {10, 20}, {10, 460}},
    {kCCDeviceOrientationPortraitUpsideDown, 1, {10, 20}, {310, 20}},
    {kCCDeviceOrientationLandscapeLeft, 1, {10, 20}, {20, 10}},
    {kCCDeviceOrientationLandscapeRight, 1, {10, 20}, {460, 310}},
    {kCCDeviceOrientationPortrait, 2, {10, 20}, {20, 920}},
    {kCCDeviceOrientationPortraitUpsideDown, 2, {10, 20}, {620, 40}},
    {kCCDeviceOrientationLandscapeLeft, 2, {10, 20}, {40, 20}},
    {kCCDeviceOrientationLandscapeRight, 2, {10, 20}, {920, 620}},
};

TEST_F(DirectorCoordinates, ConvertToGLAndBackForEveryOrientationAndScale) {
    for (const ConversionCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << "orientation " << c.orientation << " scale " << c.scale);
        CCDirector::resetSharedDirector();
        EAGLView* view = attachView(c.orientation, 320, 480, c.scale);
        ASSERT_NE(view, nullptr);
        CCDirector* d = CCDirector::sharedDirector();
        EXPECT_EQ(d->isContentScaleSupported(), c.scale != 1);
        CGPoint gl = d->convertToGL(c.view);
        EXPECT_EQ(gl.x, c.gl.x);
        EXPECT_EQ(gl.y, c.gl.y);
        CGPoint ui = d->convertToUI(gl);
        EXPECT_EQ(ui.x, c.view.x);
        EXPECT_EQ(ui.y, c.view.y);
        // The display is the surface; the window is turned in landscape.
        EXPECT_EQ(d->displaySize().width, 320 * c.scale);
        EXPECT_EQ(d->displaySize().height, 480 * c.scale);
        const bool landscape = c.orientation >= kCCDeviceOrientationLandscapeLeft;
        EXPECT_EQ(d->winSize().width, (landscape ? 480 : 320) * c.scale);
        EXPECT_FLOAT_EQ(d->getZEye(), 480 * c.scale / 1.1566f);
    }
}

// The device as the game runs it: a 768 x 1024 portrait view in landscape.
TEST_F(DirectorCoordinates, DeviceViewInLandscape) {
    ASSERT_NE(attachView(kCCDeviceOrientationLandscapeLeft), nullptr);
    CCDirector* d = CCDirector::sharedDirector();
    EXPECT_EQ(d->winSize().width, 1024);
    EXPECT_EQ(d->winSize().height, 768);
    struct Row {
        CGPoint view, gl;
    };
    const Row rows[] = {{{0, 0}, {0, 0}}, {{767, 0}, {0, 767}}, {{0, 1023}, {1023, 0}}, {{100, 300}, {300, 100}}};
    for (const Row& r : rows) {
        CGPoint gl = d->convertToGL(r.view);
        EXPECT_EQ(gl.x, r.gl.x);
        EXPECT_EQ(gl.y, r.gl.y);
    }
    d->setDeviceOrientation(kCCDeviceOrientationLandscapeRight);
    CGPoint gl = d->convertToGL(CGPointMake(0, 0));
    EXPECT_EQ(gl.x, 1024);
    EXPECT_EQ(gl.y, 768);
}

TEST_F(DirectorCoordinates, ConvertToUITruncatesAndUnknownOrientationsGiveZero) {
    ASSERT_NE(attachView(kCCDeviceOrientationPortrait, 320, 480), nullptr);
    CCDirector* d = CCDirector::sharedDirector();
    CGPoint ui = d->convertToUI(CGPointMake(10.5f, 19.75f));
    EXPECT_EQ(ui.x, 10.5f);
    EXPECT_EQ(ui.y, 460);  // trunc(480 - 19.75)
    {
        ns::LogCapture log;
        d->setDeviceOrientation(9);
        EXPECT_TRUE(log.contains("Director: Unknown device orientation"));
    }
    EXPECT_EQ(d->deviceOrientation(), 9);
    EXPECT_EQ(d->convertToGL(CGPointMake(10, 20)).x, 0);
    EXPECT_EQ(d->convertToUI(CGPointMake(10, 20)).y, 0);
}

TEST_F(DirectorCoordinates, ViewSetUpRulesAndContentScaleChanges) {
    CCDirector* d = CCDirector::sharedDirector();
    EXPECT_EQ(d->winSize().width, 0);  // no view yet
    EXPECT_CC_ASSERT(d->setOpenGLView(nullptr), "EAGView must be non-nil");
    EXPECT_CC_ASSERT(d->setGLDefaultValues(), "openGLView_ must be initialized");
    d->setPixelFormat(kCCPixelFormatRGBA8);
    d->setDepthBufferFormat(kCCDepthBuffer16);
    EAGLView* view = attachView(kCCDeviceOrientationPortrait, 320, 480);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->touchDelegate(), CCTouchDispatcher::sharedDispatcher());
    EXPECT_EQ(d->openGLView(), view);
    EXPECT_CC_ASSERT(d->setPixelFormat(kCCPixelFormatRGB565),
                     "Can't change the pixel format after the director was initialized");
    EXPECT_CC_ASSERT(d->setDepthBufferFormat(kCCDepthBufferNone),
                     "Can't change the depth buffer format after the director was initialized");
    d->setOpenGLView(view);  // the same view: nothing

    // A scale set after the view reaches it, and the next layout resizes.
    d->setContentScaleFactor(2);
    EXPECT_EQ(view->contentScaleFactor(), 2);
    EXPECT_EQ(d->displaySize().width, 640);
    EXPECT_TRUE(view->needsLayout());
    view->layoutIfNeeded();
    EXPECT_EQ(view->surfaceSize().width, 640);
    EXPECT_EQ(view->surfaceSize().height, 960);
    EXPECT_FALSE(view->needsLayout());

    // A new frame size: the director follows at the layout.
    view->setFrame(CGRectMake(0, 0, 240, 320));
    view->layoutIfNeeded();
    EXPECT_EQ(d->screenSize().width, 240);
    EXPECT_EQ(d->displaySize().height, 640);
}

}  // namespace
