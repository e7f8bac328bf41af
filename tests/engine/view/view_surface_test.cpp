// The OpenGL ES view and its renderer, the GL configuration and the file
// lookup.
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "ViewTestSupport.h"
#include "engine/base/CCConfiguration.h"
#include "engine/base/CCFileUtils.h"
#include "platform/bundle/Bundle.h"
#include "platform/eagl/GLES.h"

#include <SDL.h>

namespace {

// Groups these tests under the ViewTest set-up; it adds no members of its own.
class ViewSurface : public ViewTest {};

TEST_F(ViewSurface, ViewMakesItsSurfaceAndTakesTheScaleAtLayout) {
    // The frame is 320x480 points with RGBA8 colour and a 16-bit depth renderbuffer, and at the
    // starting scale of 1 the surface size equals the frame.
    EAGLView* view = EAGLView::viewWithFrame(CGRectMake(0, 0, 320, 480), kEAGLColorFormatRGBA8,
                                             GL_DEPTH_COMPONENT16_OES, false);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->pixelFormat(), kEAGLColorFormatRGBA8);
    EXPECT_EQ(view->depthFormat(), GLenum(GL_DEPTH_COMPONENT16_OES));
    EXPECT_EQ(view->surfaceSize().width, 320);
    // The renderer's description contains its own address, so the expected text is built from
    // addressString instead of being a fixed literal.
    EXPECT_EQ(view->renderer()->description(),
              "<ES1Renderer = " + view->renderer()->addressString() + " | size = 320x480>");
    // The new scale only reaches the surface at layout, which gives 320*2 by 480*2, that is
    // 640x960.
    view->setContentScaleFactor(2);
    view->layoutSubviews();  // not the director's view: no frame is drawn
    EXPECT_EQ(view->surfaceSize().width, 640);
    EXPECT_EQ(view->surfaceSize().height, 960);
    // Points convert by the same factor: (10,20) becomes (20,40), and a 30x40 rect at (10,20)
    // becomes 60x80 at (20,...).
    CGPoint p = view->convertPointFromViewToSurface(CGPointMake(10, 20));
    EXPECT_EQ(p.x, 20);
    EXPECT_EQ(p.y, 40);
    CGRect r = view->convertRectFromViewToSurface(CGRectMake(10, 20, 30, 40));
    EXPECT_EQ(r.origin.x, 20);
    EXPECT_EQ(r.size.width, 60);
    EXPECT_EQ(r.size.height, 80);

    // The default view: RGB565, no depth buffer.
    EAGLView* plain = EAGLView::viewWithFrame(CGRectMake(0, 0, 16, 16));
    ASSERT_NE(plain, nullptr);
    // Without format arguments the view uses RGB565 colour, and a depth format of 0 means no depth
    // renderbuffer.
    EXPECT_EQ(plain->pixelFormat(), kEAGLColorFormatRGB565);
    EXPECT_EQ(plain->depthFormat(), 0u);
}

TEST_F(ViewSurface, DepthIsDiscardedAtPresentOnlyWhenThereIsADepthBuffer) {
    // The same checks run once without a depth buffer and once with a 16-bit one, and each pass
    // starts from a freshly reset shared director.
    for (GLenum depth : {GLenum(0), GLenum(GL_DEPTH_COMPONENT16_OES)}) {
        SCOPED_TRACE(depth);
        CCDirector::resetSharedDirector();
        EAGLView* view = attachView(kCCDeviceOrientationLandscapeLeft, 64, 32, 1, depth);
        ASSERT_NE(view, nullptr);
        eagl::GLSurface* surface = view->context();
        // A depth renderbuffer exists exactly when a non-zero depth format was asked for.
        EXPECT_EQ(surface->depthRenderbuffer() != 0, depth != 0);
        // One drawScene must present exactly one frame, measured against the count taken before
        // it.
        const unsigned before = surface->presentedFrames();
        CCDirector::sharedDirector()->drawScene();
        EXPECT_EQ(surface->presentedFrames(), before + 1);
        // A discard is counted only when the view reports support and the extension's function
        // pointer is loaded, so a depth buffer alone does not guarantee a discard.
        const bool canDiscard = view->discardFramebufferSupported() && eagl::gl().discardFramebufferEXT;
        EXPECT_EQ(view->discardCount() > 0, depth != 0 && canDiscard);
        // With no depth buffer the count must be zero whatever the extension support is.
        if (depth == 0) {
            EXPECT_EQ(view->discardCount(), 0u);
        }
    }
}

TEST_F(ViewSurface, ConfigurationReadsTheContextAndMatchesWholeExtensionNames) {
    // The configuration reads its limits from the current GL context, so a view has to be attached
    // first.
    ASSERT_NE(attachView(kCCDeviceOrientationLandscapeLeft, 64, 32), nullptr);
    CCConfiguration* conf = CCConfiguration::sharedConfiguration();
    EXPECT_GE(conf->maxTextureSize(), 1024);
    EXPECT_GT(conf->maxModelviewStackDepth(), 0);
    EXPECT_EQ(conf->loadingBundle(), ns::Bundle::mainBundle());
    EXPECT_EQ(conf->supportsDiscardFramebuffer(),
              eagl::hasExtension(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)),
                                 "GL_EXT_discard_framebuffer"));
    // sharedConfiguration has already made the singleton, so making another instance must hit the
    // engine's assert.
    EXPECT_CC_ASSERT((void)ns::make<CCConfiguration>(), "Attempted to allocate a second instance of a singleton.");

    // The real extension string is kept so the shared configuration can be restored at the end,
    // because readExtensions overwrites the flags that later tests would see.
    const std::string real = conf->glExtensions();
    struct Case {
        const char* extensions;
        bool discard, pvrtc, npot, bgra;
    };
    // Names match only as whole space-separated words: a "_x" suffix does not count, a name glued
    // to the next one without a space matches neither, and the empty string clears every flag.
    const Case cases[] = {
        {"GL_EXT_discard_framebuffer", true, false, false, false},
        {"GL_EXT_discard_framebuffer_x GL_OES_x", false, false, false, false},
        {"GL_OES_x GL_EXT_discard_framebufferGL_IMG_texture_compression_pvrtc", false, false, false, false},
        {"GL_IMG_texture_compression_pvrtc GL_APPLE_texture_2D_limited_npot GL_IMG_texture_format_BGRA8888 "
         "GL_EXT_discard_framebuffer",
         true, true, true, true},
        {"", false, false, false, false},
    };
    for (const Case& c : cases) {
        conf->readExtensions(c.extensions);
        EXPECT_EQ(conf->supportsDiscardFramebuffer(), c.discard) << c.extensions;
        EXPECT_EQ(conf->supportsPVRTC(), c.pvrtc) << c.extensions;
        EXPECT_EQ(conf->supportsNPOT(), c.npot) << c.extensions;
        EXPECT_EQ(conf->supportsBGRA8888(), c.bgra) << c.extensions;
    }
    // A bare prefix of a real extension name is not a match.
    EXPECT_FALSE(conf->checkForGLExtension("GL_EXT"));
    conf->readExtensions(real);
}

TEST_F(ViewSurface, FileLookupGoesThroughTheLoadingBundle) {
    namespace fs = std::filesystem;
    // The process id in the folder name keeps runs of the test side by side from sharing one
    // folder.
    fs::path dir = fs::temp_directory_path() / ("velmora-fileutils-" + std::to_string(::getpid()));
    fs::create_directories(dir / "fonts");
    std::ofstream(dir / "fonts" / "x.fnt") << "info";
    std::ofstream(dir / "top.png") << "png";

    CCConfiguration* conf = CCConfiguration::sharedConfiguration();
    // The current loading bundle is saved so that it can be put back at the end.
    ns::Bundle* previous = conf->loadingBundle();
    ns::Ref<ns::Bundle> bundle = ns::Bundle::bundleWithPath(dir.string());
    ASSERT_TRUE(bundle);
    conf->setLoadingBundle(bundle.get());

    // Relative paths found inside the loading bundle come back as full paths under its folder.
    EXPECT_EQ(CCFileUtils::fullPathFromRelativePath("fonts/x.fnt"), (dir / "fonts" / "x.fnt").string());
    EXPECT_EQ(CCFileUtils::fullPathFromRelativePath("top.png"), (dir / "top.png").string());
    // A file that is not in the bundle comes back unchanged.
    EXPECT_EQ(CCFileUtils::fullPathFromRelativePath("fonts/y.fnt"), "fonts/y.fnt");
    // The lookup does not search subfolders by base name.
    EXPECT_EQ(CCFileUtils::fullPathFromRelativePath("x.fnt"), "x.fnt");  // not in the top folder
    // Absolute paths and paths climbing out with ".." are returned as given.
    EXPECT_EQ(CCFileUtils::fullPathFromRelativePath("/abs/x.fnt"), "/abs/x.fnt");
    EXPECT_EQ(CCFileUtils::fullPathFromRelativePath("../outside.png"), "../outside.png");
    // An empty path must trigger the engine's "Invalid path" assert.
    EXPECT_CC_ASSERT(CCFileUtils::fullPathFromRelativePath(""), "Invalid path");

    conf->setLoadingBundle(previous);
    fs::remove_all(dir);
}

}  // namespace

namespace {

// The program's set-up on SDL's offscreen driver: the director's frame shows
// in the window turned to landscape (skipped where no such window can be made).
TEST_F(ViewSurface, WindowedViewShowsTheFrameInLandscape) {
    // The offscreen driver lets a window be made without a display.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    EAGLDrawable drawable;
    drawable.windowed = true;
    // The window is 1024x768, which is landscape, while the view frame is 768x1024, which is
    // portrait.
    drawable.window.windowWidth = 1024;
    drawable.window.windowHeight = 768;
    ns::LogCapture quiet;
    EAGLView* view = EAGLView::viewWithFrame(CGRectMake(0, 0, 768, 1024), kEAGLColorFormatRGBA8,
                                             GL_DEPTH_COMPONENT16_OES, false, drawable);
    if (!view) GTEST_SKIP() << "no offscreen OpenGL ES window here";
    ASSERT_NE(view->context()->window(), nullptr);
    CCDirector* d = CCDirector::sharedDirector();
    d->setDeviceOrientation(kCCDeviceOrientationLandscapeLeft);
    d->setOpenGLView(view);
    d->setProjection(kCCDirectorProjection2D);
    view->layoutSubviews();
    CCScene* scene = CCScene::node();
    scene->addChild(CCColorLayer::layerWithColor(ccc4(255, 0, 0, 255)));
    // A 100x100 blue layer sits at the origin, and its z of 1 draws it above the full-screen red
    // layer.
    CCColorLayer* corner = CCColorLayer::layerWithColor(ccc4(0, 0, 255, 255), 100, 100);
    scene->addChild(corner, 1);  // lower left of the landscape window
    d->runWithScene(scene);
    d->drawScene();

    int w = 0, h = 0;
    auto shown = view->context()->readWindowPixels(&w, &h);
    ASSERT_EQ(w, 1024);
    ASSERT_EQ(h, 768);
    auto px = [&](int x, int y) {
        // Pixels are 4 bytes each, row by row from the top, so (50,718) starts at byte
        // (718*1024+50)*4.
        const std::uint8_t* p = shown.data() + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
        return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
    };
    EXPECT_EQ(px(50, 768 - 50), "0,0,255");  // window rows go down
    // Just right of the blue square and just above it the pixels are red, and so is the far
    // top-right corner.
    EXPECT_EQ(px(150, 768 - 50), "255,0,0");
    EXPECT_EQ(px(50, 768 - 150), "255,0,0");
    EXPECT_EQ(px(1000, 20), "255,0,0");
}

}  // namespace
