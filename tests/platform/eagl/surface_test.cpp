/*
 * Tests eagl::GLSurface on a headless OpenGL ES 1.1 context: its default 768 x 1024 backing,
 * framebuffer and depth attachments, exact readback after clears, resizing, a depth-less RGB565
 * variant, switching between two surfaces' contexts, and a shared context used from a second
 * thread. readPixels() returns tightly packed RGBA rows with the top row first, which is why GL's
 * bottom-up coordinates appear flipped in the checks. The file ends with the whole-word matching
 * of extension names.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/eagl/GLSurface.h"

namespace {

using eagl::GLSurface;

// Using EXPECT rather than ASSERT lets the helper log the error and still return a null surface;
// each caller then asserts on the result.
std::unique_ptr<GLSurface> headless(eagl::SurfaceOptions options = {}) {
    std::string error;
    auto surface = GLSurface::createHeadless(options, &error);
    EXPECT_TRUE(surface) << error;
    return surface;
}

// The index is (y * width + x) * 4; for (31, 15) in a 64-wide image that is (15 * 64 + 31) * 4 =
// 3964.
std::array<std::uint8_t, 4> pixelAt(const std::vector<std::uint8_t>& rgba, int width, int x, int y) {
    std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

TEST(EaglSurface, HeadlessContextIsOpenGLES11WithFramebufferFunctions) {
    auto surface = headless();
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->backingWidth(), 768);
    EXPECT_EQ(surface->backingHeight(), 1024);
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    EXPECT_NE(std::string(version).find("OpenGL ES-CM 1.1"), std::string::npos) << version;
    EXPECT_TRUE(eagl::gl().hasFramebufferObject());
    EXPECT_NE(surface->framebuffer(), 0u);
    EXPECT_NE(surface->depthRenderbuffer(), 0u);
    GLint depthBits = 0, redBits = 0, alphaBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    glGetIntegerv(GL_RED_BITS, &redBits);
    glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
    EXPECT_EQ(depthBits, 16);
    EXPECT_EQ(redBits, 8);
    EXPECT_EQ(alphaBits, 8);
    // The discard entry point is offered exactly when the driver names it.
    EXPECT_EQ(eagl::gl().discardFramebufferEXT != nullptr,
              eagl::hasExtension(surface->extensions(), "GL_EXT_discard_framebuffer"));
}

TEST(EaglSurface, ClearAndReadBackExactPixels) {
    auto surface = headless({.width = 64, .height = 32});
    ASSERT_TRUE(surface);
    glViewport(0, 0, 64, 32);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // A green square in the top-left quarter (GL's y axis points up).
    glEnable(GL_SCISSOR_TEST);
    // The scissor box is x 0 to 31, y 16 to 31 in GL's bottom-up coordinates, which is the upper
    // left quarter. Readback row 0 is the top row, so the square covers readback rows 0 to 15.
    glScissor(0, 16, 32, 16);
    // Alpha 0.5 reads back as 128 in the 8-bit channel, as checked below.
    glClearColor(0.0f, 1.0f, 0.0f, 0.5f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    EXPECT_TRUE(surface->present());
    EXPECT_EQ(surface->presentedFrames(), 1u);

    auto rgba = surface->readPixels();
    ASSERT_EQ(rgba.size(), 64u * 32u * 4u);
    using P = std::array<std::uint8_t, 4>;
    EXPECT_EQ(pixelAt(rgba, 64, 0, 0), (P{0, 255, 0, 128}));      // top left: the square
    EXPECT_EQ(pixelAt(rgba, 64, 31, 15), (P{0, 255, 0, 128}));
    EXPECT_EQ(pixelAt(rgba, 64, 32, 0), (P{255, 0, 0, 255}));     // right of it
    EXPECT_EQ(pixelAt(rgba, 64, 0, 16), (P{255, 0, 0, 255}));     // below it
    EXPECT_EQ(pixelAt(rgba, 64, 63, 31), (P{255, 0, 0, 255}));
}

TEST(EaglSurface, ResizeReallocatesTheAttachments) {
    auto surface = headless({.width = 16, .height = 16});
    ASSERT_TRUE(surface);
    ASSERT_TRUE(surface->resize(40, 24));
    EXPECT_EQ(surface->backingWidth(), 40);
    EXPECT_EQ(surface->backingHeight(), 24);
    glViewport(0, 0, 40, 24);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    auto rgba = surface->readPixels();
    ASSERT_EQ(rgba.size(), 40u * 24u * 4u);
    EXPECT_EQ(pixelAt(rgba, 40, 39, 23), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
    // Resizing must leave the surface's own framebuffer bound, so later drawing goes into the new
    // attachments.
    GLint fbo = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &fbo);
    EXPECT_EQ(GLuint(fbo), surface->framebuffer());

    // Impossible sizes are refused and keep the old backing size.
    EXPECT_FALSE(surface->resize(0, 10));
    // A width of 100000 is refused as well, and neither failure changes the stored backing size.
    EXPECT_FALSE(surface->resize(100000, 10));
    EXPECT_EQ(surface->backingWidth(), 40);
    EXPECT_EQ(surface->backingHeight(), 24);
}

TEST(EaglSurface, WithoutDepthBufferAndWithRGB565) {
    // depthFormat 0 asks for no depth attachment, so no depth renderbuffer is made and GL reports
    // 0 depth bits; RGB565 gives 5 red bits.
    auto surface = headless({.width = 8, .height = 8, .color = eagl::ColorFormat::RGB565, .depthFormat = 0});
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->depthRenderbuffer(), 0u);
    GLint depthBits = -1, redBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    glGetIntegerv(GL_RED_BITS, &redBits);
    EXPECT_EQ(depthBits, 0);
    EXPECT_EQ(redBits, 5);
}

TEST(EaglSurface, TwoSurfacesSwitchCurrentContext) {
    auto a = headless({.width = 4, .height = 4});
    auto b = headless({.width = 4, .height = 4});
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->makeCurrent());
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(b->makeCurrent());
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // Each surface has its own context and readback uses the current one, so b shows its black
    // clear while a still shows white.
    EXPECT_EQ(b->readPixels()[0], 0);
    ASSERT_TRUE(a->makeCurrent());
    EXPECT_EQ(a->readPixels()[0], 255);
    // Destroying b leaves a's context and contents intact: the alpha of a's first pixel is still
    // 255.
    b.reset();
    ASSERT_TRUE(a->makeCurrent());
    EXPECT_EQ(a->readPixels()[3], 255);
}

// A loading thread makes a texture in the shared context; the main context
// draws it and sees its pixels.
TEST(EaglSurface, SharedContextOnAnotherThreadUploadsATexture) {
    auto surface = headless({.width = 4, .height = 4});
    ASSERT_TRUE(surface);
    std::string error;
    auto shared = surface->createSharedContext(&error);
    ASSERT_TRUE(shared) << error;

    std::atomic<GLuint> texture{0};
    std::atomic<bool> madeCurrent{false};
    std::thread loader([&] {
        // If the shared context cannot be made current, the thread stops early and leaves
        // madeCurrent false, so the assertion after join reports it.
        if (!shared->makeCurrent()) return;
        madeCurrent = true;
        const std::uint8_t texels[4 * 4] = {10, 200, 30, 255, 10, 200, 30, 255, 10, 200, 30, 255, 10, 200, 30, 255};
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        // glFinish completes the upload before the texture name is published to the main thread
        // and used from the other context.
        glFinish();
        texture = name;
        // Detaches the shared context from the loader thread before the thread ends.
        shared->clearCurrent();
    });
    loader.join();
    ASSERT_TRUE(madeCurrent);
    ASSERT_NE(texture.load(), 0u);

    ASSERT_TRUE(surface->makeCurrent());
    glViewport(0, 0, 4, 4);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture.load());
    // Identity matrices, a quad covering clip space from -1 to 1, nearest filtering and GL_REPLACE
    // make each output pixel equal one texel exactly, so pixel (1, 2) of the 4 x 4 frame reads the
    // uploaded color.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    const GLfloat vertices[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    const GLfloat texCoords[] = {0, 0, 1, 0, 0, 1, 1, 1};
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_2D);
    auto rgba = surface->readPixels();
    EXPECT_EQ(pixelAt(rgba, 4, 1, 2), (std::array<std::uint8_t, 4>{10, 200, 30, 255}));
    GLuint name = texture.load();
    glDeleteTextures(1, &name);
    shared.reset();
}

// hasExtension matches whole space-separated names. A name that is only a prefix of a listed one,
// such as GL_OES or GL_EXT_discard_framebuffer before _plus, is not found, and neither is an empty
// name or any name in an empty list.
TEST(EaglExtensions, WholeWordsOnly) {
    const char* ext = "GL_OES_framebuffer_object GL_EXT_discard_framebuffer_plus GL_X";
    EXPECT_TRUE(eagl::hasExtension(ext, "GL_OES_framebuffer_object"));
    EXPECT_TRUE(eagl::hasExtension(ext, "GL_X"));
    EXPECT_FALSE(eagl::hasExtension(ext, "GL_EXT_discard_framebuffer"));
    EXPECT_FALSE(eagl::hasExtension(ext, "GL_OES"));
    EXPECT_FALSE(eagl::hasExtension(ext, ""));
    EXPECT_FALSE(eagl::hasExtension("", "GL_X"));
}

}  // namespace
