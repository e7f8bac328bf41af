// The landing pages over the game's screen on a landscape phone (480 x 320),
// their pages on the scripted engine and the fake clock: the web page's
// close button and "#sdk_close", a page made ahead shown as it is, the
// browser's bars and buttons, the canvas and what it hands its page, the
// life events and the "done" visit on the local server.
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "AdsFakes.h"
#include "LandscapeGame.h"
#include "ads/AdWispAnalyticsData.h"
#include "ads/AdWispLandingPages.h"
#include "ads/AdWispOpener.h"
#include "kova/KJSONDeserializer.h"
#include "kova/KOVAURLOpener.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/Device.h"
#include "platform/foundation/Log.h"
#include "platform/messageui/MFMailComposeViewController.h"
#include "support/MailProgram.h"

namespace {

class LandingPagesTest : public LandscapeGameTest {
protected:
    // The fixture calls AdsTest::SetUp directly, then sets the phone profile before the game
    // opens, so the game's screen is the landscape phone one that the frames checked below depend
    // on.
    void SetUp() override {
        AdsTest::SetUp();
        ns::DeviceProfile::setCurrent(ns::DeviceProfile::phone());
        // The browser's bar icons are read from the build's Resources folder, so this path has to
        // be set before any browser page builds its toolbar.
        ns::Bundle::setMainBundlePath(std::string(VELMORA_BUILD_DIR) + "/Resources");  // the bar icons
        // Every URL handed to the system opener is recorded in opened_ in order, and the opener
        // reports success, so no real browser is started.
        KOVAURLOpener::setOpener([this](const std::string& url) {
            opened_.push_back(url);
            return true;
        });
        // Each new web view gets its own fake engine, filled from scripted_ and results_ at the
        // moment it is made. A test that changes either map therefore affects only web views
        // created after the change, as the canvas test relies on.
        uikit::UIWebView::setEngineFactory([this] {
            auto engine = std::make_unique<web::FakeWebEngine>();
            // Pages scripted by URL decide each load's outcome; a URL with no script takes the
            // fake engine's default.
            for (const auto& [url, page] : scripted_) engine->script(url, page);
            // Fixed answers to JavaScript, keyed by the exact script text, such as
            // "document.title" or "typeof(adwisp)".
            for (const auto& [script, result] : results_) engine->scriptResult(script, result);
            return engine;
        });
        steps_ = Steps::SmallRunMain;
        ASSERT_TRUE(openGame(std::nullopt, std::nullopt));
        publisher_.controller = ns::Ref<uikit::UIViewController>(game_.get());
        // The wrapper is built around the publisher and is passed to every opener, so the
        // publisher's delegate and its controller reach the pages.
        wrapper_ = ns::makeRef<AdWispDelegateWrapper>(&publisher_, nullptr);
        // The browser's and the close button's pictures, as an ad's request leaves them.
        AdWispImageCache& cache = AdWispImageCache::sharedCache();
        // The close picture is 30 x 30 and the four arrow pictures are 16 x 16; the close button's
        // 30 x 30 frame and the back button's image width are checked against these sizes.
        for (const std::string name : {"back", "back_disable", "forward", "forward_disable", "close"}) {
            const int side = name == "close" ? 30 : 16;
            const std::string png = AdRoutes::png(side, side);
            cache.storeImage(std::vector<std::uint8_t>(png.begin(), png.end()), name);
        }
        // Runs the fake clock half a second so the game settles before each test starts.
        advance(0.5);
    }
    void TearDown() override {
        // Open landing pages are closed on the fake clock, so their close animations finish before
        // the live page count is checked.
        closeLandingPages([this](double s) { advance(s); });
        EXPECT_EQ(AdWispModalViewController::livePageCount(), 0) << "a page never finished closing";
        // The wrapper is dropped, and the main loop gets a short run, before the publisher's
        // controller is cleared and the game closes.
        wrapper_ = nullptr;
        runMainFor(0.05);
        publisher_.controller = nullptr;
        closeGame();
        // Empty factory and opener restore the defaults, so later tests do not get the fake engine
        // or this fixture's captured this pointer.
        uikit::UIWebView::setEngineFactory({});
        KOVAURLOpener::setOpener({});
        ns::DeviceProfile::resetCurrent();
        ns::Bundle::setMainBundlePath("");
        AdsTest::TearDown();
    }
    // Builds an opener from an ad's dictionary with initWithDictionary and the fixture's wrapper;
    // ns::adopt takes the reference makeWith returned.
    ns::Ref<AdWispOpener> opener(const ns::plist::Dictionary& d) {
        return ns::adopt(
            ns::makeWith<AdWispOpener>([&](AdWispOpener* o) { return o->initWithDictionary(d, wrapper_.get()); }));
    }
    // The dynamic_cast to a reference throws std::bad_cast if the page's engine is not a
    // FakeWebEngine.
    static web::FakeWebEngine& engine(AdWispWebViewController* page) {
        return dynamic_cast<web::FakeWebEngine&>(page->webView()->engine());
    }
    // Counts the scripts the page's engine evaluated that start with prefix; rfind(prefix, 0) == 0
    // is a starts-with test, and each match adds one.
    static int evaluated(AdWispWebViewController* page, const std::string& prefix) {
        int n = 0;
        for (const auto& s : engine(page).evaluated()) n += s.rfind(prefix, 0) == 0;
        return n;
    }
    // Gives null both when no modal page is on screen and when the page on screen is of another
    // type.
    template <class T> T* onScreen() const {
        return dynamic_cast<T*>(AdWispModalViewController::onScreenModalViewController());
    }
    int hits(const std::string& path) const {
        int n = 0;
        for (const auto& r : server_->requests()) n += r.path == path;
        return n;
    }

    std::map<std::string, web::FakeWebEngine::Page> scripted_;
    std::map<std::string, std::string> results_;
    TestPublisher publisher_;
    ns::Ref<AdWispDelegateWrapper> wrapper_;
    // URLs the system opener received, in order, so a test can tell a browser hand-off from a mail
    // hand-off.
    std::vector<std::string> opened_;
};

}  // namespace

// A phone screen 320 high or less gets 30-point bars, a taller phone screen gets 44, and a pad
// gets 44 at any height.
TEST(LandingPageRules, BarsAre30HighOnAPhoneScreen320HighOrLess) {
    struct Case {
        bool pad;
        float height, bar;
    } cases[] = {{false, 320, 30}, {false, 300, 30}, {false, 321, 44}, {false, 480, 44}, {true, 320, 44}, {true, 768, 44}};
    for (const auto& c : cases) {
        ns::DeviceProfile::setCurrent(c.pad ? ns::DeviceProfile::pad() : ns::DeviceProfile::phone());
        EXPECT_EQ(AdWispBrowserController::barHeight(c.height), c.bar) << c.height << (c.pad ? " pad" : " phone");
    }
    // The profile is reset because this plain test has no fixture TearDown to do it.
    ns::DeviceProfile::resetCurrent();
}

// Each title carries a character that could end or break out of a JavaScript string: an
// apostrophe, a backslash, a newline, a double quote, a quote-and-parenthesis sequence, the UTF-8
// line separator U+2028, and the empty string.
TEST(LandingPageRules, TheCanvasGetsItsTargetAndTitleIntact) {
    struct Case {
        const char* title;
    } cases[] = {{"It's here"},
                 {"back\\slash"},
                 {"two\nlines"},
                 {"quote \" and ' both"},
                 {"'); alert(1); ('"},
                 {"line\xe2\x80\xa8separator"},
                 {""}};
    for (const auto& c : cases) {
        // The target URL itself holds an apostrophe, a backslash and a fragment, so it is escaped
        // too.
        const std::string url = "http://shop.test/it's?a=\\b#sdk";
        const std::string script = AdWispCanvasController::callbackScript(url, std::string(c.title));
        ASSERT_EQ(script.rfind("cb(", 0), 0u);
        ASSERT_EQ(script.back(), ')');
        // The arguments are JSON string literals: read back, they are the text itself.
        auto args = KJSONDeserializer().deserialize("[" + script.substr(3, script.size() - 4) + "]");
        ASSERT_TRUE(args && args->isArray()) << script;
        ASSERT_EQ(args->asArray().size(), 2u) << script;
        EXPECT_EQ(args->asArray()[0].asString(), url);
        EXPECT_EQ(args->asArray()[1].asString(), c.title) << script;
        // A raw newline inside the script would end the JavaScript string literal, so the newline
        // in the title has to appear escaped.
        EXPECT_EQ(script.find('\n'), std::string::npos) << "no raw line break ends the string";
    }
    // With no title, the second argument is an empty string rather than being left out.
    EXPECT_EQ(AdWispCanvasController::callbackScript("http://a.test/", std::nullopt), "cb(\"http://a.test/\", \"\")");
}

TEST_F(LandingPagesTest, AFullScreenPageWithACloseButtonClosesFromIt) {
    auto analytics = ns::makeRef<AdWispAnalyticsData>(std::string("site9"), "a13e96b2f04d7a5", std::string("lp.test"));
    // "a": "screen" asks for a full-screen page, "sc": 1 adds the close button and the
    // "#sdk_close" fragment, "co" gives the button's origin, and "stats" names the site whose
    // visit is reported.
    auto o = opener({{"a", "screen"},
                     {"u", "http://page.test/full"},
                     {"sc", 1},
                     {"co", ns::plist::Array{10, 12}},
                     {"stats", ns::plist::Dictionary{{"url", "lp.test"}, {"id", "site9"}}}});
    ASSERT_NE(o, nullptr);
    o->open();
    advance(1);
    auto* page = onScreen<AdWispWebViewController>();
    ASSERT_NE(page, nullptr);
    // The page loads once, with "#sdk_close" appended to the ad's URL.
    EXPECT_EQ(engine(page).loads(), std::vector<std::string>{"http://page.test/full#sdk_close"});
    ASSERT_NE(page->closeButton(), nullptr);
    // Origin 10, 12 comes from "co" and the 30 x 30 size comes from the close picture cached in
    // SetUp.
    EXPECT_TRUE(CGRectEqualToRect(page->closeButton()->frame(), CGRectMake(10, 12, 30, 30)));
    EXPECT_EQ(page->webView()->frame().size.width, 480) << "the page fills the landscape screen";
    EXPECT_EQ(page->webView()->frame().size.height, 320);
    // The spinner is removed once the load finishes, so after one second of fake time it must be
    // null.
    EXPECT_EQ(page->loadingSpinner(), nullptr) << "gone once loaded";
    // Each life event is sent to the page's script exactly once, with a null argument.
    EXPECT_EQ(evaluated(page, "adwisp.onEvent('landingPageWillAppear', null)"), 1);
    EXPECT_EQ(evaluated(page, "adwisp.onEvent('landingPageDidAppear', null)"), 1);

    // Tapping the close button closes the page; 1.5 s lets the close animation end.
    page->closeButton()->sendActionsForControlEvents(uikit::UIControlEventTouchUpInside);
    advance(1.5);
    EXPECT_EQ(AdWispModalViewController::onScreenModalViewController(), nullptr);
    EXPECT_EQ(evaluated(page, "adwisp.onEvent('landingPageWillDisappear', null)"), 1);
    EXPECT_EQ(evaluated(page, "adwisp.onEvent('landingPageDidDisappear', null)"), 1);
    // The visit report goes out on the local server asynchronously, so the main loop runs until a
    // POST whose body mentions "done" arrives.
    ASSERT_TRUE(runMainUntil([&] {
        for (const auto& r : server_->requests())
            if (r.method == "POST" && r.body.find("done") != std::string::npos) return true;
        return false;
    }));
    std::string visits;
    for (const auto& r : server_->requests())
        if (r.method == "POST") visits += r.body + "\n";
    EXPECT_NE(visits.find("startvisit=1"), std::string::npos) << visits;
    // "lp.test%2Fdone" is the percent-encoded "lp.test/done", built from the "url" entry in
    // "stats".
    EXPECT_NE(visits.find("lp.test%2Fdone"), std::string::npos) << visits;
}

TEST_F(LandingPagesTest, APageMadeAheadShowsWithoutLoadingAgain) {
    // "pf": 1 makes the page together with the opener, so it starts loading before open() is
    // called.
    auto o = opener({{"a", "screen"}, {"u", "http://page.test/ahead"}, {"pf", 1}});
    ASSERT_NE(o, nullptr);
    ASSERT_NE(o->webViewController(), nullptr) << "made with the opener";
    advance(0.2);
    EXPECT_TRUE(o->webViewController()->loaded());
    // The page loads while hidden: nothing is on screen until open().
    EXPECT_EQ(AdWispModalViewController::onScreenModalViewController(), nullptr) << "loaded while hidden";
    o->open();
    advance(1);
    auto* page = onScreen<AdWispWebViewController>();
    ASSERT_EQ(page, o->webViewController());
    // Opening shows the page made ahead; its engine's only load is the first one, and the URL has
    // no "#sdk_close" because "sc" was not given.
    EXPECT_EQ(engine(page).loads(), std::vector<std::string>{"http://page.test/ahead"}) << "no reload";
    EXPECT_EQ(page->webView()->alpha(), 1);
    // A second open() while the page is up must neither add a controller nor replace the page on
    // screen.
    o->open();
    advance(1);
    EXPECT_EQ(o->controllers().size(), 1u) << "one page, once among the controllers";
    EXPECT_EQ(onScreen<AdWispWebViewController>(), page);
}

TEST_F(LandingPagesTest, TheBrowserHasItsBarsAndButtons) {
    // The browser's title comes from the page's "document.title", answered here by the fake
    // engine.
    results_["document.title"] = "Tower News";
    // "a": "url" opens the page in the browser with its two bars.
    auto o = opener({{"a", "url"}, {"u", "http://page.test/one"}});
    ASSERT_NE(o, nullptr);
    o->open();
    advance(1);
    auto* page = onScreen<AdWispBrowserController>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->topToolbar()->frame().size.height, 30) << "a landscape phone";
    EXPECT_EQ(page->bottomToolbar()->frame().size.height, 30);
    // The bottom bar sits at 320 - 30 = 290, and the web view fills the 320 - 30 - 30 = 260 points
    // between the two bars.
    EXPECT_EQ(page->bottomToolbar()->frame().origin.y, 290);
    EXPECT_TRUE(CGRectEqualToRect(page->webView()->frame(), CGRectMake(0, 30, 480, 260)));
    EXPECT_EQ(page->topNavItem()->title(), "Tower News");
    ASSERT_NE(page->topNavItem()->leftBarButtonItem(), nullptr);
    EXPECT_EQ(page->topNavItem()->leftBarButtonItem()->title(), "Done");

    const auto& items = page->bottomToolbar()->items();
    // The seven items are back, a flexible space, and so on up to Action at index 6; the indices
    // below depend on this order.
    ASSERT_EQ(items.size(), 7u);
    AdWispImageCache& cache = AdWispImageCache::sharedCache();
    EXPECT_FALSE(items[0]->isEnabled()) << "nothing to go back to";
    // With no history, the back item shows the disabled picture, 16 wide as cached in SetUp.
    EXPECT_EQ(items[0]->image()->size().width, cache.fetchImageNamed("back_disable")->size().width);
    EXPECT_FALSE(items[0]->button()->isEnabled());
    EXPECT_TRUE(items[1]->isFlexibleSpace());
    EXPECT_EQ(items[4]->systemItem(), uikit::UIBarButtonSystemItem::Refresh);
    ASSERT_NE(items[4]->image(), nullptr) << "the generated icon";
    // The refresh icon is generated at 20 wide rather than taken from the cache.
    EXPECT_EQ(items[4]->image()->size().width, 20);
    EXPECT_EQ(items[6]->systemItem(), uikit::UIBarButtonSystemItem::Action);

    // After the page navigates to a second URL there is history, so the toolbar items are read
    // again and back becomes enabled.
    engine(page).pageNavigates("http://page.test/two");
    advance(0.1);
    const auto& after = page->bottomToolbar()->items();
    EXPECT_TRUE(after[0]->isEnabled()) << "a page to go back to";
    after[0]->button()->sendActionsForControlEvents(uikit::UIControlEventTouchUpInside);
    advance(0.1);
    // Tapping back returns the web view to the first URL.
    EXPECT_EQ(page->webView()->url(), "http://page.test/one");

    // The action sheet: the page to the desktop's browser, or mailed.
    page->bottomToolbar()->items()[6]->press();
    ASSERT_NE(page->actionSheet(), nullptr);
    EXPECT_TRUE(page->actionSheet()->isVisible());
    EXPECT_EQ(page->actionSheet()->buttonTitleAtIndex(0), "Launch Safari");
    EXPECT_EQ(page->actionSheet()->buttonTitleAtIndex(1), "Email link");
    EXPECT_EQ(page->actionSheet()->buttonTitleAtIndex(2), "Cancel");
    // "Launch Safari" passes the current URL to the system opener, which is asynchronous; the main
    // loop runs until the opener records it.
    page->actionSheet()->pressButtonAtIndex(0);
    ASSERT_TRUE(runMainUntil([&] { return !opened_.empty(); }));
    EXPECT_EQ(opened_, std::vector<std::string>{"http://page.test/one"});
    {
        // "Email link" without a mail program on the desktop: the system's
        // mail application, which takes only web links: logged and dropped.
        testsupport::ScratchDir noTools("no-tools");
        // PATH points at an empty folder, so no mail program can be found and the mailto link goes
        // to the system's handler, which takes web links only.
        testsupport::ScopedEnv path("PATH", noTools.path().string());
        ns::LogCapture log;
        page->bottomToolbar()->items()[6]->press();
        page->actionSheet()->pressButtonAtIndex(1);
        advance(0.1);
        EXPECT_EQ(opened_.size(), 1u) << "mail is not for the browser";
        // Subject and body are percent-encoded in the logged mailto URL: "Tower%20News" and the
        // page's URL with its ":" and "/" encoded.
        EXPECT_TRUE(log.contains("mailto:?subject=Tower%20News&body=http%3A%2F%2Fpage.test%2Fone"))
            << "logged and dropped";
        // No composer is presented when there is no mail program.
        EXPECT_EQ(page->modalViewController(), nullptr);
    }
    {
        // With one, the composer over the page hands the link to it.
        testsupport::MailProgram mail;
        // A MailProgram in scope makes a mail tool available, so the same button now presents a
        // composer over the browser.
        page->bottomToolbar()->items()[6]->press();
        page->actionSheet()->pressButtonAtIndex(1);
        advance(0.5);
        ns::Ref<MFMailComposeViewController> composer(
            dynamic_cast<MFMailComposeViewController*>(page->modalViewController()));
        ASSERT_NE(composer, nullptr);
        EXPECT_FALSE(composer->isBodyHTML());
        // The composer finishes once the mail tool has been run, so the main loop runs until then.
        ASSERT_TRUE(runMainUntil([&] { return composer->isFinished(); }));
        advance(1);
        EXPECT_EQ(page->modalViewController(), nullptr) << "the page dismissed the composer";
        EXPECT_EQ(onScreen<AdWispBrowserController>(), page) << "the page stays";
        const auto runs = mail.runs();
        ASSERT_EQ(runs.size(), 1u);
        // The tool gets two arguments; the second is the mailto URL whose fields are checked.
        ASSERT_EQ(runs[0].size(), 2u);
        auto fields = testsupport::mailtoFields(runs[0][1]);
        EXPECT_EQ(fields["subject"], "Tower News");
        EXPECT_EQ(fields["body"], "http://page.test/one");
        // The mail did not pass through the system opener, which still holds only the URL from
        // "Launch Safari".
        EXPECT_EQ(opened_.size(), 1u);
    }

    // Done on the left of the top bar closes the browser.
    page->topNavItem()->leftBarButtonItem()->press();
    advance(1.5);
    EXPECT_EQ(AdWispModalViewController::onScreenModalViewController(), nullptr) << "Done closes";
}

TEST_F(LandingPagesTest, TheCanvasHandsItsPageTheTargetAndClosesWhenThePageIsNotTheCanvas) {
    // The canvas is a page on the local server, so the ad's own URL is handed to it rather than
    // loaded.
    const std::string canvas = staticURL(AdWispCanvasController::kCanvasPath);
    // The canvas counts as the canvas only if "typeof(adwisp)" answers "object"; the later cases
    // answer otherwise.
    results_["typeof(adwisp)"] = "object";
    // The title holds an apostrophe, a backslash, double quotes and a newline, so it has to reach
    // the page through callbackScript's escaping intact.
    auto o = opener({{"a", "canvas"}, {"u", "http://shop.test/deal"}, {"title", "Bob's \\ \"deal\"\nnow"}});
    ASSERT_NE(o, nullptr);
    o->open();
    advance(1);
    auto* page = onScreen<AdWispCanvasController>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(engine(page).loads(), std::vector<std::string>{canvas});
    // The canvas request's timeout is 600.
    EXPECT_EQ(page->webView()->request().timeout, 600);
    // The 320 x 295 page is centred on the 480 x 320 screen: (480 - 320) / 2 = 80 across, and (320
    // - 295) / 2 = 12.5, which the test expects as 13.
    EXPECT_TRUE(CGRectEqualToRect(page->webView()->frame(), CGRectMake(80, 13, 320, 295))) << "in the middle";
    EXPECT_NE(page->windowScreenshot(), nullptr) << "over a picture of the game";
    std::string cb;
    // The last script starting with "cb(" is kept, then compared with callbackScript for the
    // target with "#sdk" appended.
    for (const auto& s : engine(page).evaluated())
        if (s.rfind("cb(", 0) == 0) cb = s;
    EXPECT_EQ(cb, AdWispCanvasController::callbackScript("http://shop.test/deal#sdk", "Bob's \\ \"deal\"\nnow"));
    // "closecanvas" from the page closes it.
    engine(page).pageNavigates("adwisp://closecanvas");
    advance(1.5);
    EXPECT_EQ(AdWispModalViewController::onScreenModalViewController(), nullptr);

    // A page that is not the canvas (no adwisp object) closes at once.
    results_["typeof(adwisp)"] = "undefined";
    auto other = opener({{"a", "canvas"}, {"u", "http://shop.test/x"}});
    other->open();
    advance(1.5);
    EXPECT_EQ(AdWispModalViewController::onScreenModalViewController(), nullptr);
    // The closed canvas is still listed among the opener's controllers; at() throws
    // std::out_of_range if the list is empty.
    auto* closed = dynamic_cast<AdWispCanvasController*>(other->controllers().at(0).get());
    ASSERT_NE(closed, nullptr);
    // No callback was evaluated on a page without the adwisp object.
    for (const auto& s : engine(closed).evaluated()) EXPECT_NE(s.rfind("cb(", 0), 0u) << "nothing handed over";

    // One that fails to load closes too.
    web::FakeWebEngine::Page fail;
    fail.outcome = web::FakeWebEngine::Fail;
    fail.error = web::urlError(-1004, "");
    // Replacing the canvas URL's script makes the next canvas's load fail, and a canvas whose load
    // fails closes as well.
    scripted_[canvas] = fail;
    auto failing = opener({{"a", "canvas"}, {"u", "http://shop.test/y"}});
    failing->open();
    advance(1.5);
    EXPECT_EQ(AdWispModalViewController::onScreenModalViewController(), nullptr);
}

TEST_F(LandingPagesTest, ALandingPageThatFailsStillShowsWithItsAlert) {
    web::FakeWebEngine::Page fail;
    fail.outcome = web::FakeWebEngine::Fail;
    // For this error the page still shows, and the alert's message is the one checked below.
    fail.error = web::urlError(-1009, "");
    scripted_["http://page.test/off"] = fail;
    auto o = opener({{"a", "screen"}, {"u", "http://page.test/off"}});
    o->open();
    advance(1);
    auto* page = onScreen<AdWispWebViewController>();
    ASSERT_NE(page, nullptr);
    // A failed load must also remove the spinner.
    EXPECT_EQ(page->loadingSpinner(), nullptr) << "no spinner turning for ever";
    ASSERT_NE(page->webView()->failAlert(), nullptr);
    EXPECT_EQ(page->webView()->failAlert()->message(), "Couldn't connect to that page.");
    // The test answers the alert with its first button before the fixture closes the page.
    page->webView()->failAlert()->pressButtonAtIndex(0);
}

TEST_F(LandingPagesTest, APageOpenedFromAPageComesAndGoesAndTouchesComeBack) {
    auto o = opener({{"a", "url"}, {"u", "http://page.test/one"}});
    o->open();
    advance(1);
    auto* first = onScreen<AdWispBrowserController>();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(uikit::UIApplication::sharedApplication()->isIgnoringInteractionEvents());
    ns::LogCapture log;
    engine(first).pageNavigates("adwisp://launch?url=http%3A%2F%2Fpage.test%2Ftwo");
    advance(1);
    // The log must have no "Must implement" message, which shows the publisher's delegate reached
    // the second page.
    EXPECT_FALSE(log.contains("Must implement")) << "the publisher's delegate reaches the page opened from a page";
    auto* second = onScreen<AdWispBrowserController>();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    // Once the second page is up, no transition is running and touches are accepted again.
    EXPECT_FALSE(uikit::UIViewController::isTransitionRunning());
    EXPECT_FALSE(uikit::UIApplication::sharedApplication()->isIgnoringInteractionEvents()) << "touches back";
    // Done on the second page closes only that page, leaving the first one on screen.
    second->topNavItem()->leftBarButtonItem()->press();
    advance(1.5);
    EXPECT_EQ(onScreen<AdWispBrowserController>(), first);
    EXPECT_FALSE(uikit::UIApplication::sharedApplication()->isIgnoringInteractionEvents());
}

// A mail link in a landing page: the composer, presented by the page, hands
// the recipient, both copies and the subject to the desktop's mail program.
TEST_F(LandingPagesTest, AMailLinkInAPageGoesToTheMailProgram) {
    // The mail program is in place before the page is opened, so the mailto link presents a
    // composer.
    testsupport::MailProgram mail;
    auto o = opener({{"a", "url"}, {"u", "http://page.test/one"}});
    ASSERT_NE(o, nullptr);
    o->open();
    advance(1);
    auto* page = onScreen<AdWispBrowserController>();
    ASSERT_NE(page, nullptr);
    // The link has one recipient, two copies, a percent-encoded subject and a body with a line
    // feed (%0A) and double quotes (%22).
    engine(page).pageNavigates("mailto:tower@air.test?cc=a@x.test,b@x.test&subject=Hello%20there&body=-rf%0A%22x%22");
    advance(0.5);
    ns::Ref<MFMailComposeViewController> composer(
        dynamic_cast<MFMailComposeViewController*>(page->modalViewController()));
    ASSERT_NE(composer, nullptr);
    EXPECT_EQ(composer->toRecipients(), std::vector<std::string>{"tower@air.test"});
    EXPECT_EQ(composer->ccRecipients(), (std::vector<std::string>{"a@x.test", "b@x.test"}));
    ASSERT_TRUE(runMainUntil([&] { return composer->isFinished(); }));
    advance(1);
    EXPECT_EQ(page->modalViewController(), nullptr);
    const auto runs = mail.runs();
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].size(), 2u);
    // The mail tool is called with "--utf8" first and the mailto URL second.
    EXPECT_EQ(runs[0][0], "--utf8");
    auto fields = testsupport::mailtoFields(runs[0][1]);
    EXPECT_EQ(fields["to"], "tower@air.test");
    EXPECT_EQ(fields["cc"], "a@x.test,b@x.test");
    EXPECT_EQ(fields["subject"], "Hello there");
    // The decoded line feed reaches the mail program as CR LF, and the quotes stay as they are.
    EXPECT_EQ(fields["body"], "-rf\r\n\"x\"");
    // No mail link goes to the browser.
    EXPECT_TRUE(opened_.empty()) << "nothing went to the browser";
}

// Two mail links in a row: the second comes while the first hand-over is up
// and is dropped; the first composer goes when its hand-over ends, and the
// page is usable again (a later link gets a composer, Done closes it).
TEST_F(LandingPagesTest, ASecondMailLinkWhileOneIsHandedOverLeavesThePageUsable) {
    // A tool that stays: the hand-over counts as taken after its wait.
    testsupport::MailProgram mail("xdg-email", 0, "echo $$ >> \"$0.pids\"; exec /bin/sleep 120");
    auto o = opener({{"a", "url"}, {"u", "http://page.test/one"}});
    ASSERT_NE(o, nullptr);
    o->open();
    advance(1);
    auto* page = onScreen<AdWispBrowserController>();
    ASSERT_NE(page, nullptr);
    // The tool that sleeps for 120 s keeps the first hand-over running, so the composer is still
    // handing over when the second link comes.
    engine(page).pageNavigates("mailto:first@air.test?subject=One");
    advance(0.5);
    ns::Ref<MFMailComposeViewController> first(dynamic_cast<MFMailComposeViewController*>(page->modalViewController()));
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->isHandingOver());
    {
        ns::LogCapture log;
        // A second mailto link while a mail is being handed over is logged with its recipient and
        // dropped; the first composer stays presented.
        engine(page).pageNavigates("mailto:second@air.test?subject=Two");
        advance(0.5);
        EXPECT_EQ(page->modalViewController(), first.get()) << "one composer at a time";
        EXPECT_TRUE(log.contains("A mail is being handed over; the mail to second@air.test is dropped"));
    }
    // After kTakenAfter of fake time the running tool counts as having taken the mail, so the
    // first composer finishes.
    advance(MFMailComposeViewController::kTakenAfter);
    ASSERT_TRUE(first->isFinished());
    advance(1);
    EXPECT_EQ(page->modalViewController(), nullptr) << "the first composer is still up";
    // The finished composer has left its window, and the browser is back on screen and takes
    // touches again.
    EXPECT_EQ(first->view()->window(), nullptr);
    EXPECT_EQ(onScreen<AdWispBrowserController>(), page);
    EXPECT_FALSE(uikit::UIApplication::sharedApplication()->isIgnoringInteractionEvents());

    // A later link gets a composer of its own, with the new recipient.
    engine(page).pageNavigates("mailto:third@air.test?subject=Three");
    advance(0.5);
    ns::Ref<MFMailComposeViewController> third(dynamic_cast<MFMailComposeViewController*>(page->modalViewController()));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->toRecipients(), std::vector<std::string>{"third@air.test"});
    advance(MFMailComposeViewController::kTakenAfter + 1);
    EXPECT_TRUE(third->isFinished());
    EXPECT_EQ(page->modalViewController(), nullptr);

    // Hand-overs run in the background, so the main loop runs until two tool runs are recorded;
    // the dropped second link never reaches the tool.
    ASSERT_TRUE(runMainUntil([&] { return mail.runs().size() == 2; })) << mail.runs().size() << " hand-overs";
    std::vector<std::string> to;
    for (const auto& run : mail.runs()) to.push_back(testsupport::mailtoFields(run.at(1))["to"]);
    // Sorting the recipients makes the check independent of the order in which the tools ran.
    std::sort(to.begin(), to.end());
    EXPECT_EQ(to, (std::vector<std::string>{"first@air.test", "third@air.test"})) << "the second was never handed over";

    page->topNavItem()->leftBarButtonItem()->press();
    advance(1.5);
    EXPECT_EQ(AdWispModalViewController::onScreenModalViewController(), nullptr) << "Done closes";

    // The tools that stayed are ended and reaped.
    std::vector<pid_t> pids;
    // Each tool run appends its process id ($$) to the file named after the tool plus ".pids"
    // before sleeping, so the loop rereads that file until both ids are in it.
    ASSERT_TRUE(runMainUntil([&] {
        pids.clear();
        std::ifstream in(mail.tool() + ".pids");
        for (pid_t pid; in >> pid;) pids.push_back(pid);
        return pids.size() == 2;
    }));
    // SIGTERM ends both sleeping tools.
    for (pid_t pid : pids) ::kill(pid, SIGTERM);
    // kill with signal 0 fails only once a process no longer exists, and a finished child still
    // exists until it is reaped, so this waits for both to be reaped.
    EXPECT_TRUE(runMainUntil(
        [&] { return std::all_of(pids.begin(), pids.end(), [](pid_t pid) { return ::kill(pid, 0) != 0; }); }));
}
