// The flex ad's cost per frame over the running game. A busy level of the
// game (see game_play_busy.h: 40 aircraft, scenery on the trails, 60 clouds,
// the HUD and a full command panel) is drawn headless in a window; the banner
// slot on the engine's view holds a 320 x 48 flex ad built from markup: a
// gradient, 8 labels and 11 plain views, each with a repeating animation of
// opacity, position or transform. BM_FlexAdOverGameFrame draws the same
// game frame alternately without the slot (hidden) and with it (the clock
// advanced 1/60 s before each, so the game and the animations move) and
// reports each one's wall and main-thread CPU time per frame and their
// ratios (with the ad / without, see gl_pair.h); the goal is 1.1 or less.
#include <benchmark/benchmark.h>

#include <GLES/gl.h>

#include <string>

#include "game_play_busy.h"
#include "gl_pair.h"

#include "ads/AdWispFlexAd.h"
#include "ads/AdWispFlexAdViews.h"
#include "kova/KJSONDeserializer.h"
#include "platform/foundation/AutoreleasePool.h"

namespace {

using namespace uikit;

std::string markup() {
    std::string v = R"({"t":"bg","f":[0,0,320,48],"bc":[0.2,0.3,0.6,1]})";
    const char* anims[] = {
        R"([{"t":"B","kp":"opacity","vt":"F","fv":[0.2],"tv":[1],"d":1,"ar":1,"rc":100000}])",
        R"([{"t":"B","kp":"position","vt":"P","fv":[20,10],"tv":[300,40],"d":2,"ar":1,"rc":100000}])",
        R"([{"t":"K","kp":"transform","vt":"T3","vs":[[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1],[1.3,0,0,0,0,1.3,0,0,0,0,1,0,0,0,0,1]],"d":0.7,"ar":1,"rc":100000}])",
    };
    for (int i = 0; i < 19; ++i) {
        std::string frame = "[";
        frame += std::to_string(8 + (i % 10) * 30);
        frame += ",";
        frame += std::to_string(4 + (i / 10) * 20);
        frame += ",28,18]";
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
    gameplaybench::Busy game{true};
    ns::Ref<AdWispFlexAd> flex;
    Owner owner;
    bool ready = false;

    Scene() {
        if (!game.ready) return;
        ns::AutoreleasePool pool;
        auto m = KJSONDeserializer().deserializeAsDictionary(markup());
        if (!m) return;
        flex = ns::adopt(ns::makeWith<AdWispFlexAd>(
            [&](AdWispFlexAd* f) { return f->initWithDictionary(*m, &owner, nullptr, CGRectMake(0, 0, 320, 48)); }));
        if (!flex) return;
        // Where the game puts its slot: along the right edge of the landscape
        // screen, turned with it.
        AdWispFlexAdContainerView* ad = flex->containerView();
        ad->setTransform(CGAffineTransformMakeRotation(-1.5707964f));
        ad->setCenter(CGPointMake(744, 512));
        CCDirector::sharedDirector()->openGLView()->addSubview(ad);
        frame(true);  // first draw: the animations start
        ready = true;
    }

    void frame(bool withAd) {
        flex->containerView()->setHidden(!withAd);
        game.clock->advance(1.0 / 60);
        game.frame();
    }
};

Scene* scene() {
    static Scene* made = new Scene();
    return made->ready ? made : nullptr;
}

void BM_FlexAdOverGameFrame(benchmark::State& state) {
    Scene* s = scene();
    if (!s) {
        state.SkipWithError("no headless OpenGL ES context, no level or no flex ad");
        return;
    }
    glpair::Timer withAd, plain;
    for (auto _ : state) {
        ns::AutoreleasePool pool;
        s->game.topUp();
        plain.time([&] { s->frame(false); });
        withAd.time([&] { s->frame(true); });
    }
    glpair::report(state, "with_ad", withAd, plain);
    state.counters["flex_views"] = double(s->flex->viewCount());
    state.counters["aircraft"] = double(s->game.game->gameModel()->aircraft.size());
    state.counters["clouds"] = double(s->game.game->gameModel()->getNumberOfClouds());
}
BENCHMARK(BM_FlexAdOverGameFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
