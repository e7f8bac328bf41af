// Landing pages taking the screen: over the game's screen (controller-based)
// or in a window of their own, stacked pages, what reaches the publisher and
// the interstitial, the banner's refresh and click summary, and the
// orientation rules. A headless window on the fake clock.
#include <cmath>

#include "AdsFakes.h"
#include "LandscapeGame.h"
#include "ads/AdWispInterstitialAd.h"
#include "ads/AdWispModal.h"
#include "ads/AdWispView.h"
#include "kova/KOVAURLOpener.h"

namespace {

// π as a float, used to state the expected angles.
constexpr float kPi = 3.14159265358979f;

// Records each interstitial callback by name, in order, so a test can compare the whole sequence.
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
    // Makes shouldDismissWhenChildIsDismissed return true, so closing a page shown over this one
    // closes this one as well.
    bool closesWithChild = false;

    void loadViewWithBounds(CGRect bounds) override {
        // Records the container's bounds as whole numbers, such as "load 1024x768", before filling
        // the content view with the page's colour.
        hooks.push_back("load " + std::to_string(int(bounds.size.width)) + "x" +
                        std::to_string(int(bounds.size.height)));
        modalContentView()->setBackgroundColor(colour);
    }
    void willTakeAwayControl() override { hooks.push_back("takeAway"); }
    void willGiveBackControl() override { hooks.push_back("giveBack"); }
    bool shouldDismissWhenChildIsDismissed() const override { return closesWithChild; }
};

class ModalTest : public LandscapeGameTest {
protected:
    void SetUp() override {
        AdsTest::SetUp();
        // Pad profile: the container is 1024 x 768 in landscape, and the screen is 768 x 1024 in
        // portrait.
        ns::DeviceProfile::setCurrent(ns::DeviceProfile::pad());
        KOVAURLOpener::setOpener([](const std::string&) { return true; });
        // The game's view is blue, and that blue is what draws at the centre whenever no page
        // covers it.
        ASSERT_TRUE(openGame(uikit::UIColor::blackColor(), uikit::UIColor{0, 0, 1, 1}));
        publisher_.controller = ns::Ref<uikit::UIViewController>(game_.get());
        // ns::adopt takes the reference from ns::make, so wrapper_ is the wrapper's only owner.
        wrapper_ = ns::adopt(ns::make<AdWispDelegateWrapper>(&publisher_, nullptr));
        advance(1);
    }
    void TearDown() override {
        // Every page still holding a modal helper is closed, and 3 s of fake time lets all close
        // animations finish before the checks.
        for (auto& p : pages_)
            if (p->modalHelper()) p->relinquishScreen();
        advance(3);
        EXPECT_EQ(AdWispModalViewController::livePageCount(), 0) << "a page never finished closing";
        EXPECT_EQ(AdWispModalViewController::onScreenModalViewController(), nullptr);
        pages_.clear();
        // The slot's delegate is cleared before the slot is released, so nothing calls into the
        // publisher as it goes.
        if (slot_) slot_->setDelegate(nullptr);
        slot_ = nullptr;
        wrapper_ = nullptr;
        runMainFor(0.05);
        publisher_.controller = nullptr;
        closeGame();
        KOVAURLOpener::setOpener({});
        ns::DeviceProfile::resetCurrent();
        AdsTest::TearDown();
    }

    ColourPage* newPage(uikit::UIColor colour = uikit::UIColor{1, 0, 0, 1}) {
        auto page = ns::adopt(ns::make<ColourPage>());
        page->colour = colour;
        // pages_ holds a reference, so the returned raw pointer stays valid until TearDown.
        pages_.push_back(page);
        return page.get();
    }
    // Returns the publisher's events since the last call and clears them, so each check sees only
    // new events.
    std::vector<std::string> heard() { return std::exchange(publisher_.heard, {}); }

    FullScreenPublisher publisher_;
    RecordingPages recordingPages_;
    ns::Ref<AdWispDelegateWrapper> wrapper_;
    ns::Ref<AdWispView> slot_;
    std::vector<ns::Ref<ColourPage>> pages_;
};

using Strings = std::vector<std::string>;

}  // namespace

TEST_F(ModalTest, WindowBasedPageWithoutControllerSlidesInAndOut) {
    // With no controller from the publisher, the page takes a window of its own and that window
    // becomes the key window.
    publisher_.giveController = false;
    ColourPage* page = newPage();
    page->commandeerScreenFromAdView(nullptr, 2, wrapper_.get());
    uikit::UIWindow* modal = page->modalHelper()->modalWindow();
    ASSERT_NE(modal, nullptr) << "no controller: a window of its own";
    EXPECT_EQ(uikit::UIApplication::sharedApplication()->keyWindow(), modal);
    EXPECT_EQ(heard(), Strings{"willPresent"});
    // The page's view is built at once, in a landscape container, with touches off while it slides
    // in.
    EXPECT_EQ(page->hooks, Strings{"load 1024x768"}) << "the container is landscape";
    EXPECT_FALSE(page->view()->isUserInteractionEnabled());

    // Half-way through the 0.8 s slide from the top the page is not yet up.
    advance(0.4);
    // The slide takes 0.8 s, so at 0.4 s the page is not counted as on screen and at 0.9 s it is,
    // with touches on.
    EXPECT_EQ(AdWispModalViewController::onScreenModalViewController(), nullptr);
    advance(0.5);
    EXPECT_EQ(AdWispModalViewController::onScreenModalViewController(), page);
    EXPECT_EQ(heard(), Strings{"didPresent"});
    EXPECT_TRUE(page->view()->isUserInteractionEnabled());
    Picture up = draw();
    EXPECT_TRUE(near(up.at(512, 384), RGBA{255, 0, 0, 255})) << rgbText(up.at(512, 384));
    // Red both at the centre and near the corner shows the page covers the whole screen.
    EXPECT_TRUE(near(up.at(5, 5), RGBA{255, 0, 0, 255})) << rgbText(up.at(5, 5));

    // Closing slides the window down as the player sees it (left on the
    // portrait screen) by its full width in 0.8 s.
    page->relinquishScreen();
    EXPECT_EQ(heard(), Strings{"willDismiss"});
    // The window's frame at the start of the close is used as the reference for the slide.
    const CGRect start = modal->frame();
    advance(0.4);
    // presentationCenter is where the window is drawn mid-slide: at 0.4 s its x lies between the
    // start centre less 100 and the centre a full width to the left.
    const float midX = modal->presentationCenter().x;
    EXPECT_LT(midX, start.size.width / 2 - 100);
    EXPECT_GT(midX, start.size.width / 2 - start.size.width);
    // The model frame jumps straight to the exit frame, a full width to the left, while only the
    // drawn position moves.
    EXPECT_TRUE(
        CGRectEqualToRect(modal->frame(), CGRectMake(-start.size.width, 0, start.size.width, start.size.height)));
    EXPECT_EQ(heard(), Strings{});
    // 0.4 + 0.45 s passes the 0.8 s slide, so didDismiss arrives now and not before.
    advance(0.45);
    EXPECT_EQ(heard(), Strings{"didDismiss"});
    EXPECT_EQ(uikit::UIApplication::sharedApplication()->keyWindow(), window_.get())
        << "the game's window is key again";
    // Once dismissed, the page gives up its helper and no live page is left.
    EXPECT_EQ(page->modalHelper(), nullptr);
    EXPECT_EQ(AdWispModalViewController::livePageCount(), 0);
    Picture down = draw();
    EXPECT_TRUE(near(down.at(512, 384), RGBA{0, 0, 255, 255})) << "the game again: " << rgbText(down.at(512, 384));
}

TEST_F(ModalTest, PageFromPageIsPresentedOverItAndReportsOnce) {
    ColourPage* first = newPage();
    first->commandeerScreenFromAdView(nullptr, 2, wrapper_.get());
    // With a controller, the game's navigation controller presents the page, so there is no
    // separate window.
    EXPECT_EQ(first->modalHelper()->modalWindow(), nullptr) << "the game's screen presents it";
    EXPECT_EQ(nav_->modalViewController(), first);
    advance(1);
    ASSERT_EQ(AdWispModalViewController::onScreenModalViewController(), first);
    EXPECT_EQ(heard(), (Strings{"willPresent", "didPresent"}));

    ColourPage* second = newPage(uikit::UIColor{0, 1, 0, 1});
    second->commandeerScreenFromAdView(nullptr, 2, wrapper_.get());
    // A second page while the first is up is presented by the first page and keeps it as the
    // previous page.
    EXPECT_EQ(first->modalViewController(), second) << "presented over the first page";
    EXPECT_EQ(second->modalHelper()->previousAdWispModalViewController(), first);
    advance(1);
    EXPECT_EQ(AdWispModalViewController::onScreenModalViewController(), second);
    // The first page got takeAway when the second page took over.
    EXPECT_EQ(first->hooks, (Strings{"load 1024x768", "takeAway"}));
    Picture p = draw();
    EXPECT_TRUE(near(p.at(512, 384), RGBA{0, 255, 0, 255})) << rgbText(p.at(512, 384));

    second->relinquishScreen();
    advance(1);
    EXPECT_EQ(AdWispModalViewController::onScreenModalViewController(), first) << "the page below is on screen again";
    EXPECT_EQ(first->modalViewController(), nullptr);
    EXPECT_EQ(first->hooks.back(), "giveBack");
    // Closing the second page gives control back to the first, and only the first page's
    // presentation reaches the publisher.
    EXPECT_EQ(heard(), Strings{}) << "only the first page reports";

    first->relinquishScreen();
    advance(1);
    EXPECT_EQ(heard(), (Strings{"willDismiss", "didDismiss"}));
    EXPECT_EQ(nav_->modalViewController(), nullptr);
    EXPECT_EQ(AdWispModalViewController::onScreenModalViewController(), nullptr);
}

TEST_F(ModalTest, ResignActiveClosesEveryPage) {
    struct Case {
        bool controller, child;
    } cases[] = {{true, false}, {true, true}, {false, false}, {false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.controller ? "controller-based" : "window-based") +
                     (c.child ? ", a page over it" : ""));
        publisher_.giveController = c.controller;
        ColourPage* first = newPage();
        // The first page is shown with 0 as the second argument, and any page over it with 2.
        first->commandeerScreenFromAdView(nullptr, 0, wrapper_.get());
        advance(1);
        ColourPage* second = nullptr;
        if (c.child) {
            second = newPage(uikit::UIColor{0, 1, 0, 1});
            second->commandeerScreenFromAdView(nullptr, 2, wrapper_.get());
            advance(1);
            ASSERT_EQ(AdWispModalViewController::onScreenModalViewController(), second);
        }
        EXPECT_EQ(heard(), (Strings{"willPresent", "didPresent"}));

        uikit::UIApplication::sharedApplication()->resignActive();  // the desktop window lost the focus
        advance(2);
        // Losing the focus closes every page, but the publisher still hears one
        // willDismiss/didDismiss pair.
        EXPECT_EQ(heard(), (Strings{"willDismiss", "didDismiss"}));
        EXPECT_EQ(AdWispModalViewController::onScreenModalViewController(), nullptr);
        EXPECT_EQ(AdWispModalViewController::livePageCount(), 0);
        EXPECT_EQ(nav_->modalViewController(), nullptr);
        EXPECT_EQ(uikit::UIApplication::sharedApplication()->keyWindow(), window_.get());
        // Neither a modal window nor a background is left in the game's window.
        EXPECT_EQ(window_->subviews().size(), 1u) << "only the game's view is left";
        if (second) {
            EXPECT_EQ(second->view()->window(), nullptr);
        }
        Picture p = draw();
        EXPECT_TRUE(near(p.at(512, 384), RGBA{0, 0, 255, 255})) << rgbText(p.at(512, 384));

        // A second resign has nothing left to close and reports nothing; becomeActive restores the
        // application for the next case.
        uikit::UIApplication::sharedApplication()->resignActive();  // again, nothing left to close
        advance(1);
        EXPECT_EQ(heard(), Strings{});
        uikit::UIApplication::sharedApplication()->becomeActive();
    }
}

TEST_F(ModalTest, ClosingTwiceOrWhileOpeningEndsOnce) {
    publisher_.giveController = false;
    // Closed half-way through the slide in: it never counts as presented.
    ColourPage* page = newPage();
    page->commandeerScreenFromAdView(nullptr, 2, wrapper_.get());
    advance(0.3);
    // Closed 0.3 s into the 0.8 s slide, the page never counts as presented: didPresent is not
    // reported, and the second close adds nothing.
    page->relinquishScreen();
    page->relinquishScreen();
    advance(2);
    EXPECT_EQ(heard(), (Strings{"willPresent", "willDismiss", "didDismiss"}));
    EXPECT_FALSE(page->isOpen());
    EXPECT_EQ(AdWispModalViewController::livePageCount(), 0);

    // Closed twice once open: one close; a second presentation while up is refused.
    page = newPage();
    page->commandeerScreenFromAdView(nullptr, 0, wrapper_.get());
    // A second presentation while the page is up is refused, so only one willPresent/didPresent
    // pair is reported.
    page->commandeerScreenFromAdView(nullptr, 0, wrapper_.get());
    advance(1);
    EXPECT_EQ(heard(), (Strings{"willPresent", "didPresent"}));
    page->relinquishScreen();
    advance(0.1);
    // A second close 0.1 s into the first one changes nothing: one willDismiss/didDismiss pair.
    page->relinquishScreen();
    advance(1);
    EXPECT_EQ(heard(), (Strings{"willDismiss", "didDismiss"}));

    // A page that closes with its child: closing the child closes both, once.
    ColourPage* parent = newPage();
    parent->closesWithChild = true;
    parent->commandeerScreenFromAdView(nullptr, 2, wrapper_.get());
    advance(1);
    ColourPage* child = newPage();
    child->commandeerScreenFromAdView(nullptr, 2, wrapper_.get());
    advance(1);
    // Clears the events of the two presentations so only the closing is checked.
    heard();
    child->relinquishScreen();
    advance(2);
    // The child's close also closes the parent; the pair is reported once, because only the first
    // page reports.
    EXPECT_EQ(heard(), (Strings{"willDismiss", "didDismiss"}));
    EXPECT_TRUE(parent->isClosing());
    EXPECT_EQ(AdWispModalViewController::livePageCount(), 0);
}

TEST_F(ModalTest, InterstitialPageReportsAndRecords) {
    RecordingInterstitialDelegate idelegate;
    // The interstitial's own web page loads on the scripted engine.
    uikit::UIWebView::setEngineFactory([] { return std::make_unique<web::FakeWebEngine>(); });
    // The ad reply names a landing page and two pixel URLs, "au" and "tu", on the local server.
    routes_->setAdReply(R"({"a":"screen","u":")" + adURL("/landing/1") + R"(","au":")" + adURL("/pixel/au") +
                        R"(","tu":")" + adURL("/pixel/tu") + "\"}");
    ns::Ref<AdWispInterstitialAd> interstitial;
    {
        // The pool drains at the end of the block, while the Ref keeps the interstitial.
        ns::AutoreleasePool pool;
        interstitial =
            ns::Ref<AdWispInterstitialAd>(AdWispInterstitialAd::requestInterstitialAt(7, &publisher_, &idelegate));
    }
    ASSERT_TRUE(interstitial);
    ASSERT_TRUE(runMainUntil([&] { return interstitial->ready(); }));
    auto hits = [&](const std::string& path) {
        int n = 0;
        for (const auto& r : server_->requests()) n += r.path == path;
        return n;
    };

    publisher_.giveController = false;
    ColourPage* page = newPage();
    page->setInterstitialAd(interstitial.get());
    page->commandeerScreenFromAdView(nullptr, 2, wrapper_.get());
    // Its delegate hears willAppear as soon as the page starts to take the screen.
    EXPECT_EQ(idelegate.heard, (Strings{"received", "willAppear"}));
    advance(0.5);
    // Half-way through the slide, the "au" pixel has not been requested.
    EXPECT_EQ(hits("/pixel/au"), 0) << "recorded only once the page is up";
    advance(0.5);
    EXPECT_EQ(idelegate.heard.back(), "didAppear");
    // Once the page is up, each pixel is requested once; the requests go over the network, so the
    // main loop runs until both arrive.
    ASSERT_TRUE(runMainUntil([&] { return hits("/pixel/au") == 1 && hits("/pixel/tu") == 1; }));
    page->relinquishScreen();
    advance(1);
    EXPECT_EQ(idelegate.heard, (Strings{"received", "willAppear", "didAppear", "willDisappear", "didDisappear"}));
    // After the close, a further 0.1 s brings no second "au" request.
    runMainFor(0.1);  // and the pixel does not fire again
    EXPECT_EQ(hits("/pixel/au"), 1);
    // The interstitial is detached before the fixture releases the page, and the engine factory is
    // restored.
    page->setInterstitialAd(nullptr);
    uikit::UIWebView::setEngineFactory({});
}

TEST_F(ModalTest, BannerPageHoldsRefreshesAndNotesEngagement) {
    // The banner ad's reply has a click URL, a text, an image and a 30 s refresh interval; the
    // click reply redirects to a landing page.
    routes_->setAdReply(R"({"jsonp_url":")" + adURL("/click/9") +
                        R"(","6":"app","text":"Fly","204":"/static/iphone/img/t.png","refreshInterval":30})");
    routes_->setClickReply(R"({"redirect_url":"http://landing.test/page"})");
    std::vector<std::string> launched;  // the click leaves through the system open
    KOVAURLOpener::setOpener([&](const std::string& url) {
        launched.push_back(url);
        return true;
    });
    // Counts only GET requests for a new ad, so a rise means a refresh went out.
    auto adRequests = [&] {
        int n = 0;
        for (const auto& r : server_->requests()) n += r.path == "/ad_source.php" && r.method == "GET";
        return n;
    };
    slot_ = ns::Ref<AdWispView>(AdWispView::requestAdWithDelegate(&publisher_));
    AdWispSingleAdView* view = waitForAdView(slot_.get());
    ASSERT_TRUE(view);
    slot_->setCenter(CGPointMake(200, 100));
    game_->view()->addSubview(slot_.get());
    // The click leaves through the system opener and notes a click summary.
    slot_->controller()->click(view);
    ASSERT_TRUE(runMainUntil([&] { return launched.size() == 1; }));
    ASSERT_TRUE(AdWispAd::lastClickSummary(false)) << "the click was noted";
    const int before = adRequests();

    ColourPage* page = newPage();
    // With a controller and 1 as the second argument, the page is presented with a cross-dissolve.
    page->commandeerScreenFromAdView(slot_.get(), 1, slot_->controller()->pubDelegate());
    EXPECT_EQ(nav_->modalViewController(), page);
    EXPECT_EQ(page->modalTransitionStyle(), uikit::UIModalTransitionStyle::CrossDissolve);
    advance(7.5);
    // 7.5 + 40 = 47.5 s with the page up, well past the 30 s refresh, and no ad request is sent.
    advance(40);  // past the server's 30 s refresh
    runMainFor(0.2);  // nothing is sent
    EXPECT_EQ(adRequests(), before) << "no refresh while the page is up";
    page->relinquishScreen();
    advance(1);
    const auto summary = AdWispAd::lastClickSummary(false);
    ASSERT_TRUE(summary);
    // The last comma-separated field of the click summary is the seconds the page was up: 47.5,
    // within 0.1.
    const double engaged = std::atof(summary->substr(summary->rfind(',') + 1).c_str());
    EXPECT_NEAR(engaged, 47.5, 0.1) << *summary << ": the seconds the page was up";
    EXPECT_FALSE(slot_->isHidden());

    // Once the page is gone, refreshing resumes and one new ad request arrives within 30 s.
    advance(30);
    EXPECT_TRUE(runMainUntil([&] { return adRequests() == before + 1; })) << "refreshing again after the page";
}

TEST_F(ModalTest, GrowsFromTheBannerInItsOwnWindow) {
    publisher_.giveController = false;
    auto banner = ns::adopt(ns::make<uikit::UIView>(CGRectMake(100, 100, 320, 48)));
    nav_->view()->addSubview(banner.get());
    // The banner's frame in window coordinates, which the page keeps as where to grow from and
    // shrink back to.
    const CGRect bannerInWindow = banner->convertRectToView(banner->bounds(), nullptr);
    ColourPage* page = newPage();
    page->commandeerScreenFromAdView(banner.get(), 1, wrapper_.get());
    EXPECT_TRUE(CGRectEqualToRect(page->originalAdViewFrame(), bannerInWindow));
    // The growing background is added to the game's window, next to the game's view.
    ASSERT_EQ(window_->subviews().size(), 2u) << "the growing background lies in the banner's window";
    uikit::UIView* background = window_->subviews().back().get();
    advance(0.2);
    // 0.2 s in, the background is wider than the banner but narrower than the 768-wide screen.
    const CGRect growing = background->presentationBounds();
    EXPECT_GT(growing.size.width, bannerInWindow.size.width);
    EXPECT_LT(growing.size.width, 768);
    advance(1);
    EXPECT_EQ(AdWispModalViewController::onScreenModalViewController(), page);
    page->relinquishScreen();
    advance(0.6);
    // 0.6 s into the close it is narrower than the screen again, and after a further 1 s it is
    // gone from the window.
    EXPECT_LT(background->presentationBounds().size.width, 768) << "shrinking back to the banner";
    advance(1);
    EXPECT_EQ(window_->subviews().size(), 1u);
    EXPECT_EQ(heard(), (Strings{"willPresent", "didPresent", "willDismiss", "didDismiss"}));
}

TEST_F(ModalTest, WindowPictureStaysUprightBehindAPage) {
    // Something yellow at the top left of the game as the player sees it.
    auto corner = ns::adopt(ns::make<uikit::UIView>(CGRectMake(0, 0, 100, 100)));
    corner->setBackgroundColor(uikit::UIColor{1, 1, 0, 1});
    nav_->view()->addSubview(corner.get());
    // A clear page, so only the picture of the window and the mask show behind it.
    ColourPage* page = newPage(uikit::UIColor::clearColor());
    page->setUseWindowScreenshot(true);
    page->commandeerScreenFromAdView(nullptr, 0, wrapper_.get());
    ASSERT_NE(page->windowScreenshot(), nullptr);
    // The picture is taken when the page takes the screen, so turning the corner green afterwards
    // does not show.
    corner->setBackgroundColor(uikit::UIColor{0, 1, 0, 1});  // the picture keeps what was there
    advance(1);
    Picture p = draw();
    // Grey mask: half grey over the picture.
    EXPECT_TRUE(near(p.at(50, 50), RGBA{191, 191, 64, 255}, 8)) << rgbText(p.at(50, 50));
    EXPECT_TRUE(near(p.at(500, 400), RGBA{64, 64, 191, 255}, 8)) << rgbText(p.at(500, 400));
}

TEST(ModalOrientation, Rules) {
    struct Rotate {
        int allowed, orientation;
        bool yes;
    } rotate[] = {{0, 1, true}, {0, 2, true}, {0, 3, false}, {0, 4, false}, {1, 1, false}, {1, 2, false},
                  {1, 3, true}, {1, 4, true}, {2, 1, true},  {2, 3, true},  {7, 2, true}};
    for (const auto& r : rotate)
        EXPECT_EQ(AdWispModalViewController::shouldAutorotate(r.allowed, r.orientation), r.yes)
            << r.allowed << " " << r.orientation;

    // A frame on a 768 x 1024 portrait screen as each orientation sees it.
    const CGSize screen{768, 1024};
    // For 2 the rectangle turns half round: 768 - 10 - 100 = 658 and 1024 - 20 - 50 = 954. For 3
    // it is x = 20 and y = 768 - 10 - 100 = 658; for 4, x = 1024 - 20 - 50 = 954 and y = 10; in
    // both the sizes swap. For 0 it is left as given.
    const CGRect f = CGRectMake(10, 20, 100, 50);
    struct Convert {
        int orientation;
        CGRect seen;
    } convert[] = {{1, CGRectMake(10, 20, 100, 50)},
                   {2, CGRectMake(658, 954, 100, 50)},
                   {3, CGRectMake(20, 658, 50, 100)},
                   {4, CGRectMake(954, 10, 50, 100)},
                   {0, CGRectMake(10, 20, 100, 50)}};
    for (const auto& c : convert) {
        const CGRect r = AdWispModalViewController::convertApplicationFrame(f, c.orientation, screen);
        EXPECT_TRUE(CGRectEqualToRect(r, c.seen))
            << c.orientation << ": " << r.origin.x << "," << r.origin.y << " " << r.size.width << "x" << r.size.height;
    }
    // The whole portrait screen seen in orientation 3 is the 1024 x 768 landscape screen.
    EXPECT_TRUE(
        CGRectEqualToRect(AdWispModalViewController::convertApplicationFrame(CGRectMake(0, 0, 768, 1024), 3, screen),
                          CGRectMake(0, 0, 1024, 768)));

    struct Angles {
        int orientation;
        float fromPortrait, view;
    } angles[] = {{1, 0, 0}, {2, kPi, kPi}, {3, -kPi / 2, kPi / 2}, {4, kPi / 2, -kPi / 2}};
    for (const auto& a : angles) {
        EXPECT_FLOAT_EQ(AdWispModalViewController::radiansFromPortrait(a.orientation), a.fromPortrait) << a.orientation;
        EXPECT_FLOAT_EQ(AdWispModalViewController::radiansFromOrientation(a.orientation), a.view) << a.orientation;
    }
    struct Between {
        int from, to;
        float radians;
    } between[] = {{1, 1, 0},   {1, 3, kPi / 2},     {3, 2, kPi / 2}, {2, 4, kPi / 2}, {4, 1, kPi / 2},
                   {1, 2, kPi}, {1, 4, 3 * kPi / 2}, {4, 3, kPi},     {0, 3, 0}};
    for (const auto& b : between)
        EXPECT_FLOAT_EQ(AdWispModalViewController::radiansBetweenOrientations(b.from, b.to), b.radians)
            << b.from << "->" << b.to;
    struct Normal {
        float in, out;
    } normal[] = {{0, 0}, {kPi, kPi}, {-kPi, -kPi}, {3 * kPi / 2, -kPi / 2}, {-3 * kPi / 2, kPi / 2}, {5 * kPi, kPi}};
    for (const auto& n : normal) EXPECT_NEAR(AdWispModalViewController::normalizeRadians(n.in), n.out, 1e-5) << n.in;

    // Sliding out: down as the player sees it, by the full size.
    const CGRect b = CGRectMake(0, 0, 768, 1024);
    struct Exit {
        int orientation;
        CGRect frame;
    } exits[] = {{1, CGRectMake(0, 1024, 768, 1024)},
                 {2, CGRectMake(0, -1024, 768, 1024)},
                 {3, CGRectMake(-768, 0, 768, 1024)},
                 {4, CGRectMake(768, 0, 768, 1024)}};
    for (const auto& e : exits)
        EXPECT_TRUE(CGRectEqualToRect(AdWispModalViewController::getExitFrame(e.orientation, b), e.frame))
            << e.orientation;
}
