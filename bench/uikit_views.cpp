// The view tree's cost per frame. Both loops draw the same 80 textured quads
// into a headless 768 x 1024 surface, clear first, present last and wait for
// the GPU at the end of each frame (glFinish):
//  - BM_ViewTreeFrame60Views: UIWindow::displayFrame of a landscape root with
//    20 image views, 20 labels and 20 buttons (background image + title):
//    the layout pass, the tree walk, per-view transforms, state save and
//    restore;
//  - BM_BareGLFrame80Quads: the same quads (the same textures, turned to
//    landscape as the root turns them, the texts where the labels and the
//    buttons put them, one bind each) from one loop of GL calls, white
//    given as a colour array as the renderer gives its colours (a current
//    colour set with glColor costs the software rasteriser several
//    milliseconds a frame);
//  - BM_ViewTreeOverBareGL: both in one run, alternating frames, reporting
//    each one's wall time and main-thread CPU time per frame and their
//    ratios (views / bare). It first checks, by reading the pixels back,
//    that both drew the same picture.
#include <benchmark/benchmark.h>

#include <GLES/gl.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gl_pair.h"

#include "platform/coregraphics/CGText.h"
#include "platform/eagl/GLSurface.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIRenderer.h"
#include "platform/uikit/UITextLayout.h"
#include "platform/uikit/UIWindow.h"

namespace {

using namespace uikit;

constexpr int kEach = 20;
constexpr float kW = 64, kH = 48;
constexpr int kSurfaceW = 768, kSurfaceH = 1024;

cg::Image picture(int seed) {
    cg::Image image;
    image.width = std::uint32_t(kW);
    image.height = std::uint32_t(kH);
    image.alphaInfo = cg::AlphaInfo::Last;
    image.pixels.resize(std::size_t(kW * kH * 4));
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        image.pixels[i] = std::uint8_t(seed * 12);
        image.pixels[i + 1] = std::uint8_t(255 - seed * 12);
        image.pixels[i + 2] = std::uint8_t(i / 4 % 256);
        image.pixels[i + 3] = 255;
    }
    return image;
}

// "Label 3", "B3": appended, not "B" + std::to_string(i), of which GCC 12
// warns wrongly (-Wrestrict).
std::string numbered(const char* prefix, int i) {
    std::string text = prefix;
    text += std::to_string(i);
    return text;
}

// Where the n-th view goes on the landscape root (points).
CGRect cellAt(int i) { return CGRectMake(float((i % 12) * 84 + 8), float((i / 12) * 150 + 8), kW, kH); }

// One quad of the bare loop: a texture over a rectangle of the landscape
// root, as window vertices (the turn applied) and texture coordinates.
struct Quad {
    std::unique_ptr<UITexture> texture;
    GLfloat vertices[8];
    GLfloat coords[8];
};

// The root's turn by pi/2 in the portrait window: landscape (x, y) is
// portrait (768 - y, x). Corners in the renderer's order: top left, top
// right, bottom left, bottom right of the landscape rectangle.
Quad quadOver(std::unique_ptr<UITexture> texture, CGRect r) {
    Quad q;
    const float x0 = r.origin.x, y0 = r.origin.y, x1 = x0 + r.size.width, y1 = y0 + r.size.height;
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
    for (int k = 0; k < 4; ++k) {
        q.vertices[2 * k] = float(kSurfaceW) - corners[k][1];
        q.vertices[2 * k + 1] = corners[k][0];
    }
    const float s = texture->maxS(), t = texture->maxT();
    const GLfloat coords[8] = {0, 0, s, 0, 0, t, s, t};
    std::copy(coords, coords + 8, q.coords);
    q.texture = std::move(texture);
    return q;
}

// A text's quad, placed in `box` (landscape points) as a label of that box
// places it: aligned across, centred down, on whole pixels.
Quad textQuad(const cg::Font& font, const std::string& text, CGRect box, UITextAlignment alignment) {
    const TextBlock block = layoutText(font, text, box.size.width, 1, UILineBreakMode::TailTruncation);
    auto texture = std::make_unique<UITexture>();
    const cg::GrayBitmap coverage = drawTextBlock(font, block, alignment);
    texture->uploadCoverage(coverage);
    const float w = float(coverage.width), h = float(coverage.height);
    float x = box.origin.x;
    if (alignment == UITextAlignment::Center) x += (box.size.width - w) / 2;
    const float y = box.origin.y + (box.size.height - h) / 2;
    return quadOver(std::move(texture), CGRectMake(std::floor(x + 0.5f), std::floor(y + 0.5f), w, h));
}

struct Scene {
    std::unique_ptr<eagl::GLSurface> surface;
    ns::Ref<UIWindow> window;
    std::vector<Quad> quads;  // the bare loop's, in the views' drawing order
};

Scene* scene() {
    static Scene* made = []() -> Scene* {
        ns::AutoreleasePool pool;
        auto* s = new Scene();
        s->surface = eagl::GLSurface::createHeadless({});
        if (!s->surface) return nullptr;
        s->surface->makeCurrent();
        s->window = ns::adopt(ns::make<UIWindow>(CGRectMake(0, 0, kSurfaceW, kSurfaceH)));
        s->window->setDrawingSurface(s->surface.get());
        UIView* root = ns::create<UIView>(CGRectZero);
        root->setBounds(CGRectMake(0, 0, kSurfaceH, kSurfaceW));
        root->setCenter(CGPointMake(kSurfaceW / 2, kSurfaceH / 2));
        root->setTransform(CGAffineTransformMakeRotation(1.5707964f));
        s->window->addSubview(root);
        int n = 0;
        for (int i = 0; i < kEach; ++i) {
            auto* image = ns::create<UIImageView>(UIImage::imageWithImage(picture(i)));
            image->setFrame(cellAt(n++));
            root->addSubview(image);
        }
        for (int i = 0; i < kEach; ++i) {
            auto* label = ns::create<UILabel>(cellAt(n++));
            label->setBackgroundColor(UIColor::clearColor());
            label->setTextColor(UIColor::whiteColor());
            label->setFont(UIFont::systemFontOfSize(14));
            label->setText(numbered("Label ", i));
            root->addSubview(label);
        }
        std::vector<UIButton*> buttons;
        for (int i = 0; i < kEach; ++i) {
            auto* button = UIButton::buttonWithType(UIButtonType::Custom);
            button->setFrame(cellAt(n++));
            button->setBackgroundImage(UIImage::imageWithImage(picture(i + 1)), UIControlStateNormal);
            button->setTitle(numbered("B", i), UIControlStateNormal);
            root->addSubview(button);
            buttons.push_back(button);
        }
        s->window->displayFrame();  // first frame: textures made, labels and buttons laid out

        // The bare loop's quads: the same pictures and texts in the same
        // places, in the same order.
        UIRenderer::beginSurface(s->surface.get());
        auto pictureTexture = [](int seed) {
            auto t = std::make_unique<UITexture>();
            const cg::Image p = picture(seed);
            t->uploadRGBA(p.pixels.data(), int(kW), int(kH));
            return t;
        };
        const auto font = UIFont::systemFontOfSize(14).cgFont();
        const auto bold = UIFont::boldSystemFontOfSize(15).cgFont();
        for (int i = 0; i < kEach; ++i) s->quads.push_back(quadOver(pictureTexture(i), cellAt(i)));
        for (int i = 0; i < kEach; ++i)
            s->quads.push_back(textQuad(*font, numbered("Label ", i), cellAt(kEach + i), UITextAlignment::Left));
        for (int i = 0; i < kEach; ++i) {
            const CGRect cell = cellAt(2 * kEach + i);
            s->quads.push_back(quadOver(pictureTexture(i + 1), cell));
            // The title where the button laid its label out.
            CGRect title = buttons[std::size_t(i)]->titleLabel()->frame();
            title.origin.x += cell.origin.x;
            title.origin.y += cell.origin.y;
            s->quads.push_back(textQuad(*bold, numbered("B", i), title, UITextAlignment::Center));
        }
        return s;
    }();
    return made;
}

void viewsFrame(Scene* s) {
    s->window->displayFrame();
    glFinish();
}

void bareFrame(Scene* s) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glViewport(0, 0, kSurfaceW, kSurfaceH);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(0, kSurfaceW, kSurfaceH, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // White: the pictures as they are, the texts in white.
    static const GLfloat white[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, 0, white);
    for (const Quad& q : s->quads) {
        glBindTexture(GL_TEXTURE_2D, q.texture->name());
        glVertexPointer(2, GL_FLOAT, 0, q.vertices);
        glTexCoordPointer(2, GL_FLOAT, 0, q.coords);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_TEXTURE_2D);
    s->surface->present();
    glFinish();
}

void BM_ViewTreeFrame60Views(benchmark::State& state) {
    Scene* s = scene();
    if (!s) {
        state.SkipWithError("no headless OpenGL ES context");
        return;
    }
    for (auto _ : state) viewsFrame(s);
}
BENCHMARK(BM_ViewTreeFrame60Views)->Unit(benchmark::kMicrosecond);

void BM_BareGLFrame80Quads(benchmark::State& state) {
    Scene* s = scene();
    if (!s) {
        state.SkipWithError("no headless OpenGL ES context");
        return;
    }
    for (auto _ : state) bareFrame(s);
}
BENCHMARK(BM_BareGLFrame80Quads)->Unit(benchmark::kMicrosecond);

void BM_ViewTreeOverBareGL(benchmark::State& state) {
    Scene* s = scene();
    if (!s) {
        state.SkipWithError("no headless OpenGL ES context");
        return;
    }
    if (!glpair::samePicture(
            state, kSurfaceW, kSurfaceH, [s] { viewsFrame(s); }, [s] { bareFrame(s); }))
        return;
    glpair::Timer views, bare;
    for (auto _ : state) {
        bare.time([s] { bareFrame(s); });
        views.time([s] { viewsFrame(s); });
    }
    glpair::report(state, "views", views, bare);
}
BENCHMARK(BM_ViewTreeOverBareGL)->Unit(benchmark::kMicrosecond);

}  // namespace
