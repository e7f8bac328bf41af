// Landing pages taking the screen: over the game's screen (controller-based)
// or in a window of their own, stacked pages, what reaches the publisher and
// the interstitial, the banner's refresh and click summary, and the
// orientation rules. A headless window on the fake clock.
#include <cmath>

#include "../platform/uikit/UIKitTestSupport.h"
#include "AdsFakes.h"
#include "AdsTestSupport.h"
#include "ads/AdWispInterstitialAd.h"
#include "ads/AdWispModal.h"
#include "ads/AdWispView.h"
#include "kova/KOVAURLOpener.h"
#include "platform/uikit/UINavigationController.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// The publisher: records the full-screen reports it hears.
class RecordingPublisher : public TestPublisher {
public:
    bool willPresentFullScreenModalFromAd(AdWispView*) override { return hear("willPresent"); }
    bool didPresentFullScreenModalFromAd(AdWispView*) override { return hear("didPresent"); }
    bool willDismissFullScreenModalFromAd(AdWispView*) override { return hear("willDismiss"); }
    bool didDismissFullScreenModalFromAd(AdWispView*) override { return hear("didDismiss"); }

private:
    bool hear(const std::string& what) {
        heard.push_back(what);
        return true;
    }
};

class RecordingInterstitialDelegate : public AdWispInterstitialDelegate {
public:
    std::vector<std::string> heard;
    void didReceiveInterstitial(AdWispInterstitialAd*) override { heard.push_back("received"); }
    void didFailToReceiveInterstitial(AdWispInterstitialAd*) override { heard.push_back("failed"); }
    void landingPageWillAppear(AdWispInterstitialAd*) override { heard.push_back("willAppear"); }
    void landingPageDidAppear(AdWispInterstitialAd*) override { heard.push_back("didAppear"); }
    void landingPageWillDisappear(AdWispInterstitialAd*) override { heard.push_back("willDisappear"); }
    void landingPageDidDisappear(AdWispInterstitialAd*) override { heard.push_back("didDisappear"); }
};

// A page that fills its container with one colour and notes its hooks.
class ColourPage : public AdWispModalViewController {
public:
    uikit::UIColor colour = uikit::UIColor{1, 0, 0, 1};
    std::vector<std::string> hooks;
    bool closesWithChild = false;

    void loadViewWithBounds(CGRect bounds) override {
        hooks.push_back("load " + std::to_string(int(bounds.size.width)) + "x" + std::to_string(int(bounds.size.height)));
        modalContentView()->setBackgroundColor(colour);
    }
    void willTakeAwayControl() override { hooks.push_back("takeAway"); }
    void willGiveBackControl() override { hooks.push_back("giveBack"); }
    bool shouldDismissWhenChildIsDismissed() const override { return closesWithChild; }
};

// The game's screen: landscape only.
class GameScreen : public uikit::UIViewController {
public:
    bool shouldAutorotateToInterfaceOrientation(int o) const override { return o == 3 || o == 4; }
};

class ModalTest : public AdsTest {
protected:
    void SetUp() override {
        AdsTest::SetUp();
        ns::DeviceProfile::setCurrent(ns::DeviceProfile::pad());
        KOVAURLOpener::setOpener([](const std::string&) { return true; });
        const CGRect screen = uikit::UIScreen::mainScreen()->bounds();
        eagl::SurfaceOptions options;
        options.width = int(screen.size.width);
        options.height = int(screen.size.height);
        std::string error;
        surface_ = eagl::GLSurface::createHeadless(options, &error);
        ASSERT_TRUE(surface_) << error;
        surface_->makeCurrent();
        window_ = ns::adopt(ns::make<uikit::UIWindow>(screen));
        window_->setDrawingSurface(surface_.get());
        window_->setBackgroundColor(uikit::UIColor::blackColor());
        window_->makeKeyAndVisible();
        // The game: a navigation controller turned to landscape holding its screen.
        game_ = ns::adopt(ns::make<GameScreen>());
        nav_ = ns::adopt(ns::make<uikit::UINavigationController>(game_.get()));
        nav_->setNavigationBarHidden(true);
        uikit::UIView* v = nav_->view();
        v->setBounds(CGRectMake(0, 0, screen.size.height, screen.size.width));
        v->setCenter(CGPointMake(screen.size.width / 2, screen.size.height / 2));
        v->setTransform(CGAffineTransformMakeRotation(1.5707964f));
        v->setBackgroundColor(uikit::UIColor{0, 0, 1, 1});
        window_->addSubview(v);
        publisher_.controller = ns::Ref<uikit::UIViewController>(game_.get());
        wrapper_ = ns::adopt(ns::make<AdWispDelegateWrapper>(&publisher_, nullptr));
        advance(1);
    }
    void TearDown() override {
        for (auto& p : pages_)
            if (p->modalHelper()) p->relinquishScreen();
        advance(3);
        EXPECT_EQ(AdWispModalViewController::livePageCount(), 0) << "a page never finished closing";
        EXPECT_EQ(AdWispModalViewController::onScreenModalViewController(), nullptr);
        pages_.clear();
        if (slot_) slot_->setDelegate(nullptr);
        slot_ = nullptr;
        wrapper_ = nullptr;
        runMainFor(0.05);
        nav_ = nullptr;
        game_ = nullptr;
        publisher_.controller = nullptr;
        pool_.reset();
        uikit::UIApplication::resetSharedApplication();
        uikit::UITransitionQueue::reset();
        ns::RunLoop::main().discardAll();
        window_ = nullptr;
        surface_.reset();
        KOVAURLOpener::setOpener({});
        ns::DeviceProfile::resetCurrent();
        pool_ = std::make_unique<ns::AutoreleasePool>();
        AdsTest::TearDown();
    }

    void advance(double s) {
        // In small steps, so the display driver steps animations as it would.
        for (double t = 0; t < s - 1e-9; t += 0.01) ns::RunLoop::main().advance(std::min(0.01, s - t));
    }
    ColourPage* newPage(uikit::UIColor colour = uikit::UIColor{1, 0, 0, 1}) {
        auto page = ns::adopt(ns::make<ColourPage>());
        page->colour = colour;
        pages_.push_back(page);
        return page.get();
    }
    eagl::DeviceScreen screen() const {
        eagl::DeviceScreen s;
        const CGRect b = uikit::UIScreen::mainScreen()->bounds();
        s.portraitWidth = int(b.size.width);
        s.portraitHeight = int(b.size.height);
        return s;
    }
    Picture draw() {
        EXPECT_TRUE(window_->displayFrame());
        return Picture(surface_.get(), screen());
    }
    std::vector<std::string> heard() { return std::exchange(publisher_.heard, {}); }

    std::shared_ptr<ns::FakeClock> clock_ = std::make_shared<ns::FakeClock>(1000.0);
    ns::ScopedClock scopedClock_{ns::ClockKind::Monotonic, clock_};
    std::unique_ptr<ns::AutoreleasePool> pool_ = std::make_unique<ns::AutoreleasePool>();
    RecordingPublisher publisher_;
    RecordingPages recordingPages_;
    std::unique_ptr<eagl::GLSurface> surface_;
    ns::Ref<uikit::UIWindow> window_;
    ns::Ref<GameScreen> game_;
    ns::Ref<uikit::UINavigationController> nav_;
    ns::Ref<AdWispDelegateWrapper> wrapper_;
    ns::Ref<AdWispView> slot_;
    std::vector<ns::Ref<ColourPage>> pages_;
};

using Strings = std::vector<std::string>;

}  // namespace

TEST_F(ModalTest, WindowBasedPageWithoutControllerSlidesInAndOut) {
    publisher_.giveController = false;
    ColourPage* page = newPage();
    page->commandeerScreenFromAdView(nullptr, 2, wrapper_.get());
    uikit::UIWindow* modal = page->modalHelper()->modalWindow();
    ASSERT_NE(modal, nullptr) << "no controller: a window of its own";
    EXPECT_EQ(uikit::UIApplication::sharedApplication()->keyWindow(), modal);
    EXPECT_EQ(heard(), Strings{"willPresent"});
    EXPECT_EQ(page->hooks, Strings{"load 1024x768"}) << "the container is landscape";
    EXPECT_FALSE(page->view()->isUserInteractionEnabled());

    // Half-way through the 0.8 s slide from the top the page is not yet up.
    advance(0.4);
    EXPECT_EQ(AdWispModalViewController::onScreenModalViewController(), nullptr);
    advance(0.5);
    EXPECT_EQ(AdWispModalViewController::onScreenModalViewController(), page);
    EXPECT_EQ(heard(), Strings{"didPresent"});
    EXPECT_TRUE(page->view()->isUserInteractionEnabled());
    Picture up = draw();
    EXPECT_TRUE(near(up.at(512, 384), RGBA{255, 0, 0, 255})) << rgbText(up.at(512, 384));
    EXPECT_TRUE(near(up.at(5, 5), RGBA{255, 0, 0, 255})) << rgbText(up.at(5, 5));

    // Closing slides the window down as the player sees it (left on the
    // portrait screen) by its full width in 0.8 s.
    page->relinquishScreen();
    EXPECT_EQ(heard(), Strings{"willDismiss"});
    const CGRect start = modal->frame();
    advance(0.4);
    const float midX = modal->presentationCenter().x;
    EXPECT_LT(midX, start.size.width / 2 - 100);
    EXPECT_GT(midX, start.size.width / 2 - start.size.width);
    EXPECT_TRUE(CGRectEqualToRect(modal->frame(), CGRectMake(-start.size.width, 0, start.size.width, start.size.height)));
    EXPECT_EQ(heard(), Strings{});
    advance(0.45);
    EXPECT_EQ(heard(), Strings{"didDismiss"});
    EXPECT_EQ(uikit::UIApplication::sharedApplication()->keyWindow(), window_.get()) << "the game's window is key again";
    EXPECT_EQ(page->modalHelper(), nullptr);
    EXPECT_EQ(AdWispModalViewController::livePageCount(), 0);
    Picture down = draw();
    EXPECT_TRUE(near(down.at(512, 384), RGBA{0, 0, 255, 255})) << "the game again: " << rgbText(down.at(512, 384));
}

TEST_F(ModalTest, PageFromPageIsPresentedOverItAndReportsOnce) {
    ColourPage* first = newPage();
    first->commandeerScreenFromAdView(nullptr, 2, wrapper_.get());
    EXPECT_EQ(first->modalHelper()->modalWindow(), nullptr) << "the game's screen presents it";
    EXPECT_EQ(nav_->modalViewController(), first);
    advance(1);
    ASSERT_EQ(AdWispModalViewController::onScreenModalViewController(), first);
    EXPECT_EQ(heard(), (Strings{"willPresent", "didPresent"}));

    ColourPage* second = newPage(uikit::UIColor{0, 1, 0, 1});
    second->commandeerScreenFromAdView(nullptr, 2, wrapper_.get());
    EXPECT_EQ(first->modalViewController(), second) << "presented over the first page";
    EXPECT_EQ(second->modalHelper()->previousAdWispModalViewController(), first);
    advance(1);
    EXPECT_EQ(AdWispModalViewController::onScreenModalViewController(), second);
    EXPECT_EQ(first->hooks, (Strings{"load 1024x768", "takeAway"}));
    Picture p = draw();
    EXPECT_TRUE(near(p.at(512, 384), RGBA{0, 255, 0, 255})) << rgbText(p.at(512, 384));

    second->relinquishScreen();
    advance(1);
    EXPECT_EQ(AdWispModalViewController::onScreenModalViewController(), first) << "the page below is on screen again";
    EXPECT_EQ(first->modalViewController(), nullptr);
    EXPECT_EQ(first->hooks.back(), "giveBack");
    EXPECT_EQ(heard(), Strings{}) << "only the first page reports";

    first->relinquishScreen();
    advance(1);
    EXPECT_EQ(heard(), (Strings{"willDismiss", "didDismiss"}));
    EXPECT_EQ(nav_->modalViewController(), nullptr);
    EXPECT_EQ(AdWispModalViewController::onScreenModalViewController(), nullptr);
}
