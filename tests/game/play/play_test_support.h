// Helpers of the play-screen tests: the game screen as the program shows
// it (a window with the navigation view turned to landscape and the
// director's GL view above it), a fresh home for the preferences and the
// resume file, fixed random streams, the peer link with a recording session,
// and the step driven by hand on the fake monotonic clock.
#pragma once

#include <filesystem>
#include <optional>

#include "model_support.h"
#include "play_support.h"

#include "game/level/AirportParser.h"
#include "game/level/LevelBundle.h"
#include "game/link/PeerMessage.h"
#include "game/play/GameViewController.h"
#include "game/resume/Serializer.h"
#include "game/scene/ControlNode.h"
#include "game/scene/GameLayer.h"
#include "game/scene/HUDNode.h"
#include "kova/KOVAPreferences.h"
#include "platform/bundle/Device.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIWindow.h"
#include "support/ScratchDir.h"

class PlayTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        if (!view_) return;
        ns::DeviceProfile::setCurrent(ns::DeviceProfile::pad());
        home_.emplace("VELMORA_HOME", (scratch_.path() / "home").string());
        KOVAPreferences::resetSharedInstanceForTesting();
        BlueTooth::network()->setCurrentSession(nullptr);
        BlueTooth::network()->setGameType(0);

        // Screen changes complete at once (no display driver steps view
        // animations here); the game's own timing is on the fake clock.
        uikit::UIView::setAnimationsEnabled(false);
        window_ = ns::adopt(ns::make<uikit::UIWindow>(CGRectMake(0, 0, 768, 1024)));
        root_ = ns::adopt(ns::make<uikit::UIViewController>());
        nav_ = ns::adopt(ns::make<uikit::UINavigationController>(root_.get()));
        uikit::UIView* navView = nav_->view();
        navView->setBounds(CGRectMake(0, 0, 1024, 768));
        navView->setCenter(CGPointMake(384, 512));
        navView->setTransform(CGAffineTransformMakeRotation(1.5707964f));
        window_->addSubview(navView);
        window_->addSubview(view_);
        window_->makeKeyAndVisible();
    }

    void TearDown() override {
        if (view_) {
            for (auto const& alert :
                 std::vector<ns::Ref<uikit::UIAlertView>>(uikit::UIApplication::sharedApplication()->alerts()))
                alert->pressButtonAtIndex(0);
            ns::RunLoop::main().discardAll();
            nav_ = nullptr;
            root_ = nullptr;
            pool_->drain();
            window_ = nullptr;
            uikit::UIApplication::resetSharedApplication();
            uikit::UITransitionQueue::reset();
            BlueTooth::network()->setCurrentSession(nullptr);
            BlueTooth::network()->setGameType(0);
            BlueTooth::network()->setDelegate(nullptr);
            KOVAPreferences::resetSharedInstanceForTesting();
            home_.reset();
            ns::DeviceProfile::resetCurrent();
            uikit::UIView::setAnimationsEnabled(true);
        }
        SceneTest::TearDown();
    }

    // The test level: runway 09 of the model tests (arrivals and departures,
    // one taxi path) with traffic in every interval.
    static std::shared_ptr<Airport> testAirport(int in = 4, int out = 4, int env = 0) {
        auto airport = modeltest::makeAirport({modeltest::makeRunway09()});
        TrafficModel::Interval interval;
        interval.incoming = in;
        interval.outgoing = out;
        interval.env = env;
        airport->traffic->addInterval(interval);
        return airport;
    }

    // A shipped level as the builder reads it.
    static std::shared_ptr<Airport> shippedAirport(LevelBundle* bundle) {
        AirportParser parser;
        parser.parseFile(bundle->airportPath());
        return parser.airport;
    }

    // A game screen for the level, set up as the level preview does and
    // (when `show`) pushed without animation, which starts it.
    GameViewController* newGame(std::shared_ptr<Airport> const& airport, bool show = true,
                                const std::string& bundleName = "Bayview") {
        game_ = ns::adopt(ns::make<GameViewController>());
        game_->view();
        game_->setLevelBundle(LevelBundle::bundleWithName(bundleName), 2, airport);
        game_->showHelp();
        if (show) {
            nav_->pushViewController(game_.get(), false);
            CCDirector::sharedDirector()->drawScene();  // the scene starts with the first frame
        }
        return game_.get();
    }

    // One step, `seconds` of real time after the previous one.
    void stepAfter(double seconds) {
        clock_->advance(seconds);
        game_->step();
    }
    // Fires what the run loop has due now (delayed performs of 0 s).
    void runPending() { ns::RunLoop::main().advance(0); }

    std::filesystem::path stateFile() const { return scratch_.path() / "home" / "Documents" / "game_state.plist"; }
    bool stateFileExists() const { return std::filesystem::exists(stateFile()); }

    // The types the recording session has sent.
    static std::vector<std::int64_t> sentTypes(modeltest::FakeSession const& session) {
        std::vector<std::int64_t> types;
        for (auto const& bytes : session.sent)
            if (auto m = decodePeerMessage(bytes)) types.push_back(m->type);
        return types;
    }

    // The alerts on screen, newest last.
    static std::vector<std::string> alertTitles() {
        std::vector<std::string> titles;
        for (auto const& a : uikit::UIApplication::sharedApplication()->alerts()) titles.push_back(a->title());
        return titles;
    }
    static void pressAlertButton(const std::string& title) {
        auto alerts = uikit::UIApplication::sharedApplication()->alerts();
        ASSERT_FALSE(alerts.empty());
        uikit::UIAlertView* alert = alerts.back().get();
        for (int i = 0; i < alert->numberOfButtons(); ++i)
            if (alert->buttonTitleAtIndex(i) == title) {
                alert->pressButtonAtIndex(i);
                return;
            }
        ADD_FAILURE() << "no button " << title;
    }

    testsupport::ScratchDir scratch_{"play"};
    std::optional<testsupport::ScopedEnv> home_;
    modeltest::FixedRandom random_{7};
    ns::Ref<uikit::UIWindow> window_;
    ns::Ref<uikit::UIViewController> root_;
    ns::Ref<uikit::UINavigationController> nav_;
    ns::Ref<GameViewController> game_;
};
