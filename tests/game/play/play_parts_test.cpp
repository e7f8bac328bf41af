// The small parts of the play screen: the device questions, the peer
// message table, the stand-in result screen, the help steps and the banner
// routine against the local ad server.
#include "play_test_support.h"

#include <chrono>

#include "AdRoutes.h"
#include "TestServer.h"
#include "ads/AdWispConfig.h"
#include "ads/AdWispView.h"
#include "game/level/LevelList.h"
#include "game/level/Runway.h"
#include "game/play/PeerCommands.h"
#include "game/play/PopupView.h"
#include "game/play/Util.h"
#include "game/results/GameOverViewController.h"
#include "platform/foundation/Log.h"
#include "platform/plist/KeyedArchive.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"

namespace {

TEST(PlayUtil, PhoneQuestionsReadTheScreenScaleAndTheDirectorWindow)
{
    struct Case {
        const char* name;
        ns::DeviceProfile profile;
        float width; // the director's window width; 0 = no view yet
        bool pad, phone, phone4;
    };
    const Case cases[] = {
        {"pad", ns::DeviceProfile::pad(), 1024, true, false, false},
        {"phone", ns::DeviceProfile::phone(), 480, false, true, false},
        {"phone2x", ns::DeviceProfile::phone2x(), 480, false, false, true},
        {"phone before the view", ns::DeviceProfile::phone(), 0, false, false, false},
        {"phone2x before the view", ns::DeviceProfile::phone2x(), 0, false, false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ns::DeviceProfile::setCurrent(c.profile);
        CCDirector::resetSharedDirector();
        CCDirector* d = CCDirector::sharedDirector();
        d->setDeviceOrientation(kCCDeviceOrientationLandscapeLeft);
        if (c.width > 0)
            d->setScreenSize(CGSizeMake(c.width * 2.0f / 3.0f, c.width));
        EXPECT_EQ(Util::isiPad(), c.pad);
        EXPECT_EQ(Util::isiPhone(), c.phone);
        EXPECT_EQ(Util::isiPhone4(), c.phone4);
    }
    CCDirector::resetSharedDirector();
    ns::DeviceProfile::resetCurrent();
}

TEST(PlayPeerCommands, OnlyWellFormedMessagesOfTheScreensTypesCount)
{
    ns::AutoreleasePool pool;
    auto archive = [](ns::plist::Dictionary d) {
        return ns::KeyedArchiver::archivedData(ns::plist::Value(std::move(d)));
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        PeerCommand command;
    };
    const std::vector<Case> cases = {
        {"3", encodePeerMessage(3), PeerCommand::SPAWN_ARRIVAL},
        {"4", encodePeerMessage(4), PeerCommand::PEER_LOST},
        {"5", encodePeerMessage(5), PeerCommand::PEER_QUIT},
        {"8", encodePeerMessage(8), PeerCommand::PAUSE_TOGGLE},
        {"2 (not this screen's)", encodeProposalMessage(1, 0), PeerCommand::NONE},
        {"99", encodePeerMessage(99), PeerCommand::NONE},
        {"no MessageType", archive({{"Other", std::int64_t(3)}}), PeerCommand::NONE},
        {"MessageType a string", archive({{"MessageType", std::string("3")}}), PeerCommand::NONE},
        {"garbage", {1, 2, 3, 4, 5}, PeerCommand::NONE},
        {"empty", {}, PeerCommand::NONE},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(peerCommandFor(c.bytes), c.command);
    }
}

using PlayParts = PlayTest;

// The play layer of every shipped level on every device: a pad shows the
// whole scene; both phones (the high-resolution one is the same 480-point
// window) show the level's phone window, placed by its "iphone-offset". The
// visible rectangle then lies inside the drawn scene, and the middle of the
// runways is on screen.
TEST_F(PlayParts, TheLayerShowsTheAirportOnEveryDevice)
{
    struct Profile {
        const char* name;
        ns::DeviceProfile device;
        float portraitW, portraitH;
        bool phone;
    };
    const Profile profiles[] = {
        {"pad", ns::DeviceProfile::pad(), 768, 1024, false},
        {"phone", ns::DeviceProfile::phone(), 320, 480, true},
        {"phone2x", ns::DeviceProfile::phone2x(), 320, 480, true},
    };
    const std::vector<std::string> levels = LevelList::load();
    ASSERT_EQ(levels.size(), 6u);
    for (Profile const& p : profiles) {
        ns::DeviceProfile::setCurrent(p.device);
        CCDirector::sharedDirector()->setScreenSize(CGSizeMake(p.portraitW, p.portraitH));
        const CGSize win = CCDirector::sharedDirector()->winSize();
        ASSERT_EQ(win.width, p.portraitH);
        for (std::string const& name : levels) {
            SCOPED_TRACE(std::string(p.name) + " " + name);
            LevelBundle* bundle = LevelBundle::bundleWithName(name);
            std::shared_ptr<Airport> airport = shippedAirport(bundle);
            ASSERT_TRUE(airport);
            GameLayer* layer = newGame(airport, false, name)->gameLayer();

            CGPoint expected = CGPointMake(win.width / 2 - 512, win.height / 2 - 384);
            if (p.phone) {
                expected.x += airport->iphoneOffset.x;
                expected.y -= airport->iphoneOffset.y;
            }
            EXPECT_NEAR(layer->position().x, expected.x, 1e-3);
            EXPECT_NEAR(layer->position().y, expected.y, 1e-3);

            // The window shows only the scene's picture, nothing beyond it.
            const CGRect drawn = layer->boundingBox();
            EXPECT_EQ(layer->scale(), p.phone ? 0.8f : 1.0f);
            EXPECT_LE(CGRectGetMinX(drawn), 0.0f);
            EXPECT_LE(CGRectGetMinY(drawn), 0.0f);
            EXPECT_GE(CGRectGetMaxX(drawn), win.width);
            EXPECT_GE(CGRectGetMaxY(drawn), win.height);

            // The runways are what the window is for.
            float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
            for (auto const& runway : airport->runways)
                for (auto const& end : {runway->centreLine.getStart(), runway->centreLine.getEnd()}) {
                    minX = std::min(minX, end.x), maxX = std::max(maxX, end.x);
                    minY = std::min(minY, end.y), maxY = std::max(maxY, end.y);
                }
            const CGPoint middle = layer->convertToWorldSpace(CGPointMake((minX + maxX) / 2, (minY + maxY) / 2));
            EXPECT_TRUE(CGRectContainsPoint(CGRectMake(0, 0, win.width, win.height), middle))
                << "runways' middle at " << middle.x << ", " << middle.y;
        }
    }
    game_ = nullptr;
    ns::DeviceProfile::setCurrent(ns::DeviceProfile::pad());
    CCDirector::sharedDirector()->setScreenSize(CGSizeMake(768, 1024));
}

TEST_F(PlayParts, HelpStepsAdvanceWithoutShowingAnything)
{
    GameViewController* game = newGame(testAirport(0, 0));
    EXPECT_EQ(game->helpStep(), 1);
    stepAfter(1.0 / 30);
    EXPECT_EQ(game->helpStep(), 2);
    stepAfter(1.0 / 30);
    EXPECT_EQ(game->helpStep(), 2); // no aircraft on screen yet
    auto a = scenetest::aircraftAt(500, 400, 0, 200);
    a->runway = game->gameModel()->airport->runways[0];
    game->gameModel()->aircraft.push_back(a);
    game->nextHelpStep();
    EXPECT_EQ(game->helpStep(), 3);
    EXPECT_EQ(game->popupView(), nullptr); // never loaded

    // The bubble itself works when asked for: shown, the game paused; a
    // press hides it and plays on.
    game->showPopupAt(CGPointMake(100, 100), "Tap an aircraft");
    ASSERT_NE(game->popupView(), nullptr);
    EXPECT_FALSE(game->popupView()->isHidden());
    EXPECT_EQ(game->popupView()->label()->text(), "Tap an aircraft");
    EXPECT_EQ(game->popupView()->center().x, 162);
    EXPECT_FALSE(game->isRunning());
    game->popupView()->sendActionsForControlEvents(uikit::UIControlEventTouchUpInside);
    EXPECT_TRUE(game->popupView()->isHidden());
    EXPECT_TRUE(game->isRunning());
}

// The banner routine against the local ad server: the timer asks for a slot
// only before 06:00 on the game's clock; the slot's first ad slides in,
// turned for the landscape game, over the engine's view and goes 8 s later.
// (The fixture's screen is a pad's.)
TEST_F(PlayParts, TheBannerRoutineShowsTheServersAdForEightSecondsBeforeSix) {
    velmora::test::TestServer server;
    velmora::test::AdRoutes routes(server);
    AdWispConfig config = AdWispConfig::defaults();
    const std::string host = "http://ads.adwisp.test:" + std::to_string(server.httpPort());
    config.adServer = host;
    config.staticServer = "http://static.adwisp.test:" + std::to_string(server.httpPort());
    AdWispConfig::setCurrent(config);
    routes.setAdReply(R"({"jsonp_url":")" + host + R"(/click/1","6":"url","banner":")" + host +
                      R"(/banner/748x110.png"})");

    GameViewController* game = newGame(testAirport(0, 0));
    EXPECT_EQ(game->publisherIdForAd(nullptr), "a13e96b2f04d7a5");
    EXPECT_EQ(game->currentViewControllerForAd(nullptr), game);

    // 07:00 (day 1): the timer fires but asks for nothing.
    game->gameModel()->elapsedTime = GameTime(1, 7);
    game->startAdTimerWithInterval(1.0f);
    ASSERT_NE(game->adTimer(), nullptr);
    advance(1.1);
    EXPECT_EQ(game->adWispView(), nullptr);

    // 03:00: a slot is asked for; its ad arrives and slides in.
    game->gameModel()->elapsedTime = GameTime(2, 3);
    advance(1.0);
    ns::Ref<AdWispView> slot(game->adWispView());
    ASSERT_NE(slot, nullptr);
    game->stopAdTimer();
    // The ad comes from the test server: a generous bound in real time (the
    // loop's clock is the test's).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!slot->superview() && std::chrono::steady_clock::now() < deadline) {
        ns::RunLoop::main().runOnce(0.005);
        advance(0.001);
    }
    ASSERT_NE(slot->superview(), nullptr) << "the ad never arrived";
    EXPECT_EQ(slot->superview(), CCDirector::sharedDirector()->openGLView());
    // The test screen is a pad's: a quarter turn back, in from the right edge.
    EXPECT_NEAR(slot->transform().b, -1.0f, 1e-5);
    EXPECT_NEAR(slot->bounds().size.width, 748.0f, 0.5f);
    advance(1.1);
    EXPECT_NEAR(slot->center().x, 718.0f, 0.5f);
    EXPECT_NEAR(slot->center().y, 512.0f, 0.5f);
    // 8 s after it arrived the slot goes, and the screen lets it go.
    advance(7.0);
    EXPECT_EQ(slot->superview(), nullptr);
    EXPECT_EQ(game->adWispView(), nullptr);
    EXPECT_EQ(slot->delegate(), nullptr);

    // Leaving the screen stops the timer.
    game->startAdTimerWithInterval(1.0f);
    nav_->popToRootViewControllerAnimated(false);
    EXPECT_EQ(game->adTimer(), nullptr);
    AdWispConfig::reset();
}

} // namespace
