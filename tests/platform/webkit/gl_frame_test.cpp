// The game's headless GL frame is not touched by a web page: WebKit makes
// no EGL context current on the game's thread and draws nothing into it.
#include <EGL/egl.h>

#include "Broadway.h"
#include "PageServer.h"
#include "WebTestSupport.h"
#include "platform/eagl/GLES.h"
#include "platform/eagl/GLSurface.h"

namespace {

::testing::Environment* const broadway = ::testing::AddGlobalTestEnvironment(new velmora::test::BroadwayDisplay);

// Clears the whole surface to one colour and a 50 by 50 square at (10,10) to another, then
// presents it and reads the pixels back. Any change another party makes to the bound framebuffer,
// the viewport or the surface's pixels shows up as a different result.
std::vector<std::uint8_t> drawFrame(eagl::GLSurface& surface) {
    eagl::gl().bindFramebufferOES(GL_FRAMEBUFFER_OES, surface.framebuffer());
    glViewport(0, 0, surface.backingWidth(), surface.backingHeight());
    glClearColor(0.1f, 0.4f, 0.7f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(10, 10, 50, 50);
    glClearColor(1, 0.5f, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    surface.present();
    return surface.readPixels();
}

class GLFrame : public velmora::test::WebEngineTest {};

TEST_F(GLFrame, APageLoadLeavesTheGameFrameAlone) {
    eagl::SurfaceOptions options;
    options.width = 320;
    options.height = 240;
    std::string error;
    auto surface = eagl::GLSurface::createHeadless(options, &error);
    ASSERT_TRUE(surface) << error;
    ASSERT_TRUE(surface->makeCurrent());
    // The context that is current before any page exists; it is compared again at the end.
    EGLContext context = eglGetCurrentContext();
    auto before = drawFrame(*surface);

    velmora::test::PageServer server;
    // The script moves the div on every animation frame, so WebKit keeps painting for as long as
    // the test takes pictures.
    server.html("/moving", "<html><body style='background:#0f0'><div id=d>x</div><script>"
                           "var n = 0; (function f() { d.style.marginLeft = (n++ % 100) + 'px';"
                           " requestAnimationFrame(f); })()</script></body></html>");
    load(server.url("/moving"));
    // Pictures of the moving page, taken between the game's frames.
    EXPECT_TRUE(velmora::test::runUntil([&] {
        // Turns the main loop for about one game frame (1/60 s) before each picture.
        velmora::test::runFor(1.0 / 60);
        engine->updateFrame();
        return engine->snapshotCount() >= 5;
    }));
    EXPECT_GT(engine->snapshotCount(), 0u);
    // The page must neither change which context is current nor the pixels that the same drawing
    // gives.
    EXPECT_EQ(eglGetCurrentContext(), context);
    EXPECT_EQ(drawFrame(*surface), before);
    surface->clearCurrent();
}

}  // namespace
