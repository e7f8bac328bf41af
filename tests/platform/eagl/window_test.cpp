#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/eagl/GLSurface.h"

namespace {

// The windowed surface on SDL's offscreen video driver (no display needed):
// the portrait frame must show turned to landscape and letterboxed.
TEST(EaglWindow, ShowsTheSurfaceTurnedAndLetterboxed) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    eagl::WindowOptions window;
    window.windowWidth = 40;
    window.windowHeight = 24;
    window.screen.portraitWidth = 12;
    window.screen.portraitHeight = 16;
    std::string error;
    auto surface = eagl::GLSurface::createWindowed({.width = 12, .height = 16}, window, &error);
    if (!surface) GTEST_SKIP() << "no offscreen OpenGL ES window here: " << error;
    ASSERT_NE(surface->window(), nullptr);

    // Portrait frame: blue, with its top-left quarter (view x < 6, y < 8) red.
    glViewport(0, 0, 12, 16);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 8, 6, 8);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    EXPECT_TRUE(surface->present());

    int w = 0, h = 0;
    auto shown = surface->readWindowPixels(&w, &h);
    ASSERT_EQ(w, 40);
    ASSERT_EQ(h, 24);
    auto px = [&](int x, int y) {
        const std::uint8_t* p = shown.data() + (std::size_t(y) * 40 + std::size_t(x)) * 4;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    using C = std::array<int, 3>;
    // The picture is 32 x 24 (scale 2) between bars of 4 pixels.
    EXPECT_EQ(px(1, 12), (C{0, 0, 0}));    // left bar
    EXPECT_EQ(px(38, 12), (C{0, 0, 0}));   // right bar
    // Landscape left: the view's top-left corner is at the bottom left.
    EXPECT_EQ(px(4 + 2, 22), (C{255, 0, 0}));
    EXPECT_EQ(px(4 + 14, 14), (C{255, 0, 0}));
    EXPECT_EQ(px(4 + 2, 2), (C{0, 0, 255}));
    EXPECT_EQ(px(4 + 30, 22), (C{0, 0, 255}));

    // The engine's context is current again, its framebuffer bound.
    GLint fbo = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &fbo);
    EXPECT_EQ(GLuint(fbo), surface->framebuffer());
    auto frame = surface->readPixels();
    EXPECT_EQ(frame[0], 255);  // top-left texel of the portrait frame: red

    // Landscape right turns it the other way: top right of the window.
    eagl::DeviceScreen right = window.screen;
    right.orientation = eagl::Orientation::LandscapeRight;
    surface->setScreen(right);
    shown = surface->readWindowPixels(&w, &h);
    EXPECT_EQ(px(4 + 30, 2), (C{255, 0, 0}));
    EXPECT_EQ(px(4 + 2, 22), (C{0, 0, 255}));

    auto shared = surface->createSharedContext(&error);
    EXPECT_TRUE(shared) << error;
    shared.reset();
    surface.reset();  // SDL's video stays up for the process
}

}  // namespace
