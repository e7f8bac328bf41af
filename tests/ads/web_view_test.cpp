// The ad web view on the scripted page engine: link routing, the "adwisp:"
// commands and their openers, events to the page, visit records on the
// local server, and the load-failure alert.
#include "AdsFakes.h"
#include "AdsTestSupport.h"
#include "ads/AdWispAnalyticsData.h"
#include "ads/AdWispWebView.h"
#include "kova/KJSONDeserializer.h"
#include "kova/KOVAURLOpener.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/UIApplication.h"
#include "platform/webkit/FakeWebEngine.h"

using Route = AdWispWebView::LinkRoute;

namespace {

// Notes whether the page was asked to evaluate anything while the engine
// waited for the navigation decision.
class DecisionWatchingView : public AdWispWebView {
public:
    // Counts the scripts the fake engine recorded while the base class decided a navigation; the
    // open test expects it to stay zero.
    int scriptsDuringDecisions = 0;

protected:
    // Wraps the base decision without changing it: the evaluated-script count is read before and
    // after the call, and the base answer is returned unchanged, so routing behaves exactly as in
    // AdWispWebView.
    bool webViewShouldStartLoadWithRequest(uikit::UIWebView* webView, const web::Request& request,
                                           web::NavigationType type) override {
        // A reference dynamic_cast throws std::bad_cast if the engine is not a FakeWebEngine; the
        // fixture's engine factory produces only fake engines.
        auto& fake = dynamic_cast<web::FakeWebEngine&>(engine());
        const std::size_t before = fake.evaluated().size();
        const bool answer = AdWispWebView::webViewShouldStartLoadWithRequest(webView, request, type);
        // The growth of evaluated() across the call is the number of scripts run inside the
        // decision, e.g. 3 before and 3 after adds 0.
        scriptsDuringDecisions += int(fake.evaluated().size() - before);
        return answer;
    }
};

// Runs each ad web view on a fake engine with the system opener replaced, so tests can script page
// results, drive navigations and see what loaded, what was evaluated and what left through the
// system.
class AdWebViewTest : public AdsTest {
protected:
    // The engine factory is installed before the view is made, and engine() and the decision
    // override both cast the view's engine to FakeWebEngine.
    void SetUp() override {
        AdsTest::SetUp();
        uikit::UIWebView::setEngineFactory([] { return std::make_unique<web::FakeWebEngine>(); });
        // Records every URL handed to the system opener and reports success, so opened_ lists
        // exactly what left the app.
        KOVAURLOpener::setOpener([this](const std::string& url) {
            opened_.push_back(url);
            return true;
        });
        wrapper_ = ns::makeRef<AdWispDelegateWrapper>(&publisher_, nullptr);
        // The 480 by 320 frame is what the loaded event reports as width and height, with portrait
        // "false".
        view_ = ns::adopt(ns::make<DecisionWatchingView>(CGRectMake(0, 0, 480, 320)));
        view_->setPubDelegate(wrapper_.get());
    }
    // Landing pages are closed while the main loop runs; the view is released before the pool is
    // reset, and a short run lets deferred work finish before the application, opener and engine
    // factory are reset.
    void TearDown() override {
        closeLandingPages([](double s) { runMainFor(s); });
        view_ = nullptr;
        pool_.reset();
        runMainFor(0.05);
        uikit::UIApplication::resetSharedApplication();
        KOVAURLOpener::setOpener({});
        uikit::UIWebView::setEngineFactory({});
        AdsTest::TearDown();
    }
    web::FakeWebEngine& engine() const { return dynamic_cast<web::FakeWebEngine&>(view_->engine()); }
    void navigate(const std::string& url) { navigatePage(engine(), url); }
    // Loads `url`; returns once the load has ended and its end reached the view.
    void load(const std::string& url) {
        // The count of loads before the request lets the wait below require a new load rather than
        // any earlier one.
        const std::size_t loads = engine().loads().size();
        view_->loadRequest({.url = url});
        // Waits until the engine has recorded the new load and stopped loading; runUntilIdle then
        // drains queued work so the end of the load reaches the view before the test checks it.
        EXPECT_TRUE(runMainUntil([&] { return engine().loads().size() > loads && !engine().isLoading(); })) << url;
        ns::RunLoop::main().runUntilIdle();
    }
    // rfind(prefix, 0) == 0 is a starts-with test, and the bool adds 1 or 0 to the count.
    int evaluatedCount(const std::string& prefix) const {
        int n = 0;
        for (const auto& s : engine().evaluated()) n += s.rfind(prefix, 0) == 0;
        return n;
    }
    // Counts server requests whose path matches exactly, with no query or prefix matching.
    int hits(const std::string& path) const {
        int n = 0;
        for (const auto& r : server_->requests()) n += r.path == path;
        return n;
    }

    // Created with the fixture and reset in TearDown only after view_ is released.
    std::unique_ptr<ns::AutoreleasePool> pool_ = std::make_unique<ns::AutoreleasePool>();
    TestPublisher publisher_;
    RecordingPages pages_;
    ns::Ref<AdWispDelegateWrapper> wrapper_;
    ns::Ref<DecisionWatchingView> view_;
    std::vector<std::string> opened_;
};

// Builds a scripted page that the fake engine fails with a URL error of the given code, as in
// failing(-1009) for an offline host.
web::FakeWebEngine::Page failing(int code) {
    web::FakeWebEngine::Page page;
    page.outcome = web::FakeWebEngine::Fail;
    page.error = web::urlError(code, "");
    return page;
}

}  // namespace

// Each case names a link, whether a mail composer is available and whether the new player is used.
// For example, film.m4v loads in place with the new player but routes to Movie without it, and a
// mailto link goes to Composer only when it has a cc and a composer is available.
TEST(AdWebViewRouting, LinksGoWhereTheyBelong) {
    struct Case {
        const char* url;
        bool composer, newPlayer;
        Route route;
    } cases[] = {
        {"file:///etc/passwd", false, true, Route::Refuse},
        {"FILE:///tmp/x", false, true, Route::Refuse},
        {"about:blank", false, true, Route::Load},
        {"mailto:a@b.test?cc=c@d.test", true, true, Route::Composer},
        {"mailto:a@b.test", false, true, Route::System},
        {"http://page.test/landing.html", false, true, Route::Load},
        {"https://page.test/", false, false, Route::Load},
        {"http://tube.video.test/watch?v=1", false, true, Route::System},
        {"http://www.tu.video.test/v/abc", false, true, Route::System},
        {"http://tube.video.test/about", false, true, Route::Load},
        {"http://itunes.store.test/app/1", false, true, Route::System},
        {"http://click.affiliate.test/x", false, true, Route::System},
        {"itms://anything/app", false, true, Route::System},
        {"http://page.test/film.m4v", false, true, Route::Load},
        {"http://page.test/film.m4v", false, false, Route::Movie},
        {"http://page.test/FILM.3GP2?x=1", false, false, Route::Movie},
        {"http://page.test/dir.mp4/page", false, false, Route::Load},
        {"http://page.test/page.html", false, false, Route::Load},
        {"tel:5551234", false, true, Route::System},
        {"sms:5551234", false, true, Route::System},
        {"javascript:alert(1)", false, true, Route::System},
        {"no scheme at all", false, true, Route::System},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AdWispWebView::routeForLink(c.url, c.composer, c.newPlayer), c.route)
            << c.url << " composer " << c.composer << " new player " << c.newPlayer;
}

// A null message means the view shows no alert; -1003, -999, -1 and the positive 102 all stay
// silent.
TEST(AdWebViewRouting, FailureCodesMapToTheirMessages) {
    struct Case {
        int code;
        const char* message;  // nullptr: nothing shown
    } cases[] = {
        {-1009, "Couldn't connect to that page."},
        {-1001, "Couldn't connect to that page."},
        {-2000, "Couldn't connect to that page."},
        {-1003, nullptr},
        {-3002, "That file can't be displayed."},
        {-1100, "That file can't be displayed."},
        {-1202, "That page is not secure."},
        {-1103, "That page is too large to load."},
        {-1002, "That page is not supported."},
        {-1000, "That page is not supported."},
        {-999, nullptr},
        {-1, nullptr},
        {102, nullptr},
    };
    for (const auto& c : cases) {
        // The code alone decides the message; the URL in the error does not matter here.
        auto got = AdWispWebView::messageForError(web::urlError(c.code, "http://a.test/"));
        if (c.message)
            EXPECT_EQ(got, std::optional<std::string>(c.message)) << c.code;
        else
            EXPECT_FALSE(got) << c.code;
    }
}

// Commas split cc into separate addresses and %20 is decoded in the subject; order of the query
// fields does not matter.
TEST(AdWebViewRouting, MailLinksAreTakenApart) {
    auto mail = AdWispWebView::parseMailLink(
        "mailto:tower@air.test?cc=a@x.test,b@x.test&subject=Hello%20there&bcc=c@x.test&body=Line");
    EXPECT_EQ(mail.to, std::vector<std::string>{"tower@air.test"});
    EXPECT_EQ(mail.cc, (std::vector<std::string>{"a@x.test", "b@x.test"}));
    EXPECT_EQ(mail.bcc, std::vector<std::string>{"c@x.test"});
    EXPECT_EQ(mail.subject, "Hello there");
    EXPECT_EQ(mail.body, "Line");
    // An empty cc yields no address, and the trailing "junk" field without a value leaves the
    // subject intact.
    auto bare = AdWispWebView::parseMailLink("mailto:?subject=S&cc=&junk");
    EXPECT_TRUE(bare.to.empty());
    EXPECT_TRUE(bare.cc.empty());
    EXPECT_EQ(bare.subject, "S");
}

// A load and a reload of the same page each tell the page it loaded, but the visit record is sent
// once per page URL; a second page sends a second record.
TEST_F(AdWebViewTest, EachLoadTellsThePageAndEachPageIsVisitedOnce) {
    auto analytics = ns::makeRef<AdWispAnalyticsData>(std::string("site7"), "a13e96b2f04d7a5",
                                                      std::string(AdWispConfig::current().adServer));
    view_->setAnalytics(analytics.get());
    web::FakeWebEngine::Page one;
    one.title = "One";
    engine().script("http://page.test/one", one);
    engine().scriptResult("document.title", "One");
    load("http://page.test/one");
    view_->reload();
    // Waits for at least two loaded events, then asserts exactly two, so a third would fail the
    // test.
    ASSERT_TRUE(runMainUntil([&] { return evaluatedCount("adwisp.onEvent('loaded', {") >= 2; }));
    ASSERT_EQ(evaluatedCount("adwisp.onEvent('loaded', {"), 2) << "every finished load";
    std::string loaded;
    for (const auto& s : engine().evaluated())
        if (s.rfind("adwisp.onEvent('loaded', ", 0) == 0) loaded = s.substr(25, s.size() - 26);
    auto data = KJSONDeserializer().deserialize(loaded);
    ASSERT_TRUE(data && data->isDictionary()) << loaded;
    const auto& d = data->asDictionary();
    ASSERT_TRUE(d.at("portrait").isString()) << "a string, not a boolean";
    EXPECT_EQ(d.at("portrait").asString(), "false");
    EXPECT_EQ(d.at("sdkVersion").asString(), "20101108");
    EXPECT_EQ(d.at("width").toDouble(), 480);
    EXPECT_EQ(d.at("height").toDouble(), 320);

    navigate("http://page.test/two");
    // Waits for two requests, then runs a little longer so a late third record would still be
    // counted.
    ASSERT_TRUE(server_->waitForRequests(2));
    runMainFor(0.1);  // and no third visit comes
    std::vector<std::string> bodies;
    for (const auto& r : server_->requests())
        if (r.method == "POST" && r.path == "/ad_source.php") bodies.push_back(r.body);
    ASSERT_EQ(bodies.size(), 2u) << "one visit per page, not per load";
    // Each record goes on a thread of its own: they may reach the server in
    // either order.
    if (bodies[0].find("page.test%2Ftwo") != std::string::npos) std::swap(bodies[0], bodies[1]);
    EXPECT_NE(bodies[0].find("p=http%3A%2F%2Fpage.test%2Fone"), std::string::npos) << bodies[0];
    // Only the first page's record carries startvisit=1; the second must not contain it at all.
    EXPECT_NE(bodies[0].find("startvisit=1"), std::string::npos) << bodies[0];
    EXPECT_NE(bodies[0].find("title=One"), std::string::npos) << bodies[0];
    EXPECT_NE(bodies[1].find("p=http%3A%2F%2Fpage.test%2Ftwo"), std::string::npos) << bodies[1];
    EXPECT_EQ(bodies[1].find("startvisit"), std::string::npos) << bodies[1];
    EXPECT_EQ(view_->lastAnalyticsPageURL(), "http://page.test/two");
}

TEST_F(AdWebViewTest, OpenEvaluatesAfterTheDecisionAndARepeatReusesItsOpener) {
    const std::string pixel = staticURL("/pixel/open");
    // The fake engine answers the script "adOpener()" with this JSON: a browser opener for the
    // deal page whose "au" pixel the server counts.
    engine().scriptResult("adOpener()", R"({"a":"url","u":"http://page.test/deal","au":")" + pixel + R"("})");
    load("http://page.test/landing");
    const std::string command = "adwisp://open?vars=adOpener()";
    navigate(command);
    navigate(command);
    EXPECT_EQ(view_->scriptsDuringDecisions, 0) << "no script waits inside the navigation decision";
    EXPECT_EQ(evaluatedCount("adOpener()"), 2);
    // The second open is keyed by the same command URL, so it reuses the first opener instead of
    // adding one.
    EXPECT_EQ(view_->openerCount(), 1u) << "kept by the command URL";
    auto shown = pagesOf(view_->existingOpener(command));
    ASSERT_EQ(shown.size(), 2u) << "both opens show the browser";
    EXPECT_EQ(shown[0].kind, RecordingPages::Kind::Browser);
    EXPECT_EQ(shown[1].url, "http://page.test/deal");
    EXPECT_TRUE(runMainUntil([&] { return hits("/pixel/open") > 0; }));
    runMainFor(0.1);  // and no second one comes
    EXPECT_EQ(hits("/pixel/open"), 1) << "accounting fired once per opener";

    // No result is scripted for nothing(), so the command yields nothing and no opener is made.
    navigate("adwisp://open?vars=nothing()");
    EXPECT_EQ(view_->openerCount(), 1u) << "a script that yields nothing does nothing";
    EXPECT_EQ(engine().loads(), std::vector<std::string>{"http://page.test/landing"}) << "commands never load";
}

// Each case gets its own expression, opener0() onwards, so every command URL differs and no case
// reuses an earlier opener.
TEST_F(AdWebViewTest, OpenersFromPagesPassTheChecksOfAReply) {
    struct Case {
        const char* name;
        const char* json;
        bool opens;
    } cases[] = {
        {"browser on the web", R"({"a":"url","u":"https://page.test/b"})", true},
        {"browser on a file", R"({"a":"url","u":"file:///etc/passwd"})", false},
        {"canvas on script", R"j({"a":"canvas","u":"javascript:alert(1)"})j", false},
        {"unknown action", R"({"a":"teleport","u":"http://page.test/"})", false},
        {"no URL", R"({"a":"screen"})", false},
        {"film picture outside the cache",
         R"({"a":"movie","u":"http://page.test/m.mp4","$":{"../evil":{"u":"http://page.test/i.png","c":1}}})", false},
        {"film picture from a file",
         R"({"a":"movie","u":"http://page.test/m.mp4","$":{"splash":{"u":"file:///etc/x"}}})", false},
        {"not JSON", R"({"a":"url",)", false},
        {"not a dictionary", R"(["url"])", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string expression = "opener" + std::to_string(n++) + "()";
        engine().scriptResult(expression, c.json);
        const std::string command = "adwisp://open?vars=" + expression;
        navigate(command);
        // A reply that fails any check shows no page at all.
        EXPECT_EQ(pagesOf(view_->existingOpener(command)).size(), c.opens ? 1u : 0u) << c.name;
    }
    // None of the replies, passing or failing, reaches the system opener.
    EXPECT_TRUE(opened_.empty());
}

TEST_F(AdWebViewTest, LaunchShowsWebPagesInTheBrowserAndSendsTheRestToTheSystem) {
    ns::LogCapture log;
    const std::string launch = "adwisp://launch?url=http%3A%2F%2Fpage.test%2Fdeal";
    navigate(launch);
    navigate(launch);
    auto shown = pagesOf(view_->existingOpener(launch));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].kind, RecordingPages::Kind::Browser);
    EXPECT_EQ(shown[0].url, "http://page.test/deal");
    navigate("adwisp://launch?url=http%3A%2F%2Fitunes.store.test%2Fapp%2F7");
    navigate("adwisp://launch?url=tel%3A5551234");
    navigate("adwisp://launch?url=file%3A%2F%2F%2Fetc%2Fpasswd");
    navigate("adwisp://launch");
    navigate("adwisp://log?string=hello");
    navigate("adwisp://closecanvas");
    navigate("adwisp://whatever?x=1");
    runMainFor(0.05);  // nothing more comes up later
    EXPECT_EQ(pagesOf(view_->existingOpener(launch)).size(), 2u);
    // The file link, the bare launch, log, closecanvas and the unknown command add no opener.
    EXPECT_EQ(view_->openerCount(), 3u) << "the launch, the store link and the phone link";
    EXPECT_EQ(opened_, std::vector<std::string>{"http://itunes.store.test/app/7"}) << "the store through the system";
    EXPECT_TRUE(log.contains("tel:5551234")) << "a phone link is logged and dropped";
    EXPECT_TRUE(engine().loads().empty());
}

TEST_F(AdWebViewTest, LinksLoadInPlaceOrLeaveThroughTheSystemOpen) {
    ns::LogCapture log;
    navigate("http://page.test/next");
    navigate("mailto:tower@air.test?cc=a@x.test,b@x.test&subject=Hi");
    navigate("http://tube.video.test/watch?v=9");
    navigate("file:///etc/passwd");
    navigate("about:blank");
    runMainFor(0.05);  // nothing more loads or leaves later
    // Only the web link and about:blank load in place; the file link is refused and the mail and
    // video links never load.
    EXPECT_EQ(engine().loads(), (std::vector<std::string>{"http://page.test/next", "about:blank"}));
    EXPECT_EQ(opened_, std::vector<std::string>{"http://tube.video.test/watch?v=9"});
    EXPECT_TRUE(log.contains("Mail to tower@air.test (2 copies, subject \"Hi\")")) << "mail is logged and dropped";
    EXPECT_EQ(view_->openerCount(), 2u) << "one opener per link that left";
}

TEST_F(AdWebViewTest, AKnownLoadFailureShowsTheAlertAndOthersShowNothing) {
    engine().script("http://gone.test/", failing(-1003));
    engine().script("http://off.test/", failing(-1009));
    engine().script("http://bad.test/", failing(-1000));
    load("http://gone.test/");
    // -1003 maps to no message, so no alert is created.
    EXPECT_EQ(view_->failAlert(), nullptr) << "-1003 is silent";
    load("http://off.test/");
    ASSERT_NE(view_->failAlert(), nullptr);
    // Holding a Ref keeps the alert alive after view_ is released below, so its visibility can
    // still be checked.
    ns::Ref<uikit::UIAlertView> alert(view_->failAlert());
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->title(), "Problem Loading Page");
    EXPECT_EQ(alert->message(), "Couldn't connect to that page.");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
    load("http://bad.test/");
    // The same alert object is reused and only its message changes.
    EXPECT_EQ(view_->failAlert(), alert.get()) << "one alert, reused";
    EXPECT_EQ(alert->message(), "That page is not supported.");
    view_ = nullptr;
    // Releasing the view must hide its alert, which the main loop may do later, hence the wait.
    EXPECT_TRUE(runMainUntil([&] { return !alert->isVisible(); })) << "the alert goes with its view";
}
