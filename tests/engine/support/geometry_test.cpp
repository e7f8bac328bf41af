/*
 * Checks the geometry helpers used by the engine: affine transforms and their order, the 4x4 GL
 * layout of an affine transform, point arithmetic, line intersection, perspective bounds, look-at
 * rotation, camera defaults and the director's conversions between view and GL coordinates. The
 * director test changes the shared director's screen size, orientation and content scale, then
 * resets them at the end so later tests start from the same state.
 */
#include <cmath>

#include "EngineTestSupport.h"
#include "engine/nodes/CCCamera.h"
#include "engine/base/CCDirector.h"
#include "engine/support/CGPointExtension.h"
#include "engine/support/TransformUtils.h"
#include "engine/support/glu.h"
#include "platform/coregraphics/CGGeometry.h"

namespace {

TEST(EngineGeometry, AffineHelpersComposeInTheRowVectorOrder) {
    // Translate, then rotate: the new operation comes first.
    CGAffineTransform t = CGAffineTransformTranslate(CGAffineTransformIdentity, 10, 0);
    // (1, 0) is first rotated to (0, 1), then translated by 10 to (10, 1).
    t = CGAffineTransformRotate(t, static_cast<float>(M_PI / 2));
    CGPoint p = CGPointApplyAffineTransform(CGPointMake(1, 0), t);
    EXPECT_NEAR(p.x, 10, 1e-5);
    EXPECT_NEAR(p.y, 1, 1e-5);

    CGAffineTransform s = CGAffineTransformScale(CGAffineTransformMakeTranslation(3, 4), 2, 5);
    CGAffineTransform inv = CGAffineTransformInvert(s);
    CGPoint q = CGPointApplyAffineTransform(CGPointApplyAffineTransform(CGPointMake(7, -2), s), inv);
    EXPECT_NEAR(q.x, 7, 1e-5);
    EXPECT_NEAR(q.y, -2, 1e-5);
    // A singular transform comes back unchanged.
    CGAffineTransform zero = CGAffineTransformMakeScale(0, 1);
    // Scale x 0 has determinant 0, which is why the inverse falls back to the input.
    EXPECT_TRUE(CGAffineTransformEqualToTransform(CGAffineTransformInvert(zero), zero));

    // The rotated corners are (0, 0), (0, 20), (-10, 0) and (-10, 20), so the bounding box starts
    // at (-10, 0) and is 10 x 20.
    CGRect r = CGRectApplyAffineTransform(CGRectMake(0, 0, 20, 10), CGAffineTransformMakeRotation(M_PI / 2));
    EXPECT_NEAR(r.origin.x, -10, 1e-5);
    EXPECT_NEAR(r.origin.y, 0, 1e-5);
    EXPECT_NEAR(r.size.width, 10, 1e-5);
    EXPECT_NEAR(r.size.height, 20, 1e-5);
}

TEST(EngineGeometry, AffineToGLMatrixLayout) {
    float m[16];
    // Filling with 99 proves that every one of the 16 slots is written.
    std::fill(std::begin(m), std::end(m), 99.0f);
    // a, b, c, d fill the first two columns (column-major); tx and ty go to slots 12 and 13.
    CGAffineToGL(CGAffineTransformMake(1, 2, 3, 4, 5, 6), m);
    const float expected[16] = {1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 1, 0, 5, 6, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], expected[i]) << i;
}

TEST(EngineGeometry, PointHelpers) {
    CGPoint r = ccpRotateByAngle(ccp(1, 0), ccp(0, 0), static_cast<float>(M_PI / 2));
    EXPECT_NEAR(r.x, 0, 1e-6);
    EXPECT_NEAR(r.y, 1, 1e-6);
    // Half a turn about (1, 1) takes (2, 1) to (0, 1).
    r = ccpRotateByAngle(ccp(2, 1), ccp(1, 1), static_cast<float>(M_PI));
    EXPECT_NEAR(r.x, 0, 1e-6);
    EXPECT_NEAR(r.y, 1, 1e-6);

    EXPECT_FLOAT_EQ(ccpLength(ccp(3, 4)), 5);
    CGPoint n = ccpNormalize(ccp(3, 4));
    EXPECT_FLOAT_EQ(n.x, 0.6f);
    EXPECT_FLOAT_EQ(n.y, 0.8f);
    EXPECT_FLOAT_EQ(ccpToAngle(ccp(0, 2)), static_cast<float>(M_PI / 2));
    CGPoint l = ccpLerp(ccp(0, 10), ccp(10, 20), 0.25f);
    EXPECT_FLOAT_EQ(l.x, 2.5f);
    EXPECT_FLOAT_EQ(l.y, 12.5f);
    // The per-axis tolerance is inclusive: a difference of 0.5 passes and 0.6 fails.
    EXPECT_TRUE(ccpFuzzyEqual(ccp(1, 1), ccp(1.5f, 0.5f), 0.5f));
    EXPECT_FALSE(ccpFuzzyEqual(ccp(1, 1), ccp(1.6f, 1), 0.5f));
    CGPoint c = ccpCompMult(ccp(2, 3), ccp(4, 5));
    EXPECT_EQ(c.x, 8);
    EXPECT_EQ(c.y, 15);
}

TEST(EngineGeometry, LineIntersection) {
    float s = -7, t = -7;
    // Along the first line x = 4s = 1 gives s = 0.25; along the second y = -1 + 2t = 0 gives t =
    // 0.5.
    ASSERT_TRUE(ccpLineIntersect(ccp(0, 0), ccp(4, 0), ccp(1, -1), ccp(1, 1), &s, &t));
    EXPECT_FLOAT_EQ(s, 0.25f);
    EXPECT_FLOAT_EQ(t, 0.5f);
    // Beyond the segments: parameters are not limited to [0, 1].
    ASSERT_TRUE(ccpLineIntersect(ccp(0, 0), ccp(1, 0), ccp(3, 1), ccp(3, 2), &s, &t));
    // The x axis meets the line x = 3 at s = 3, and y = 1 + t = 0 gives t = -1.
    EXPECT_FLOAT_EQ(s, 3);
    EXPECT_FLOAT_EQ(t, -1);

    struct Case {
        const char* what;
        CGPoint p1, p2, p3, p4;
    };
    const Case refused[] = {
        {"parallel", ccp(0, 0), ccp(1, 1), ccp(0, 1), ccp(1, 2)},
        {"second segment degenerate", ccp(0, 0), ccp(1, 1), ccp(2, 2), ccp(2, 2)},
        {"first segment degenerate", ccp(5, 5), ccp(5, 5), ccp(0, 1), ccp(1, 2)},
    };
    // Refused cases must leave s and t untouched, so they are preset to 42.
    for (const Case& k : refused) {
        s = t = 42;
        EXPECT_FALSE(ccpLineIntersect(k.p1, k.p2, k.p3, k.p4, &s, &t)) << k.what;
        EXPECT_EQ(s, 42) << k.what;
        EXPECT_EQ(t, 42) << k.what;
    }
}

TEST(EngineGeometry, ProjectionHelpersMatrixArithmetic) {
    float b[4];
    ccPerspectiveBounds(60, 2, 0.5f, b);
    // ymax is near * tan(half the field of view in radians); the x bounds are ymax times the
    // aspect 2.
    float ymax = 0.5f * std::tan(60 * 3.1415927f / 360);
    EXPECT_FLOAT_EQ(b[0], -ymax * 2);
    EXPECT_FLOAT_EQ(b[1], ymax * 2);
    EXPECT_FLOAT_EQ(b[2], -ymax);
    EXPECT_FLOAT_EQ(b[3], ymax);

    // Looking down -z with y up is the identity rotation.
    float m[16];
    // Eye (5, 6, 10) looking at (5, 6, 0) points down -z with y up.
    ccLookAtRotation(5, 6, 10, 5, 6, 0, 0, 1, 0, m);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], (i % 5 == 0) ? 1 : 0) << i;
    // Looking down -x: the view's z axis is +x, its x axis -z (rows of the matrix).
    ccLookAtRotation(10, 0, 0, 0, 0, 0, 0, 1, 0, m);
    EXPECT_FLOAT_EQ(m[0 * 4 + 2], 1);   // z row, x column
    EXPECT_FLOAT_EQ(m[2 * 4 + 0], -1);  // x row, z column
    EXPECT_FLOAT_EQ(m[1 * 4 + 1], 1);   // y row, y column
    // A zero-length axis is left as it is instead of dividing by zero.
    ccLookAtRotation(0, 0, 0, 0, 0, 0, 0, 1, 0, m);
    for (float v : m) EXPECT_FALSE(std::isnan(v));
}

TEST(EngineGeometry, CameraDefaultsAndDescription) {
    ns::AutoreleasePool pool;
    ns::Ref<CCCamera> cam = ns::adopt(ns::make<CCCamera>());
    // A new camera is clean; setCenter marks it dirty and restore clears the flag again.
    EXPECT_FALSE(cam->dirty());
    float x, y, z;
    cam->eye(&x, &y, &z);
    EXPECT_EQ(z, CCCamera::getZEye());
    EXPECT_FLOAT_EQ(CCCamera::getZEye(), 1.1920929e-07f);
    cam->up(&x, &y, &z);
    EXPECT_EQ(y, 1);
    cam->setCenter(1, 2.5f, -3);
    EXPECT_TRUE(cam->dirty());
    EXPECT_EQ(cam->description(), "<CCCamera = " + cam->addressString() + " | center = (1.00,2.50,-3.00)>");
    cam->restore();
    EXPECT_FALSE(cam->dirty());
}

// The director's view-to-GL conversions, by orientation.
TEST(EngineDirector, ConvertsBetweenViewAndGLCoordinates) {
    CCDirector* d = CCDirector::sharedDirector();
    d->setContentScaleFactor(1);
    d->setContentScaleSupported(false);
    d->setScreenSize(CGSizeMake(320, 480));

    struct Case {
        int orientation;
        CGPoint view, gl;
    };
    // Portrait flips y: 480 - 20 = 460; upside-down flips x: 320 - 10 = 310; landscape-left swaps
    // axes; landscape-right swaps and flips both, giving (480 - 20, 320 - 10).
    const Case cases[] = {
        {kCCDeviceOrientationPortrait, {10, 20}, {10, 460}},
        {kCCDeviceOrientationPortraitUpsideDown, {10, 20}, {310, 20}},
        {kCCDeviceOrientationLandscapeLeft, {10, 20}, {20, 10}},
        {kCCDeviceOrientationLandscapeRight, {10, 20}, {460, 310}},
    };
    for (const Case& c : cases) {
        d->setDeviceOrientation(c.orientation);
        CGPoint gl = d->convertToGL(c.view);
        EXPECT_EQ(gl.x, c.gl.x) << c.orientation;
        EXPECT_EQ(gl.y, c.gl.y) << c.orientation;
        CGPoint back = d->convertToUI(gl);
        EXPECT_EQ(back.x, c.view.x) << c.orientation;
        EXPECT_EQ(back.y, c.view.y) << c.orientation;
    }
    d->setDeviceOrientation(kCCDeviceOrientationLandscapeLeft);
    EXPECT_EQ(d->winSize().width, 480);
    EXPECT_EQ(d->winSize().height, 320);
    EXPECT_EQ(d->displaySize().width, 320);
    {
        ns::LogCapture log;
        d->setDeviceOrientation(7);
        EXPECT_TRUE(log.contains("Director: Unknown device orientation"));
    }
    EXPECT_EQ(d->convertToGL(CGPointMake(10, 20)).x, 0);

    d->setDeviceOrientation(kCCDeviceOrientationPortrait);
    // With scale 2 in effect, (10, 20) becomes (10 * 2, (480 - 20) * 2) = (20, 920); the z eye is
    // the 960-pixel height over 1.1566.
    d->setContentScaleFactor(2);
    d->setContentScaleSupported(true);
    CGPoint gl = d->convertToGL(CGPointMake(10, 20));
    EXPECT_EQ(gl.x, 20);
    EXPECT_EQ(gl.y, 920);
    CGPoint ui = d->convertToUI(CGPointMake(20, 920));
    EXPECT_EQ(ui.x, 10);
    EXPECT_EQ(ui.y, 20);
    EXPECT_FLOAT_EQ(d->getZEye(), 960 / 1.1566f);

    // Puts back the director settings so later tests see the starting state.
    d->setContentScaleFactor(1);
    d->setContentScaleSupported(false);
    d->setScreenSize(CGSizeZero);
}

}  // namespace
