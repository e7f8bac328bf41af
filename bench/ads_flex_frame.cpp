// The flex ad's cost per frame. Two windows of 768 x 1024 on one headless
// surface show the same landscape screen of 60 views (20 image views, 20
// labels, 20 coloured views: a stand-in for the game's frame); one of them
// also holds a 320 x 48 flex ad built from markup: a gradient, 8 labels and
// 11 plain views, each with a repeating animation of opacity, position or
// transform. BM_FlexAdOverPlainFrame composes both alternately (clear,
// tree, present, glFinish) and reports each one's time per frame and their
// ratio (with the ad / without); the goal is 1.1 or less.
#include <benchmark/benchmark.h>

#include <GLES/gl.h>

#include <chrono>
#include <memory>
#include <string>

#include "ads/AdWispFlexAd.h"
#include "ads/AdWispFlexAdViews.h"
#include "kova/KJSONDeserializer.h"
#include "platform/eagl/GLSurface.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIWindow.h"

namespace {

using namespace uikit;

cg::Image picture(int seed) {
    cg::Image image;
    image.width = 64;
    image.height = 48;
    image.alphaInfo = cg::AlphaInfo::Last;
    image.pixels.resize(64 * 48 * 4);
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        image.pixels[i] = std::uint8_t(seed * 12);
        image.pixels[i + 1] = std::uint8_t(255 - seed * 12);
        image.pixels[i + 2] = std::uint8_t(i / 4 % 256);
        image.pixels[i + 3] = 255;
    }
    return image;
}

CGRect cellAt(int i) { return CGRectMake(float((i % 12) * 84 + 8), float((i / 12) * 150 + 8), 64, 48); }

std::string markup() {
    std::string v = R"({"t":"bg","f":[0,0,320,48],"bc":[0.2,0.3,0.6,1]})";
    const char* anims[] = {
        R"([{"t":"B","kp":"opacity","vt":"F","fv":[0.2],"tv":[1],"d":1,"ar":1,"rc":100000}])",
        R"([{"t":"B","kp":"position","vt":"P","fv":[20,10],"tv":[300,40],"d":2,"ar":1,"rc":100000}])",
        R"([{"t":"K","kp":"transform","vt":"T3","vs":[[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1],[1.3,0,0,0,0,1.3,0,0,0,0,1,0,0,0,0,1]],"d":0.7,"ar":1,"rc":100000}])",
    };
    for (int i = 0; i < 19; ++i) {
        const std::string frame = "[" + std::to_string(8 + (i % 10) * 30) + "," + std::to_string(4 + (i / 10) * 20) + ",28,18]";
        v += i < 8 ? R"(,{"t":"l","x":"Fly )" + std::to_string(i) + R"(","fs":11,"fco":[1,1,1,1],"f":)" + frame
                   : R"(,{"t":"P","bgc":[1,0.8,0.2,1],"f":)" + frame;
        v += std::string(R"(,"a":)") + anims[i % 3] + "}";
    }
    return R"({"v":[)" + v + "]}";
}

class Owner : public AdWispFlexAdDelegate {
public:
    void flexAdDidLoad(AdWispFlexAd*) override {}
    void flexAdDidFailLoad(AdWispFlexAd*) override {}
};

struct Scene {
    std::unique_ptr<eagl::GLSurface> surface;
    ns::Ref<UIWindow> plain, withAd;
    ns::Ref<AdWispFlexAd> flex;
    Owner owner;
};

UIWindow* screen(eagl::GLSurface* surface) {
    auto* window = ns::make<UIWindow>(CGRectMake(0, 0, 768, 1024));
    window->setDrawingSurface(surface);
    UIView* root = ns::create<UIView>(CGRectZero);
    root->setBounds(CGRectMake(0, 0, 1024, 768));
    root->setCenter(CGPointMake(384, 512));
    root->setTransform(CGAffineTransformMakeRotation(1.5707964f));
    window->addSubview(root);
    int n = 0;
    for (int i = 0; i < 20; ++i) {
        auto* image = ns::create<UIImageView>(UIImage::imageWithImage(picture(i)));
        image->setFrame(cellAt(n++));
        root->addSubview(image);
    }
    for (int i = 0; i < 20; ++i) {
        auto* label = ns::create<UILabel>(cellAt(n++));
        label->setBackgroundColor(UIColor::clearColor());
        label->setTextColor(UIColor::whiteColor());
        label->setText("Label " + std::to_string(i));
        root->addSubview(label);
    }
    for (int i = 0; i < 20; ++i) {
        auto* view = ns::create<UIView>(cellAt(n++));
        view->setBackgroundColor(UIColor{0.3f, 0.6f, float(i) / 20, 1});
        root->addSubview(view);
    }
    return window;
}

Scene* scene() {
    static Scene* made = []() -> Scene* {
        ns::AutoreleasePool pool;
        auto* s = new Scene();
        s->surface = eagl::GLSurface::createHeadless({});
        if (!s->surface) return nullptr;
        s->surface->makeCurrent();
        s->plain = ns::adopt(screen(s->surface.get()));
        s->withAd = ns::adopt(screen(s->surface.get()));
        auto m = KJSONDeserializer().deserializeAsDictionary(markup());
        if (!m) return nullptr;
        s->flex = ns::adopt(ns::makeWith<AdWispFlexAd>(
            [&](AdWispFlexAd* f) { return f->initWithDictionary(*m, &s->owner, nullptr, CGRectMake(0, 0, 320, 48)); }));
        AdWispFlexAdContainerView* ad = s->flex->containerView();
        ad->setCenter(CGPointMake(512, 744));
        s->withAd->subviews()[0]->addSubview(ad);
        s->plain->displayFrame();
        s->withAd->displayFrame();  // first draw: the animations start
        return s;
    }();
    return made;
}

void BM_FlexAdOverPlainFrame(benchmark::State& state) {
    Scene* s = scene();
    if (!s) {
        state.SkipWithError("no headless OpenGL ES context");
        return;
    }
    using Clock = std::chrono::steady_clock;
    double plain = 0, withAd = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        s->plain->displayFrame();
        glFinish();
        auto t1 = Clock::now();
        s->withAd->displayFrame();
        glFinish();
        auto t2 = Clock::now();
        plain += std::chrono::duration<double, std::micro>(t1 - t0).count();
        withAd += std::chrono::duration<double, std::micro>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["with_ad_us"] = withAd / n;
    state.counters["plain_us"] = plain / n;
    state.counters["ratio"] = plain > 0 ? withAd / plain : 0;
    state.counters["flex_views"] = double(s->flex->viewCount());
}
BENCHMARK(BM_FlexAdOverPlainFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
