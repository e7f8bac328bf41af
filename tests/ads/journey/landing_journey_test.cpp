// A banner's landing page through the real program, headless: the game's
// delegate launched on the build's bundle, a level played, the game's own
// ad routine asked for a banner from the local ad server, and every tap fed
// in where SDL's events enter. The page runs in WebKitGTK on a private
// broadway display; its "adwisp:" links are real links the page follows.
#include "Broadway.h"
#include "ShellTestSupport.h"

#include "AdRoutes.h"
#include "TestServer.h"
#include "UIKitTestSupport.h"
#include "ads/AdWispConfig.h"
#include "ads/AdWispLandingPages.h"
#include "ads/AdWispLocalizer.h"
#include "ads/AdWispSingleAdView.h"
#include "ads/AdWispView.h"
#include "game/model/GameModel.h"
#include "game/play/GameViewController.h"
#include "kova/KOVAURLOpener.h"

using namespace shelltest;

namespace {

::testing::Environment* const broadway = ::testing::AddGlobalTestEnvironment(new velmora::test::BroadwayDisplay);

double realNow() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

uikit::UIButton* imageButton(uikit::UIView* root, std::string const& imageName) {
    for (auto const& sub : root->subviews()) {
        auto* b = dynamic_cast<uikit::UIButton*>(sub.get());
        if (b && b->imageForState(uikit::UIControlStateNormal) == uikit::UIImage::imageNamed(imageName)) return b;
        if (uikit::UIButton* inner = imageButton(sub.get(), imageName)) return inner;
    }
    return nullptr;
}

class LandingJourney : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        server_ = std::make_unique<velmora::test::TestServer>();
        routes_ = std::make_unique<velmora::test::AdRoutes>(*server_);
        AdWispConfig c = AdWispConfig::defaults();
        const std::string port = std::to_string(server_->httpPort());
        c.adServer = "http://ads.adwisp.test:" + port;
        c.staticServer = "http://static.adwisp.test:" + port;
        AdWispConfig::setCurrent(c);
        AdWispLocalizer::sharedLocalizer()->reset();
        KOVAURLOpener::setOpener([this](std::string const& url) {
            opened_.push_back(url);
            return true;
        });
    }
    void TearDown() override {
        for (int i = 0; i < 10 && AdWispModalViewController::onScreenModalViewController(); ++i) {
            AdWispModalViewController::onScreenModalViewController()->relinquishScreen();
            run(1.5);
        }
        KOVAURLOpener::setOpener({});
        ShellTest::TearDown();
        server_.reset();
        AdWispConfig::reset();
        AdWispLocalizer::sharedLocalizer()->reset();
    }

    // The loop in real time (the page engine's), the fake clock moving along.
    // Frames are composed as the screen would show them.
    void run(double seconds) {
        runUntil([] { return false; }, seconds);
    }
    bool runUntil(std::function<bool()> const& done, double seconds = 120) {
        const double end = realNow() + seconds;
        while (!done()) {
            if (realNow() > end) return false;
            ns::RunLoop::main().runOnce(0.005);
            advance(0.01);
            if (delegate_ && delegate_->window() && ++frames_ % 3 == 0) delegate_->window()->displayFrame();
        }
        return true;
    }
    unsigned frames_ = 0;
    static AdWispBrowserController* pageOnScreen() {
        return dynamic_cast<AdWispBrowserController*>(AdWispModalViewController::onScreenModalViewController());
    }
    static bool loaded(AdWispBrowserController* page, std::string const& path) {
        return page && !page->webView()->isLoading() && page->webView()->url().find(path) != std::string::npos &&
               page->isOpen() && !uikit::UIViewController::isTransitionRunning();
    }
    // The page is on screen again once every screen change has ended.
    bool backOn(AdWispBrowserController* page) {
        auto settled = [&] {
            return pageOnScreen() == page && AdWispModalViewController::livePageCount() == 1 &&
                   !uikit::UIViewController::isTransitionRunning();
        };
        if (!runUntil(settled)) return false;
        run(3.0);  // the closed page's window and engine wind down
        return runUntil(settled);
    }
    // A tap on the page's band `index` (80 points each, from the web view's top).
    void tapBand(AdWispBrowserController* page, int index) {
        uikit::UIView* web = page->webView();
        CGRect const r = web->convertRectToView(web->bounds(), web->window());
        eagl::DeviceScreen const s = deviceScreen();
        // Window points are portrait: the band's middle, found through the view.
        CGPoint const p = web->convertPointToView(CGPointMake(200, 40 + 80.f * index), web->window());
        (void)r;
        eagl::ScreenPoint const shown = s.viewToShown({p.x, p.y});
        tap(shown.x, shown.y);
    }
    int hits(std::string const& method, std::string const& path, std::string const& bodyPart = "") const {
        int n = 0;
        for (auto const& r : server_->requests())
            n += r.method == method && r.path == path && r.body.find(bodyPart) != std::string::npos;
        return n;
    }

    std::unique_ptr<velmora::test::TestServer> server_;
    std::unique_ptr<velmora::test::AdRoutes> routes_;
    std::vector<std::string> opened_;
};

}  // namespace

TEST_F(LandingJourney, ABannerTapOpensItsLandingPageWhoseCommandsWorkAndTheGameRunsOn) {
    const std::string local = "http://127.0.0.1:" + std::to_string(server_->httpPort());
    routes_->setAdReply(R"({"jsonp_url":")" + AdWispConfig::current().adServer + R"(/click/77","6":"url","banner":")" +
                        AdWispConfig::current().adServer + R"(/banner/748x110.png","cpm_url":")" +
                        AdWispConfig::current().adServer + R"(/pixel/cpm"})");
    routes_->setClickReply(R"({"redirect_url":")" + local + R"(/landing/page.html"})");

    launch();
    settle(0.3);
    auto* menu = dynamic_cast<MainMenuViewController*>(top());
    ASSERT_NE(menu, nullptr);
    tapView(menu->levelButton(2));
    settle(0.6);
    auto* preview = dynamic_cast<PlayViewController*>(top());
    ASSERT_NE(preview, nullptr);
    tapView(imageButton(preview->view(), "play_button-iPad.png"));
    settle(0.3);
    auto* game = dynamic_cast<GameViewController*>(top());
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(game->isRunning());

    // The game's ad routine; the banner slides in.
    game->showAd();
    ASSERT_TRUE(runUntil([&] { return game->adWispView() && game->adWispView()->superview(); }));
    run(1.2);
    AdWispSingleAdView* banner = nullptr;
    for (auto const& v : game->adWispView()->subviews())
        if (v->tag() == 1) banner = dynamic_cast<AdWispSingleAdView*>(v.get());
    ASSERT_NE(banner, nullptr);
    ASSERT_TRUE(runUntil([&] { return hits("GET", "/pixel/cpm") == 1; })) << "the pixel at the first draw";

    // Tap: the click report, then the landing page in the in-app browser.
    tapView(banner);
    ASSERT_TRUE(runUntil([&] { return loaded(pageOnScreen(), "/landing/page.html"); }));
    AdWispBrowserController* landing = pageOnScreen();
    EXPECT_EQ(hits("POST", "/click/77"), 1);

    // "log" is ignored.
    const std::size_t before = server_->requestCount();
    tapBand(landing, 0);
    run(1.0);  // nothing loads, nothing comes up
    EXPECT_EQ(pageOnScreen(), landing);
    EXPECT_EQ(landing->webView()->url().find("adwisp"), std::string::npos) << "a command never loads";

    // "launch" opens the in-app browser over it; Done comes back.
    tapBand(landing, 1);
    ASSERT_TRUE(runUntil([&] { return loaded(pageOnScreen(), "/landing/inner.html") && pageOnScreen() != landing; }));
    AdWispBrowserController* launched = pageOnScreen();
    tapView(launched->topNavItem()->leftBarButtonItem()->button());
    ASSERT_TRUE(backOn(landing)) << "the launched page closed";

    // "open" twice: the same opener both times, its visits started once.
    const std::string openCommand = "adwisp://open?vars=adOpener()";
    for (int i = 0; i < 2; ++i) {
        tapBand(landing, 2);
        ASSERT_TRUE(runUntil([&] {
            return loaded(pageOnScreen(), "/landing/inner.html") && pageOnScreen() != landing;
        })) << "open "
            << i;
        tapView(pageOnScreen()->topNavItem()->leftBarButtonItem()->button());
        ASSERT_TRUE(backOn(landing));
    }
    AdWispOpener* opener = landing->webView()->existingOpener(openCommand);
    ASSERT_NE(opener, nullptr);
    EXPECT_EQ(opener->controllers().size(), 2u) << "one opener, reused";
    EXPECT_GT(server_->requestCount(), before);

    // The game's 8-second slot removal comes while the landing page is still up.
    ASSERT_TRUE(runUntil([&] { return game->adWispView() == nullptr; }));
    run(0.5);  // and the page stays
    EXPECT_EQ(pageOnScreen(), landing);

    // Done on the landing page: back to the game, which runs.
    tapView(landing->topNavItem()->leftBarButtonItem()->button());
    ASSERT_TRUE(runUntil([&] { return AdWispModalViewController::onScreenModalViewController() == nullptr; }));
    EXPECT_TRUE(runUntil([&] { return AdWispModalViewController::livePageCount() == 0; })) << "a page stayed alive";
    EXPECT_EQ(AdWispModalViewController::livePageCount(), 0);
    EXPECT_EQ(top(), game);
    ASSERT_TRUE(runUntil([&] { return game->isRunning(); })) << "the game runs on";
    const double gameTime = game->gameModel()->elapsedTime.getSeconds();
    EXPECT_TRUE(runUntil([&] { return game->gameModel()->elapsedTime.getSeconds() > gameTime; }));
    EXPECT_GT(game->gameModel()->elapsedTime.getSeconds(), gameTime);
    ASSERT_TRUE(runUntil([&] { return hits("POST", "/ad_source.php", "done") >= 1; }));

    EXPECT_EQ(hits("POST", "/click/77"), 1) << "the click";
    EXPECT_EQ(hits("GET", "/pixel/cpm"), 1) << "the pixel";
    EXPECT_EQ(hits("POST", "/ad_source.php", "startvisit=1"), 1) << "one visit start";
    EXPECT_TRUE(opened_.empty()) << "nothing left for the desktop's browser";
}
