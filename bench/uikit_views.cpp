// The view tree's cost per frame. Both loops draw the same 80 textured quads
// into a headless 768 x 1024 surface, clear first, present last and wait for
// the GPU at the end of each frame (glFinish):
//  - BM_ViewTreeFrame60Views: UIWindow::displayFrame of a landscape root with
//    20 image views, 20 labels and 20 buttons (background image + title):
//    the layout pass, the tree walk, per-view transforms, state save and
//    restore;
//  - BM_BareGLFrame80Quads: the same quads (the same texture sizes, one
//    bind each) from one loop of GL calls;
//  - BM_ViewTreeOverBareGL: both in one run, alternating frames, reporting
//    each one's time per frame and their ratio (views / bare).
#include <benchmark/benchmark.h>

#include <GLES/gl.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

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

CGRect cellAt(int i) { return CGRectMake(float((i % 12) * 84 + 8), float((i / 12) * 150 + 8), kW, kH); }

struct Scene {
    std::unique_ptr<eagl::GLSurface> surface;
    ns::Ref<UIWindow> window;
    // The bare loop's textures and where they go (window points).
    std::vector<std::unique_ptr<UITexture>> textures;
    std::vector<CGRect> places;
};

Scene* scene() {
    static Scene* made = [] () -> Scene* {
        ns::AutoreleasePool pool;
        auto* s = new Scene();
        s->surface = eagl::GLSurface::createHeadless({});
        if (!s->surface) return nullptr;
        s->surface->makeCurrent();
        s->window = ns::adopt(ns::make<UIWindow>(CGRectMake(0, 0, 768, 1024)));
        s->window->setDrawingSurface(s->surface.get());
        UIView* root = ns::create<UIView>(CGRectZero);
        root->setBounds(CGRectMake(0, 0, 1024, 768));
        root->setCenter(CGPointMake(384, 512));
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
            label->setText("Label " + std::to_string(i));
            root->addSubview(label);
        }
        for (int i = 0; i < kEach; ++i) {
            auto* button = UIButton::buttonWithType(UIButtonType::Custom);
            button->setFrame(cellAt(n++));
            button->setBackgroundImage(UIImage::imageWithImage(picture(i + 1)), UIControlStateNormal);
            button->setTitle("B" + std::to_string(i), UIControlStateNormal);
            root->addSubview(button);
        }
        s->window->displayFrame();  // first frame: textures made, labels laid out
        // The same quads for the bare loop, in window points (the landscape turn
        // applied by hand: landscape (x, y) is portrait (768 - y, x)).
        UIRenderer::beginSurface(s->surface.get());
        auto turned = [](CGRect r) {
            return CGRectMake(768 - r.origin.y - r.size.height, r.origin.x, r.size.height, r.size.width);
        };
        auto font = UIFont::systemFontOfSize(14).cgFont();
        auto bold = UIFont::boldSystemFontOfSize(15).cgFont();
        for (int i = 0; i < 3 * kEach; ++i) {
            const CGRect place = turned(cellAt(i));
            if (i < kEach || i >= 2 * kEach) {  // an image (image views, buttons)
                auto t = std::make_unique<UITexture>();
                cg::Image p = picture(i % kEach);
                t->uploadRGBA(p.pixels.data(), int(kW), int(kH));
                s->textures.push_back(std::move(t));
                s->places.push_back(place);
            }
            if (i >= kEach) {  // a text (labels, button titles)
                const std::string text = i < 2 * kEach ? "Label " + std::to_string(i - kEach)
                                                       : "B" + std::to_string(i - 2 * kEach);
                const cg::Font& f = i < 2 * kEach ? *font : *bold;
                TextBlock block = layoutText(f, text, kW, 1, UILineBreakMode::TailTruncation);
                auto t = std::make_unique<UITexture>();
                t->uploadCoverage(drawTextBlock(f, block, UITextAlignment::Left));
                s->textures.push_back(std::move(t));
                s->places.push_back(CGRectMake(place.origin.x + 10, place.origin.y + 10, float(block.height()),
                                               float(block.width)));
            }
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
    glViewport(0, 0, 768, 1024);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(0, 768, 1024, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glColor4f(1, 1, 1, 1);
    for (std::size_t i = 0; i < s->textures.size(); ++i) {
        const UITexture& t = *s->textures[i];
        const CGRect& r = s->places[i];
        const GLfloat v[8] = {r.origin.x, r.origin.y, r.origin.x + r.size.width, r.origin.y,
                              r.origin.x, r.origin.y + r.size.height, r.origin.x + r.size.width,
                              r.origin.y + r.size.height};
        const GLfloat c[8] = {0, 0, t.maxS(), 0, 0, t.maxT(), t.maxS(), t.maxT()};
        glBindTexture(GL_TEXTURE_2D, t.name());
        glVertexPointer(2, GL_FLOAT, 0, v);
        glTexCoordPointer(2, GL_FLOAT, 0, c);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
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
    using Clock = std::chrono::steady_clock;
    double views = 0, bare = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        bareFrame(s);
        auto t1 = Clock::now();
        viewsFrame(s);
        auto t2 = Clock::now();
        bare += std::chrono::duration<double, std::micro>(t1 - t0).count();
        views += std::chrono::duration<double, std::micro>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["views_us"] = views / n;
    state.counters["bare_us"] = bare / n;
    state.counters["ratio"] = bare > 0 ? views / bare : 0;
}
BENCHMARK(BM_ViewTreeOverBareGL)->Unit(benchmark::kMicrosecond);

}  // namespace
