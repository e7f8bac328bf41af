// The in-app browser over a scripted page engine: what loads and what is
// handed to the desktop, the spinner, the back button, where it is shown,
// and that a browser that goes hears nothing more.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptedWebEngines.h"
#include "UIKitTestSupport.h"
#include "kova/KOVAURLOpener.h"
#include "kova/KOVAWebView.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/webkit/FakeWebEngine.h"

// Equality for CGPoint and CGRect, so EXPECT_EQ can compare frames and centers.
inline bool operator==(CGPoint a, CGPoint b) { return CGPointEqualToPoint(a, b); }
inline bool operator==(CGRect a, CGRect b) { return CGRectEqualToRect(a, b); }

namespace {

// Every web view made in a test gets a scripted engine that is appended to engines_. Links handed
// to the desktop land in opened_ instead of being opened.
class KovaBrowser : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        uikit_test::useScriptedEngines(engines_);
        KOVAURLOpener::setOpener([this](const std::string& url) {
            opened_.push_back(url);
            return true;
        });
    }
    void TearDown() override {
        // Both hooks are reset, so the next test starts without this fixture's opener or engine
        // factory.
        KOVAURLOpener::setOpener(nullptr);
        uikit::UIWebView::setEngineFactory(nullptr);
        UIKitTest::TearDown();
    }
    // The engine of the browser's web view.
    static web::FakeWebEngine& engineOf(KOVAWebView* browser) {
        // The cast holds because SetUp installs scripted engines of this type.
        return static_cast<web::FakeWebEngine&>(browser->webView()->engine());
    }
    // Runs the main loop until nothing is pending, so queued load results and callbacks are
    // delivered.
    static void settle() { ns::RunLoop::main().runUntilIdle(); }

    std::vector<web::FakeWebEngine*> engines_;
    std::vector<std::string> opened_;
};

// Store hosts and their subdomains match only at a dot, ignoring case, a trailing dot, a port and
// user info. Look-alike hosts, the name in a path or hidden behind user info, other schemes and
// strings without a scheme do not match.
TEST_F(KovaBrowser, StoreHostsAreMatchedAtADot) {
    struct Case {
        const char* url;
        bool store;
    } cases[] = {
        {"https://flathub.org/apps/org.example.Game", true},
        {"http://www.flathub.org/", true},
        {"https://FLATHUB.ORG./x", true},
        {"https://snapcraft.io:443/game", true},
        {"https://user@dl.snapcraft.io/x", true},
        {"https://evilflathub.org/", false},
        {"https://flathub.org.example.com/", false},
        {"https://example.com/flathub.org", false},
        {"https://example.com\\@flathub.org/", false},
        {"https://flathub.org@example.com/", false},
        {"ftp://flathub.org/", false},
        {"flathub.org", false},
        {"http:x?a=b://flathub.org", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(KOVAWebView::isStoreURL(c.url), c.store) << c.url;
}

// The page is hidden and fills the frame, and the spinner sits at its center. The "Back" button is
// 100 by 44 and sits 10 points from the left and bottom (320 - 44 - 10 = 266), added last so it is
// on top.
TEST_F(KovaBrowser, BuildsThePageSpinnerAndBackButton) {
    auto browser = ns::adopt(ns::make<KOVAWebView>(CGRectMake(0, 0, 480, 320)));
    EXPECT_TRUE(browser->webView()->isHidden());
    EXPECT_EQ(browser->webView()->frame(), CGRectMake(0, 0, 480, 320));
    EXPECT_EQ(browser->webView()->delegate(), browser.get());
    EXPECT_EQ(browser->activityIndicatorView()->center(), CGPointMake(240, 160));
    uikit::UIButton* back = browser->backButton();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->frame(), CGRectMake(10, 266, 100, 44));
    EXPECT_EQ(back->titleForState(uikit::UIControlStateNormal).value_or(""), "Back");
    EXPECT_EQ(browser->subviews().back().get(), back);
    EXPECT_TRUE(engines_.empty());  // initWithFrame loads nothing and starts no page engine

    // A button of the caller's replaces it, on top, and dismisses.
    uikit::UIButton* custom = uikit::UIButton::buttonWithType(uikit::UIButtonType::Custom);
    custom->setFrame(CGRectMake(10, 253, 70, 57));
    // setBackButton takes the old button out of the view and puts the new one on top.
    browser->setBackButton(custom);
    EXPECT_EQ(back->superview(), nullptr);
    EXPECT_EQ(browser->subviews().back().get(), custom);
    ASSERT_TRUE(makeWindow());
    makeLandscapeRoot()->addSubview(browser.get());
    // Touching the removed button leaves the browser in place.
    back->sendActionsForControlEvents(uikit::UIControlEventTouchUpInside);  // the old one no longer acts
    EXPECT_NE(browser->superview(), nullptr);
    custom->sendActionsForControlEvents(uikit::UIControlEventTouchUpInside);
    // The custom button removes the browser from its superview.
    EXPECT_EQ(browser->superview(), nullptr);
}

TEST_F(KovaBrowser, AFrameGivenAfterwardsSizesThePageAndKeepsTheButtonAtTheBottom) {
    // As the message display and the credits screen make it: no frame at
    // first, then turned and framed.
    auto browser = ns::adopt(ns::make<KOVAWebView>());
    // The pi/2 turn makes the 320 by 480 frame hold 480 by 320 bounds, and the page takes those
    // bounds.
    browser->setTransform(CGAffineTransformMakeRotation(1.5707964f));
    browser->setFrame(CGRectMake(0, 0, 320, 480));
    browser->layoutIfNeeded();
    const CGRect page = browser->webView()->frame();
    EXPECT_NEAR(page.size.width, 480, 0.01);
    EXPECT_NEAR(page.size.height, 320, 0.01);
    // The page engine, made at first use, takes the page's size.
    web::FakeWebEngine& engine = engineOf(browser.get());
    EXPECT_EQ(engine.width(), 480);
    EXPECT_EQ(engine.height(), 320);
    // The button keeps y = 320 - 44 - 10 = 266 in the turned bounds, and the spinner stays at the
    // center of 480 by 320.
    const CGRect back = browser->backButton()->frame();
    EXPECT_NEAR(back.origin.x, 10, 0.01);
    EXPECT_NEAR(back.origin.y, 266, 0.01);
    const CGPoint spinner = browser->activityIndicatorView()->center();
    EXPECT_NEAR(spinner.x, 240, 0.01);
    EXPECT_NEAR(spinner.y, 160, 0.01);
}

// The page shows as soon as its load completes, but the spinner runs for one more second: still on
// at 0.9 s, off by 1.1 s.
TEST_F(KovaBrowser, ShowsThePageWhenItLoadsAndStopsTheSpinnerASecondLater) {
    auto browser = ns::adopt(ns::make<KOVAWebView>("https://example.com/news"));
    web::FakeWebEngine& engine = engineOf(browser.get());
    // The spinner runs from construction, before any load has finished.
    EXPECT_TRUE(browser->activityIndicatorView()->isAnimating());
    settle();
    EXPECT_EQ(engine.loads(), std::vector<std::string>{"https://example.com/news"});
    EXPECT_FALSE(browser->webView()->isHidden());
    EXPECT_TRUE(browser->activityIndicatorView()->isAnimating());
    advance(0.9);
    EXPECT_TRUE(browser->activityIndicatorView()->isAnimating());
    advance(0.2);
    EXPECT_FALSE(browser->activityIndicatorView()->isAnimating());
}

// A page that cannot be reached gives way to the browser's failure page
// (loaded as HTML on "about:blank"), shown at once without the spinner; a
// load that was cancelled or refused by the browser itself leaves the page
// as it was.
TEST_F(KovaBrowser, APageNotReachedIsReplacedByTheFailurePage) {
    const std::string address = "http://127.0.0.1:9/games";
    struct Case {
        const char* name;
        web::Error error;
        bool failurePage;
    } cases[] = {
        {"refused connection", web::urlError(web::URLErrorCannotConnectToHost, address), true},
        {"unknown host", web::urlError(web::URLErrorCannotFindHost, address), true},
        {"timed out", web::urlError(web::URLErrorTimedOut, address), true},
        {"bad certificate", web::urlError(web::URLErrorServerCertificateUntrusted, address), true},
        {"cancelled", web::urlError(web::URLErrorCancelled, address), false},
        {"refused by the browser",
         web::Error{web::kWebKitErrorDomain, web::WebKitErrorFrameLoadInterruptedByPolicyChange, "interrupted",
                    address},
         false},
    };
    // Each case gets its own browser and engine, so the lists of loads do not mix.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        web::FakeWebEngine::Page failing;
        failing.outcome = web::FakeWebEngine::Fail;
        failing.error = c.error;
        auto browser = ns::adopt(ns::make<KOVAWebView>());
        web::FakeWebEngine& engine = engineOf(browser.get());
        // The address is scripted to fail with the case's error before the load is asked for.
        engine.script(address, failing);
        browser->setUrl(address);
        EXPECT_TRUE(browser->activityIndicatorView()->isAnimating());
        settle();
        // Either way the page view is shown at once and the spinner is stopped and hidden, with no
        // one-second delay.
        EXPECT_FALSE(browser->webView()->isHidden());
        EXPECT_FALSE(browser->activityIndicatorView()->isAnimating());
        EXPECT_TRUE(browser->activityIndicatorView()->isHidden());
        EXPECT_EQ(browser->showsFailurePage(), c.failurePage);
        // Showing the failure page means a second load, of about:blank, after the address.
        const std::vector<std::string> loads =
            c.failurePage ? std::vector<std::string>{address, "about:blank"} : std::vector<std::string>{address};
        EXPECT_EQ(engine.loads(), loads);
        // After more than the usual second, the spinner is still off.
        advance(1.1);
        EXPECT_FALSE(browser->activityIndicatorView()->isAnimating());
    }
}

// The failure page is told once: when it cannot be shown either (an engine
// without pages fails every load) nothing more is tried. A later load of
// the address that succeeds shows the page again.
TEST_F(KovaBrowser, AFailurePageThatFailsIsNotTriedAgainAndTheNextLoadReplacesIt) {
    web::FakeWebEngine::Page failing;
    failing.outcome = web::FakeWebEngine::Fail;
    failing.error = web::urlError(web::URLErrorCannotLoadFromNetwork, "");
    ASSERT_TRUE(makeWindow());
    auto browser = ns::adopt(ns::make<KOVAWebView>());
    web::FakeWebEngine& engine = engineOf(browser.get());
    // Every unscripted address fails, about:blank included, so the failure page fails too.
    engine.scriptOthers(failing);
    browser->setUrl("https://example.com/news");
    browser->show();
    settle();
    // Exactly two loads: the failure page's own failure starts nothing further.
    EXPECT_EQ(engine.loads(), (std::vector<std::string>{"https://example.com/news", "about:blank"}));
    EXPECT_TRUE(browser->showsFailurePage());
    EXPECT_FALSE(browser->activityIndicatorView()->isAnimating());

    // Closed and opened again, now with the server up: the page itself.
    browser->dismiss();
    // Cleared, so the engine made by the next show is the only entry.
    engines_.clear();
    browser->show();
    ASSERT_EQ(engines_.size(), 1u);
    settle();
    // The new engine has nothing scripted by the test, and its one load of the address shows no
    // failure page.
    EXPECT_EQ(engines_[0]->loads(), std::vector<std::string>{"https://example.com/news"});
    EXPECT_FALSE(browser->showsFailurePage());
    browser->dismiss();
}

// failurePage escapes <, >, &, ' and " in both the address and the reason, and the newline at the
// end of the reason appears as '?'. An empty reason leaves out the element with id='reason'.
TEST_F(KovaBrowser, TheFailurePageNamesTheAddressAndTheReasonEscaped) {
    const std::string page =
        KOVAWebView::failurePage("http://a.example/?q=<script>&x='1'", "Could not connect: \"refused\"\n");
    EXPECT_NE(page.find("This page could not be reached."), std::string::npos);
    EXPECT_NE(page.find("http://a.example/?q=&lt;script&gt;&amp;x=&#39;1&#39;"), std::string::npos) << page;
    EXPECT_NE(page.find("Could not connect: &quot;refused&quot;?"), std::string::npos) << page;
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_EQ(KOVAWebView::failurePage("http://a.example/", "").find("id='reason'"), std::string::npos);
}

// setUrl with the URL already set loads nothing, whether it is given as a std::string or as a
// literal. An empty URL is stored but not loaded.
TEST_F(KovaBrowser, TheSameURLTwiceLoadsOnce) {
    auto browser = ns::adopt(ns::make<KOVAWebView>("https://example.com/a"));
    web::FakeWebEngine& engine = engineOf(browser.get());
    browser->setUrl(std::string("https://example.com/a"));
    settle();
    browser->setUrl("https://example.com/a");
    settle();
    EXPECT_EQ(engine.loads().size(), 1u);
    browser->setUrl("https://example.com/b");
    browser->setUrl("");  // kept, nothing loaded
    settle();
    EXPECT_EQ(engine.loads(), (std::vector<std::string>{"https://example.com/a", "https://example.com/b"}));
    // url() reports the last value given, even the empty one that loaded nothing.
    EXPECT_EQ(browser->url(), "");
}

// Store URLs reached by a link, a redirect or setUrl go to the opener instead of loading, and the
// current page stays.
TEST_F(KovaBrowser, StoreLinksOpenOutsideAndThePageStays) {
    auto browser = ns::adopt(ns::make<KOVAWebView>("https://example.com/games"));
    web::FakeWebEngine& engine = engineOf(browser.get());
    // /buy is scripted to redirect to a store URL, so the store is only seen after /buy's load has
    // begun.
    engine.script("https://example.com/buy", uikit_test::redirectPage("https://www.flathub.org/apps/org.example.Game"));
    settle();
    ASSERT_EQ(engine.url(), "https://example.com/games");

    // A link in the page.
    engine.pageNavigates("https://snapcraft.io/game");
    settle();
    // A link whose server redirects to the store.
    engine.pageNavigates("https://example.com/buy");
    settle();
    // A store link given as the browser's URL.
    browser->setUrl("https://flathub.org/apps/org.example.Other");
    settle();

    EXPECT_EQ(opened_, (std::vector<std::string>{"https://snapcraft.io/game",
                                                 "https://www.flathub.org/apps/org.example.Game",
                                                 "https://flathub.org/apps/org.example.Other"}));
    EXPECT_EQ(engine.url(), "https://example.com/games");
    // /buy is counted as a load because the redirect comes after its load starts, yet the games
    // page remains the engine's URL.
    EXPECT_EQ(engine.loads(), (std::vector<std::string>{"https://example.com/games", "https://example.com/buy"}));
    // No spinner is left running after the refused navigations.
    EXPECT_FALSE(browser->activityIndicatorView()->isAnimating());
}

// Other schemes are ignored, whether passed to setUrl or navigated to from the page: none loads
// and none reaches the opener.
TEST_F(KovaBrowser, OnlyWebPagesLoad) {
    auto browser = ns::adopt(ns::make<KOVAWebView>("file:///etc/passwd"));
    web::FakeWebEngine& engine = engineOf(browser.get());
    // A file URL at construction does not start the spinner.
    EXPECT_FALSE(browser->activityIndicatorView()->isAnimating());
    browser->setUrl("javascript:alert(1)");
    browser->setUrl("https://example.com/");
    settle();
    for (const char* url : {"file:///etc/passwd", "data:text/html,x", "mailto:a@example.com", "itms://example.com/x",
                            "portalis+sdk://launch"})
        engine.pageNavigates(url);
    settle();
    EXPECT_EQ(engine.loads(), std::vector<std::string>{"https://example.com/"});
    EXPECT_TRUE(opened_.empty());
}

// Once the browser is destroyed, the web view kept alive by `page` no longer names it as delegate
// and its load was stopped. Pending callbacks, the spinner's timer and later navigations therefore
// reach nothing.
TEST_F(KovaBrowser, AFreedBrowserGetsNoCalls) {
    ns::Ref<uikit::UIWebView> page;
    web::FakeWebEngine* engine = nullptr;
    {
        auto browser = ns::adopt(ns::make<KOVAWebView>("https://example.com/slow"));
        page = browser->webView();  // outlives the browser
        engine = &engineOf(browser.get());
        engine->script("https://example.com/slow", uikit_test::redirectPage("https://example.com/next"));
        // One pass of the loop without waiting, so the load is under way when the browser is
        // destroyed.
        ns::RunLoop::main().runOnce(0);  // the load has started; its end is on the way
    }
    EXPECT_EQ(page->delegate(), nullptr);
    EXPECT_GE(engine->stopCount(), 1);
    settle();  // would reach the freed browser (AddressSanitizer) if the delegate were kept
    // Past the one-second spinner delay, so its timer would have fired.
    advance(2);
    engine->pageNavigates("https://flathub.org/x");
    settle();
    // The store link would have reached the opener if the freed browser still handled navigations.
    EXPECT_TRUE(opened_.empty());
}

// Dismissed, the browser lets its page (and the page's process) go; shown
// again, it loads its address anew, the page hidden behind the spinner
// until it has loaded, as the first time.
TEST_F(KovaBrowser, ADismissedBrowserLetsItsPageGoAndLoadsItAgainWhenShown) {
    ASSERT_TRUE(makeWindow());
    auto browser = ns::adopt(ns::make<KOVAWebView>("https://example.com/news"));
    browser->show();
    settle();
    ASSERT_FALSE(browser->webView()->isHidden());
    // One engine is alive after the first show.
    ASSERT_EQ(web::FakeWebEngine::liveCount(), 1);

    browser->dismiss();
    // dismiss destroys the engine and hides the page.
    EXPECT_EQ(web::FakeWebEngine::liveCount(), 0) << "the dismissed browser kept its page";
    EXPECT_TRUE(browser->webView()->isHidden());
    EXPECT_FALSE(browser->activityIndicatorView()->isAnimating());

    engines_.clear();
    browser->show();
    ASSERT_EQ(engines_.size(), 1u);
    // Shown again, the browser makes a new engine and the spinner runs while the page waits to
    // load.
    EXPECT_TRUE(browser->activityIndicatorView()->isAnimating());
    settle();
    EXPECT_EQ(engines_[0]->loads(), std::vector<std::string>{"https://example.com/news"});
    EXPECT_FALSE(browser->webView()->isHidden());
    browser->dismiss();
}

// show goes to the first window by default, or into the view given with setShowInView. With
// setShowInViewController, the browser becomes the view of a KOVAWebViewController that the
// navigation controller shows.
TEST_F(KovaBrowser, ShowsInTheControllerTheViewOrTheFirstWindow) {
    ASSERT_TRUE(makeWindow());
    uikit::UIView* root = makeLandscapeRoot();

    auto inWindow = ns::adopt(ns::make<KOVAWebView>());
    inWindow->show();
    EXPECT_EQ(inWindow->superview(), window_.get());
    inWindow->dismiss();
    EXPECT_EQ(inWindow->superview(), nullptr);

    auto inView = ns::adopt(ns::make<KOVAWebView>());
    inView->setShowInView(root);
    inView->show();
    EXPECT_EQ(inView->superview(), root);

    auto screen = ns::adopt(ns::make<uikit::UIViewController>());
    auto navigation = ns::adopt(ns::make<uikit::UINavigationController>(screen.get()));
    window_->addSubview(navigation->view());
    auto modal = ns::adopt(ns::make<KOVAWebView>());
    modal->setShowInViewController(screen.get());
    modal->show();
    advance(1);
    auto* shown = dynamic_cast<KOVAWebViewController*>(navigation->visibleViewController());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->webView(), modal.get());
    EXPECT_EQ(shown->view(), modal.get());
    EXPECT_TRUE(shown->shouldAutorotateToInterfaceOrientation(4));
    // The back button dismisses the controller, and a second later the original screen is visible
    // again.
    modal->backButton()->sendActionsForControlEvents(uikit::UIControlEventTouchUpInside);
    advance(1);
    EXPECT_EQ(navigation->visibleViewController(), screen.get());
}

// sizeThatFits ignores the size passed in and returns the application frame with width and height
// swapped.
TEST_F(KovaBrowser, FitsTheApplicationFrameTurnedForALandscapeStatusBar) {
    auto browser = ns::adopt(ns::make<KOVAWebView>());
    const CGSize screen = uikit::UIScreen::mainScreen()->applicationFrame().size;
    // The application starts in landscape (status bar orientation 3).
    const CGSize fits = browser->sizeThatFits(CGSizeZero);
    EXPECT_EQ(fits.width, screen.height);
    EXPECT_EQ(fits.height, screen.width);
}

// Wheel events over the turned browser are mapped into page coordinates and reach the engine with
// the steps as dy. Events over the back button or outside the browser do not reach it.
TEST_F(KovaBrowser, TheWheelScrollsThePageUnderThePointerThroughTheTurn) {
    ASSERT_TRUE(makeWindow());
    auto browser = ns::adopt(ns::make<KOVAWebView>());
    browser->setTransform(CGAffineTransformMakeRotation(1.5707964f));
    browser->setFrame(CGRectMake(0, 0, 320, 480));
    browser->layoutIfNeeded();
    browser->show();
    browser->setUrl("https://example.com/long");
    settle();
    ASSERT_FALSE(browser->webView()->isHidden());
    web::FakeWebEngine& engine = engineOf(browser.get());

    // Turned by pi/2 in the portrait window, the page shows upright in the
    // landscape picture's lower left corner: its point (x, y) is at (x, 448 + y).
    const struct {
        float x, y, steps;
        bool reaches;
        double pageX, pageY;
        const char* what;
    } cases[] = {
        {100, 548, 1, true, 100, 100, "on the page, towards the user"},
        {470, 760, -2.5f, true, 470, 312, "near its far corner, away from the user"},
        {50, 740, 1, false, 0, 0, "on the back button"},
        {700, 300, 1, false, 0, 0, "beside the browser"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = engine.inputs().size();
        wheel(c.x, c.y, c.steps);
        // A wheel that reaches the page adds exactly one input; any other adds none.
        ASSERT_EQ(engine.inputs().size(), before + (c.reaches ? 1 : 0));
        if (!c.reaches) continue;
        const auto& in = engine.inputs().back();
        EXPECT_EQ(in.what, "wheel");
        EXPECT_NEAR(in.x, c.pageX, 0.01);
        EXPECT_NEAR(in.y, c.pageY, 0.01);
        EXPECT_DOUBLE_EQ(in.dx, 0);
        // The steps pass through unchanged as dy, and dx stays 0.
        EXPECT_DOUBLE_EQ(in.dy, c.steps);
    }

    // Not while a screen change holds the input back.
    const std::size_t before = engine.inputs().size();
    // While the application ignores interaction events, the wheel reaches nothing.
    uikit::UIApplication::sharedApplication()->beginIgnoringInteractionEvents();
    wheel(100, 548, 1);
    uikit::UIApplication::sharedApplication()->endIgnoringInteractionEvents();
    EXPECT_EQ(engine.inputs().size(), before);
    browser->dismiss();
}

}  // namespace
