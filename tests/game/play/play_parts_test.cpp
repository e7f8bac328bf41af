// The small parts of the play screen: the device questions, the peer
// message table, the stand-in result screen, the help steps and the banner
// routine against the local ad server.
#include "play_test_support.h"

#include "game/LevelCheckModule.h"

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
#include "game/scene/ActionButton.h"
#include "game/scene/Commands.h"
#include "platform/foundation/Log.h"
#include "platform/plist/KeyedArchive.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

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

// A node's box on the screen, in points (y up).
CGRect screenBox(CCNode* node)
{
    CGRect box = node->boundingBox();
    return node->parent() ? CGRectApplyAffineTransform(box, node->parent()->nodeToWorldTransform()) : box;
}

CGRect unionBox(CGRect a, CGRect b)
{
    const float x0 = std::min(CGRectGetMinX(a), CGRectGetMinX(b)), y0 = std::min(CGRectGetMinY(a), CGRectGetMinY(b));
    const float x1 = std::max(CGRectGetMaxX(a), CGRectGetMaxX(b)), y1 = std::max(CGRectGetMaxY(a), CGRectGetMaxY(b));
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

// What lies over the play layer on the game's screen: the HUD's bar, quit
// button and timer plate, and the command panel with as many buttons as an
// aircraft is ever offered (three: line up, take off, cross) on either side.
// The panel is left as it was found (empty, on its side).
std::vector<std::pair<std::string, CGRect>> coveredStrips(GameViewController* game)
{
    HUDNode* hud = game->hudNode();
    std::vector<std::pair<std::string, CGRect>> strips = {
        {"the_HUD_bar", screenBox(hud->barSprite())},
        {"the_quit_button", screenBox(hud->quitButton())},
        {"the_timer_plate", screenBox(hud->timerSprite())},
    };
    ControlNode* panel = game->controlNode();
    const bool wasLeft = panel->left();
    auto aircraft = scenetest::aircraftAt(500, 400, 0, 0);
    for (int command : {COMMAND_LINE_UP, COMMAND_TAKE_OFF, COMMAND_CROSS})
        panel->addButton(ActionButton::buttonWithAction(command, aircraft, game->gameModel(), nullptr));
    for (bool left : {true, false}) {
        left ? panel->setLeft() : panel->setRight();
        CGRect box = screenBox(panel->buttons().front().get());
        for (auto const& b : panel->buttons())
            box = unionBox(box, screenBox(b.get()));
        strips.emplace_back(left ? "the_command_panel_on_the_left" : "the_command_panel_on_the_right", box);
    }
    panel->removeAllButtons();
    wasLeft ? panel->setLeft() : panel->setRight();
    return strips;
}

// The level checker's figures for the phones' screens (the level generator's
// check module), one "SCREEN NAME NUMBERS..." line each: the layer's scale,
// the strips the HUD and the panel cover (x0 y0 x1 y1 in points, y up), and
// where the scene point (100, 200) appears with the offset (30, -40).
std::map<std::string, std::vector<double>> checkerFigures()
{
    std::string output = leveltest::levelCheckModulePrints(
        "for s in c.PHONE_SCREENS:\n"
        "    print(\"%s scale %r\" % (s.name, s.layer_scale()))\n"
        "    for name, r in s.strips():\n"
        "        print(\"%s %s %r %r %r %r\" % ((s.name, name.replace(\" \", \"_\")) + tuple(r)))\n"
        "    print(\"%s point %r %r\" % ((s.name,) + s.to_screen((30.0, -40.0), (100.0, 200.0))))\n");
    std::map<std::string, std::vector<double>> figures;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string screen, name;
        words >> screen >> name;
        double v = 0;
        while (words >> v)
            figures[screen + " " + name].push_back(v);
    }
    if (figures.empty())
        ADD_FAILURE() << "the level generator's check module printed:\n" << output;
    return figures;
}

// The play layer of every shipped level on every device: a pad shows the
// whole scene; both phones (the high-resolution one is the same 480-point
// window) show the level's phone window, placed by its "iphone-offset". The
// visible rectangle then lies inside the drawn scene, and what the player
// works with is on screen; on the phones also clear of the HUD and of the
// command panel on either side.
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

            // What the player works with is on screen, clear of the HUD and
            // of the command panel on either side by an aircraft's radius:
            // the gates, and where aircraft come down the last 100 units of
            // their approach, touch down, roll out along the runway and on
            // along the taxi-back path until it turns off the strip, hold,
            // line up, roll and lift off (stretches every 8 units).
            std::vector<std::pair<std::string, Zentor::Point2D>> points;
            auto stretch = [&](std::string const& what, Zentor::Path2D const& path, float from, float to,
                               auto const& keep) {
                const float length = path.getLength();
                for (float d = from; d <= to; d += 8.0f) {
                    const Zentor::Point2D p = path.evaluate(length > 0 ? d / length : 0);
                    points.emplace_back(what, p);
                    if (!keep(p))
                        return;
                }
            };
            auto always = [](Zentor::Point2D const&) { return true; };
            for (auto const& runway : airport->runways) {
                const std::string rw = "runway " + runway->name + " ";
                auto onStrip = [&](Zentor::Point2D const& p) {
                    return std::abs(runway->centreLine.signedDistance(p)) < runway->width * 0.5f;
                };
                if (runway->approachPath) {
                    const float length = runway->approachPath->getLength();
                    stretch(rw + "final approach", *runway->approachPath, std::max(0.0f, length - 100.0f), length,
                            always);
                }
                if (auto landing = runway->getLandingPath())
                    stretch(rw + "landing roll", *landing, 0.0f, landing->getLength(), always);
                for (auto const& path : runway->taxiBackPaths)
                    stretch(rw + "roll-out to the turn-off", *path, 0.0f, path->getLength(), onStrip);
                if (auto takeOff = runway->getTakeOffPath())
                    stretch(rw + "take-off roll", *takeOff, 0.0f, takeOff->getLength(), always);
                for (auto const& path : runway->taxiPaths)
                    points.emplace_back(rw + "gate", path->evaluate(0));
                for (auto const& path : runway->taxiBackPaths)
                    points.emplace_back(rw + "gate", path->evaluate(1));
                if (runway->approachPath)
                    points.emplace_back(rw + "touchdown", runway->approachPath->evaluate(1));
                if (!runway->taxiBackPaths.empty())
                    points.emplace_back(rw + "landing roll end", runway->taxiBackPaths.front()->evaluate(0));
                if (runway->lineUpPath) {
                    points.emplace_back(rw + "holding point", runway->lineUpPath->evaluate(0));
                    points.emplace_back(rw + "take-off start", runway->lineUpPath->evaluate(1));
                }
                if (runway->leavePath)
                    points.emplace_back(rw + "lift-off", runway->leavePath->evaluate(0));
            }
            const float margin = 10.0f * layer->scale();
            const auto strips = coveredStrips(game_.get());
            for (auto const& [what, point] : points) {
                const CGPoint at = layer->convertToWorldSpace(CGPointMake(point.x, point.y));
                EXPECT_TRUE(at.x >= margin && at.x <= win.width - margin && at.y >= margin &&
                            at.y <= win.height - margin)
                    << what << " at " << at.x << ", " << at.y;
                if (!p.phone)
                    continue;
                for (auto const& [strip, box] : strips)
                    EXPECT_FALSE(at.x > CGRectGetMinX(box) - margin && at.x < CGRectGetMaxX(box) + margin &&
                                 at.y > CGRectGetMinY(box) - margin && at.y < CGRectGetMaxY(box) + margin)
                        << what << " at " << at.x << ", " << at.y << " under " << strip;
            }
        }
    }
    game_ = nullptr;
    ns::DeviceProfile::setCurrent(ns::DeviceProfile::pad());
    CCDirector::sharedDirector()->setScreenSize(CGSizeMake(768, 1024));
}

// The level checker refuses levels whose phone window hides what the player
// needs; its picture of the phones' screens is the game's own: the layer's
// scale and place, the HUD's bar, quit button and timer plate, and the
// command panel of three buttons on either side. The rest of the HUD lies
// within those strips on screen.
TEST_F(PlayParts, TheLevelCheckerCoversWhatThePhonesCover)
{
    const auto figures = checkerFigures();
    auto expectFigures = [&](std::string const& key, std::vector<float> const& game) {
        auto found = figures.find(key);
        if (found == figures.end()) {
            ADD_FAILURE() << key << " is missing from the level checker";
            return;
        }
        ASSERT_EQ(found->second.size(), game.size()) << key;
        for (size_t i = 0; i < game.size(); ++i)
            EXPECT_NEAR(found->second[i], game[i], 1e-3) << key << " [" << i << "]";
    };
    const std::pair<const char*, ns::DeviceProfile> profiles[] = {
        {"phone", ns::DeviceProfile::phone()},
        {"phone2x", ns::DeviceProfile::phone2x()},
    };
    for (auto const& [name, device] : profiles) {
        SCOPED_TRACE(name);
        ns::DeviceProfile::setCurrent(device);
        CCDirector::sharedDirector()->setScreenSize(CGSizeMake(320, 480));
        auto airport = testAirport(0, 0);
        airport->iphoneOffset = Zentor::Vector2D(30, -40);
        GameViewController* game = newGame(airport, false);
        GameLayer* layer = game->gameLayer();

        expectFigures(std::string(name) + " scale", {layer->scale()});
        const CGPoint at = layer->convertToWorldSpace(CGPointMake(100, 200));
        expectFigures(std::string(name) + " point", {at.x, at.y});
        const auto strips = coveredStrips(game);
        for (auto const& [strip, box] : strips)
            expectFigures(std::string(name) + " " + strip,
                          {CGRectGetMinX(box), CGRectGetMinY(box), CGRectGetMaxX(box), CGRectGetMaxY(box)});

        HUDNode* hud = game->hudNode();
        hud->refresh(*game->gameModel());
        CCNode* rest[] = {hud->pauseButton(),    hud->speedButton(), hud->soundButton(),     hud->musicButton(),
                          hud->controlsButton(), hud->dayLabel(),    hud->takeoffsLabel(),   hud->landingsLabel(),
                          hud->salaryLabel(),    hud->timeLabel(),   hud->multiplayerLabel()};
        for (CCNode* node : rest) {
            // Only the part on screen counts (the setting buttons' touch
            // areas reach beyond the window's top).
            CGRect box = screenBox(node);
            const float top = std::min(CGRectGetMaxY(box), 320.0f);
            box.size.height = top - CGRectGetMinY(box);
            bool within = false;
            for (auto const& strip : strips) {
                const CGRect s = strip.second;
                within =
                    within ||
                    (CGRectGetMinX(box) >= CGRectGetMinX(s) - 0.5f && CGRectGetMaxX(box) <= CGRectGetMaxX(s) + 0.5f &&
                     CGRectGetMinY(box) >= CGRectGetMinY(s) - 0.5f && CGRectGetMaxY(box) <= CGRectGetMaxY(s) + 0.5f);
            }
            EXPECT_TRUE(within) << node->description() << " at " << CGRectGetMinX(box) << ", " << CGRectGetMinY(box)
                                << " .. " << CGRectGetMaxX(box) << ", " << CGRectGetMaxY(box);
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
