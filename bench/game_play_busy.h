// A busy level of the game, built headless for the benchmarks: the shipped
// level "GrandHarbour" at 15:00 of day 8 (60 clouds), 40 aircraft kept in
// play (topped up outside the timing as they land, leave or crash), scenery
// on the trails, the HUD and a full command panel (all seven buttons). The
// process clock is a fake one that the caller advances (tick()).
//
// The game runs as the program runs it: the display link draws a frame
// every 1/60 s and the step timer fires on every other one (period()).
// Steps without frames would pile up what only frames take away (the money
// pop-ups end by actions), and frames without time would animate nothing.
//
// With `inWindow` the engine's view lies in a window, as in the program, so
// that views added to it (the banner slot) are drawn over the scene and the
// window presents each frame.
#pragma once

#include <GLES/gl.h>

#include <memory>
#include <string>

#include "engine/base/CCDirector.h"
#include "engine/view/EAGLView.h"
#include "game/level/Airport.h"
#include "game/level/AirportParser.h"
#include "game/level/LevelBundle.h"
#include "game/level/Runway.h"
#include "game/model/Aircraft.h"
#include "game/model/GameModel.h"
#include "game/play/GameViewController.h"
#include "game/scene/ActionButton.h"
#include "game/scene/AircraftNode.h"
#include "game/scene/ControlNode.h"
#include "game/scene/GameLayer.h"
#include "platform/bundle/Bundle.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Random.h"
#include "platform/uikit/UIWindow.h"

namespace gameplaybench {

constexpr std::size_t kAircraft = 40;

struct Busy {
    std::shared_ptr<ns::FakeClock> clock = std::make_shared<ns::FakeClock>(1000.0);
    ns::Ref<GameViewController> game;
    ns::Ref<uikit::UIWindow> window;
    bool ready = false;

    explicit Busy(bool inWindow = false) {
        ns::setProcessClock(ns::ClockKind::Monotonic, clock);
        ns::setRandomSource(ns::RandomStream::Rand, std::make_shared<ns::AdditiveRandom>(3));
        ns::setRandomSource(ns::RandomStream::Random, std::make_shared<ns::AdditiveRandom>(4));
        ns::Bundle::setMainBundlePath(std::string(VELMORA_BUILD_DIR) + "/Resources");
        ns::AutoreleasePool pool;
        CCDirector* d = CCDirector::sharedDirector();
        d->setDeviceOrientation(kCCDeviceOrientationLandscapeLeft);
        EAGLView* view = EAGLView::viewWithFrame(CGRectMake(0, 0, 768, 1024), kEAGLColorFormatRGBA8,
                                                 GL_DEPTH_COMPONENT16_OES, false);
        if (!view) return;
        if (inWindow) {
            window = ns::adopt(ns::make<uikit::UIWindow>(CGRectMake(0, 0, 768, 1024)));
            window->addSubview(view);
        }
        d->setOpenGLView(view);
        d->setProjection(kCCDirectorProjection2D);
        view->layoutSubviews();

        ns::Ref<LevelBundle> bundle(LevelBundle::bundleWithName("GrandHarbour"));
        AirportParser parser;
        parser.parseFile(bundle->airportPath());
        game = ns::adopt(ns::make<GameViewController>());
        game->view();
        game->setLevelBundle(bundle.get(), 0, parser.airport);
        game->gameModel()->elapsedTime = GameTime(8, 15);
        game->start();
        d->stopAnimation();  // frames are drawn by the benchmark
        d->drawScene();
        for (int i = 0; i < 12; ++i) game->spawnEnvironmentObject();
        topUp();
        // A full panel: the seven commands for the first aircraft.
        auto const& first = game->gameModel()->aircraft.front();
        for (int command = 0; command < 7; ++command)
            game->controlNode()->addButton(ActionButton::buttonWithAction(command, first, game->gameModel(), nullptr));
        for (int i = 0; i < 60; ++i) period();  // clouds in, nodes settled
        ready = true;
    }

    // Keeps 40 aircraft in play: arrivals spread along their approaches,
    // departures at their gates.
    void topUp() {
        GameModel& model = *game->gameModel();
        model.elapsedTime = GameTime(8, 15);  // 60 clouds, daylight
        model.score = 30000;
        auto const& runways = model.airport->runways;
        int k = 0;
        while (model.aircraft.size() < kAircraft) {
            auto const& runway = runways[std::size_t(k) % runways.size()];
            auto a = std::make_shared<Aircraft>();
            if (k % 4 != 3 || runway->enabledTaxiPaths.empty()) {
                a->spawnArriving(runway);
                a->currentPathDistance = float(ns::random() % 1000) / 1000.0f * 0.6f * a->path->getLength();
                a->advance(0);
                model.addArrivingAircraft(a);
            } else {
                a->spawnDeparting(runway);
                model.addDepartingAircraft(a);
            }
            AircraftNode* node = AircraftNode::node();
            node->setAircraft(a);
            game->gameLayer()->addAircraftNode(node);
            ++k;
        }
    }

    // The clock moves on by one frame of the display link.
    void tick() { clock->advance(1.0 / 60); }
    // One game step (at the clock's time).
    void step() { game->step(); }
    // One frame (the director's frame at the clock's time, the GPU waited for).
    void frame() {
        CCDirector::sharedDirector()->drawScene();
        glFinish();
    }
    // One step period of the game: a frame, then the step and the frame of
    // the next display-link tick. `timed` wraps each part (0: the first
    // frame, 1: the step, 2: the frame after it) as timed(part, work).
    template <class Timed> void period(Timed&& timed) {
        tick();
        timed(0, [this] { frame(); });
        tick();
        timed(1, [this] { step(); });
        timed(2, [this] { frame(); });
    }
    void period() {
        period([](int, auto&& work) { work(); });
    }

    // Nodes of the running scene, the scene included.
    static std::size_t countNodes(CCNode* node) {
        std::size_t n = 1;
        if (CCArray* children = node->children())
            for (std::uint32_t i = 0; i < children->count(); ++i)
                n += countNodes(static_cast<CCNode*>(children->objectAtIndex(i)));
        return n;
    }
    std::size_t nodes() const { return countNodes(CCDirector::sharedDirector()->runningScene()); }
};

}  // namespace gameplaybench
