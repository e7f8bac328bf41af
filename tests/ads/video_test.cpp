// Video ads on the real player with the generated clips (served by the
// local ad server), a headless window and the run loop's fake clock, which
// the films run on too: the visits a page records, its buttons, its end,
// its overlay, the player's own controls, a broken film, and the click
// action's pictures.
#include "AdsFakes.h"
#include "LandscapeGame.h"
#include "ads/AdWispInterstitialAd.h"
#include "ads/AdWispOpener.h"
#include "ads/AdWispVideo.h"
#include "ads/AdWispView.h"
#include "kova/KJSONDeserializer.h"
#include "kova/KOVAURLOpener.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/mediaplayer/MovieControlsView.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIApplication.h"

namespace {

// One statistics POST, decoded from its form body. `page` is the "p" field with its stats host cut
// off.
struct Visit {
    std::string page;  // after the stats host
    std::map<std::string, std::string> fields;
    // A missing key is false, as is a present key with any other value.
    bool has(const std::string& key, const std::string& value) const {
        auto it = fields.find(key);
        return it != fields.end() && it->second == value;
    }
};

// Video tests run in the landscape game with a recording publisher, a delegate wrapper and the
// openers the tests make. Helpers step the fake clock and run loop until a page settles, closes or
// plays.
class VideoTest : public LandscapeGameTest {
protected:
    // The most real time a test waits for the player, the server or the
    // page: generous, as a busy machine runs the sanitized build, GStreamer
    // and the software renderer many times slower.
    static constexpr double kWait = 120;

    // Resets the shared application, screen changes and device to a phone before opening the game.
    // The default URL opener accepts every URL and opens nothing.
    void SetUp() override {
        AdsTest::SetUp();
        // A fresh application and screen changes, whatever ran before.
        uikit::UIApplication::resetSharedApplication();
        uikit::UITransitionQueue::reset();
        ns::DeviceProfile::setCurrent(ns::DeviceProfile::phone());
        KOVAURLOpener::setOpener([](const std::string&) { return true; });
        steps_ = Steps::Whole;
        // The game: the publisher's screen in a navigation controller turned to landscape.
        ASSERT_TRUE(openGame(uikit::UIColor::blackColor(), std::nullopt, publisher_.controller.get()));
        root_ = nav_->view();
        // Every opener made by movie() reports to publisher_ through this wrapper. Tests that drop
        // it check that pages keep their own.
        wrapper_ = ns::makeRef<AdWispDelegateWrapper>(&publisher_, nullptr);
        // 100 steps of 10 ms move the clock one second in small steps, letting the game's opening
        // animations finish.
        for (int i = 0; i < 100; ++i) advance(0.01);
    }
    void TearDown() override {
        // Openers go first, and the loop runs 50 ms so their pages' work ends before the pump,
        // wrapper and game are torn down. The URL opener is emptied last, before the base
        // teardown.
        openers_.clear();
        runMainFor(0.05);
        pump_.reset();
        wrapper_ = nullptr;
        root_ = nullptr;
        closeGame();
        KOVAURLOpener::setOpener({});
        ns::DeviceProfile::resetCurrent();
        AdsTest::TearDown();
    }

    // Clips come over HTTP from the local server's port, like a real film link.
    std::string clipURL(const std::string& name) const {
        return "http://127.0.0.1:" + std::to_string(server_->httpPort()) + "/video/" + name;
    }
    std::string artURL(const std::string& name) const { return staticURL("/art/" + name + ".png"); }

    // An opener of the "movie" action with visit records and `extra` keys.
    AdWispOpener* movie(const std::string& clip, const std::string& extra = "") {
        // Builds a "movie" action with the clip, a title and stats sent to "stats.test" with id 7.
        // `extra` must begin with a comma.
        const std::string json = R"({"a":"movie","u":")" + clipURL(clip) +
                                 R"(","title":"Velmora Tower","stats":{"url":"stats.test","id":"7"})" + extra + "}";
        auto d = KJSONDeserializer().deserializeAsDictionary(json);
        EXPECT_TRUE(d) << json;
        auto opener = ns::adopt(
            ns::makeWith<AdWispOpener>([&](AdWispOpener* o) { return o->initWithDictionary(*d, wrapper_.get()); }));
        EXPECT_TRUE(opener);
        // Stored so the raw pointer returned stays valid until TearDown, or until a test clears
        // openers_ to let the ad's action go.
        openers_.push_back(opener);
        return opener.get();
    }
    // Opens it and waits for the page on screen.
    AdWispVideoViewController* show(AdWispOpener* opener) {
        // Waits up to kWait real seconds for the page, then lets it settle. The page comes back
        // even when a check failed, so callers still ASSERT on it.
        opener->open();
        EXPECT_TRUE(runMainUntil([&] { return opener->videoController() != nullptr; }, kWait));
        EXPECT_TRUE(settles(opener->videoController()));
        return opener->videoController();
    }
    // On screen means the view is in a window; a closed page's view has left it.
    static bool onScreen(AdWispVideoViewController* page) { return page && page->view()->window() != nullptr; }
    // The page has opened and its presentation has ended.
    bool settles(AdWispVideoViewController* page) {
        if (!page) return false;
        // Up to 300 passes of 10 ms fake time (3 s), with one run-loop pass each that does not
        // block. Stops once the page is open and no transition runs.
        for (int i = 0; i < 300 && !(page->isOpen() && !uikit::UIViewController::isTransitionRunning()); ++i) {
            advance(0.01);
            ns::RunLoop::main().runOnce(0);
        }
        return page->isOpen() && !uikit::UIViewController::isTransitionRunning();
    }
    // Closing has started and its animation then runs to its end.
    bool closes(AdWispVideoViewController* page) {
        // Fails at once unless closing has already begun. Otherwise it gives the animation up to 3
        // s of fake time to take the view out of its window.
        if (!page->isClosing()) return false;
        for (int i = 0; i < 300 && onScreen(page); ++i) {
            advance(0.01);
            ns::RunLoop::main().runOnce(0);
        }
        return !onScreen(page);
    }
    // Needs both a playing player and a showing overlay, so it is never true for films shown with
    // "mc" 0 or 1, which have no overlay.
    bool started(AdWispVideoViewController* page) const {
        return page->moviePlayer() && page->moviePlayer()->playbackState() == media::PlaybackState::Playing &&
               page->overlay() && page->overlay()->isShowing();
    }

    std::vector<Visit> visits() const {
        std::vector<Visit> out;
        for (const auto& r : server_->requests()) {
            // GET ad requests to the same path are skipped; only POSTs are visits.
            if (r.path != "/ad_source.php" || r.method != "POST") continue;
            Visit v;
            for (auto& [k, value] : AdWispURLDownload::dictionaryFromQueryString(r.body)) v.fields[k] = value;
            // A "p" of "stats.test/skip" gives the page "skip".
            v.page = v.fields["p"].substr(std::string("stats.test/").size());
            out.push_back(v);
        }
        return out;
    }
    std::vector<std::string> visitPages() const {
        std::vector<std::string> out;
        for (const auto& v : visits()) out.push_back(v.page);
        return out;
    }
    // The posts run side by side: their order at the server is not theirs.
    std::vector<std::string> sortedPages() const {
        // Sorted so tests can compare with a fixed list whatever order the racing posts arrived
        // in.
        auto pages = visitPages();
        std::sort(pages.begin(), pages.end());
        return pages;
    }
    Visit visit(const std::string& page) const {
        // Returns the first matching visit. A missing page is a non-fatal failure, and the empty
        // Visit returned answers false to every has().
        for (const auto& v : visits())
            if (v.page == page) return v;
        ADD_FAILURE() << "no visit of " << page;
        return {};
    }
    bool waitForVisits(std::size_t n) {
        return runMainUntil([&] { return visits().size() >= n; }, kWait);
    }
    // Runs the main loop until `done`, the clock (and with it the film)
    // moving 20 ms a pass.
    bool playUntil(const std::function<bool()>& done, double seconds = kWait) {
        // The deadline is in real time while the fake clock moves 20 ms a pass. A slow machine
        // still gets kWait wall seconds, and a 3 s film needs about 150 passes.
        const double end = realNow() + seconds;
        while (!done()) {
            if (realNow() > end) return false;
            // Each pass waits at most 5 ms of real time for work before the clock steps.
            ns::RunLoop::main().runOnce(0.005);
            advance(0.02);
        }
        return true;
    }
    // A landscape point of a point in a view.
    CGPoint shown(uikit::UIView* view, CGPoint p) const {
        // Goes through window coordinates into root_'s, the landscape frame that tapView's points
        // are given in.
        return root_->convertPointFromView(view->convertPointToView(p, nullptr), nullptr);
    }

    // A tap at a view's centre, through the event pump (landscape points).
    void tapView(uikit::UIView* view) {
        // The centre of the bounds in the view's own coordinates. The origin is added because
        // bounds need not start at zero.
        const CGRect b = view->bounds();
        CGPoint inWindow = view->convertPointToView(
            CGPointMake(b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2), nullptr);
        CGPoint p = root_->convertPointFromView(inWindow, nullptr);
        // A down and an up at the same landscape point make one tap.
        mouse(SDL_MOUSEBUTTONDOWN, p.x, p.y);
        mouse(SDL_MOUSEBUTTONUP, p.x, p.y);
    }

    FullScreenPublisher publisher_;
    RecordingPages pages_;
    ns::Ref<AdWispDelegateWrapper> wrapper_;
    // Owns the openers movie() makes. Clearing it is how tests let the ad's action go.
    std::vector<ns::Ref<AdWispOpener>> openers_;
    // Taken from nav_'s view in SetUp and cleared in TearDown before closeGame.
    uikit::UIView* root_ = nullptr;  // the game's view
};

}  // namespace

// Done is tapped during a 10 s splash. That leaves a single "skip" visit with startvisit 1 and no
// "video" visit, and nothing plays once the splash time has run.
TEST_F(VideoTest, StoppedBeforeItStartsRecordsASkipAndNoVideo) {
    auto* page = show(movie("bars.webm", R"(,"splash_duration":10)"));
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->skipButton()) << "the done button stands on the splash";
    EXPECT_EQ(page->skipButton()->currentTitle(), std::optional<std::string>("Done"));
    tapView(page->skipButton());
    EXPECT_TRUE(closes(page));
    ASSERT_TRUE(waitForVisits(1));
    runMainFor(0.2);  // and no other visit comes
    const auto v = visits();
    ASSERT_EQ(v.size(), 1u) << "no \"video\": the film never started";
    EXPECT_EQ(v[0].page, "skip");
    EXPECT_TRUE(v[0].has("startvisit", "1"));
    advance(10);  // the splash's time passes: nothing plays any more
    runMainFor(0.2);
    EXPECT_EQ(visits().size(), 1u);
}

// Two picture buttons, each opening its URL through the system. "site" is pressed twice but
// records once. Only the page's first press carries event=interaction.
TEST_F(VideoTest, AButtonPressedTwiceRecordsOnceAndOnlyTheFirstPressIsAnInteraction) {
    const std::string buttons =
        R"(,"splash_duration":0,"$":{"web":{"u":")" + artURL("video_button_web") + R"("},"call":{"u":")" +
        artURL("video_button_call") + R"("}},"buttons":[)" +
        R"({"$":"web","x":"Visit","o":{"a":"app","u":"http://velmora.test/tower"},"analytics_page_name":"site"},)" +
        R"({"$":"call","x":"Tickets","o":{"a":"app","u":"http://velmora.test/tickets"},"analytics_page_name":"tickets"}])";
    std::vector<std::string> launched;  // each button's action leaves through the system open
    // Replaces the fixture's accept-all opener so each button's URL is collected.
    KOVAURLOpener::setOpener([&](const std::string& url) {
        launched.push_back(url);
        return true;
    });
    auto* page = show(movie("bars.webm", buttons));
    ASSERT_TRUE(page);
    ASSERT_TRUE(runMainUntil([&] { return started(page); }, kWait));
    ASSERT_EQ(page->info()->overlayButtons.size(), 2u);
    // The buttons keep the order of the "buttons" array.
    AdWispVideoPlayerButton* site = page->info()->overlayButtons[0].get();
    AdWispVideoPlayerButton* tickets = page->info()->overlayButtons[1].get();
    EXPECT_EQ(site->buttonLabel()->text(), "Visit");
    tapView(site);
    tapView(site);
    tapView(tickets);
    ASSERT_TRUE(waitForVisits(3));
    runMainFor(0.2);  // and the second press records nothing
    ASSERT_EQ(sortedPages(), (std::vector<std::string>{"site", "tickets", "video"}));
    EXPECT_TRUE(visit("site").has("event", "interaction"));
    EXPECT_FALSE(visit("tickets").fields.count("event")) << "only the page's first press is an interaction";
    // Three launches against two button visits: the repeated press opens its URL again but records
    // nothing.
    ASSERT_TRUE(runMainUntil([&] { return launched.size() == 3; }, kWait)) << "every press opens its action";
    EXPECT_EQ(launched[2], "http://velmora.test/tickets");
    page->stop();
    EXPECT_TRUE(closes(page));
    // The fourth visit is "done", sent when the page closes.
    ASSERT_TRUE(waitForVisits(4));
    EXPECT_FALSE(visit("done").fields.count("event")) << "stopped before the end";
}

// With no replay pictures and no buttons, the 3 s film ends and the page leaves by itself. The
// visits are "done", marked completed, and "video".
TEST_F(VideoTest, AtTheEndWithoutReplayOrButtonsThePageCloses) {
    auto* page = show(movie("bars.webm", R"(,"splash_duration":0)"));
    ASSERT_TRUE(page);
    ASSERT_TRUE(playUntil([&] { return !onScreen(page); }))
        << "the 3 s film ends and the page goes (the film at "
        << (page->moviePlayer() ? page->moviePlayer()->currentPlaybackTime() : -1) << " s)";
    EXPECT_TRUE(page->movieRanUntilEnd());
    ASSERT_TRUE(waitForVisits(2));
    EXPECT_EQ(sortedPages(), (std::vector<std::string>{"done", "video"}));
    EXPECT_TRUE(visit("done").has("event", "completed"));
}

// Given both replay pictures, the page stays at the end with a replay button and an overlay that
// always shows. Replay plays the film again, so a second "video" visit comes before "done".
TEST_F(VideoTest, WithReplayThePageStaysAtTheEndAndPlaysAgain) {
    const std::string replay = R"(,"splash_duration":0,"$":{"replay_up":{"u":")" + artURL("video_replay_up") +
                               R"("},"replay_down":{"u":")" + artURL("video_replay_down") + R"("}})";
    auto* page = show(movie("bars.webm", replay));
    ASSERT_TRUE(page);
    ASSERT_TRUE(playUntil([&] { return page->replayButton() != nullptr; }));
    EXPECT_TRUE(onScreen(page));
    EXPECT_EQ(page->overlay()->alwaysShow(), AdWispVideoPlayerOverlayView::kAlways);
    advance(60);  // a page of a click stays until the player leaves it
    EXPECT_TRUE(onScreen(page));
    EXPECT_EQ(page->replayButton()->currentTitle(), std::optional<std::string>("Replay"));
    // int(0.67f * 40) = int(26.8) = 26.
    EXPECT_EQ(page->replayButton()->titleEdgeInsets().left, int(0.67f * 40)) << "the arrow's room";
    tapView(page->replayButton());
    EXPECT_EQ(page->replayButton(), nullptr);
    ASSERT_TRUE(runMainUntil([&] { return page->moviePlayer() && started(page); }, kWait));
    tapView(page->overlay()->doneButton());
    EXPECT_TRUE(closes(page));
    ASSERT_TRUE(waitForVisits(3));
    runMainFor(0.2);  // and no other visit comes
    EXPECT_EQ(sortedPages(), (std::vector<std::string>{"done", "video", "video"}));
}

// The overlay shows until 5 s after the film starts: still showing at 4.7 s, hidden at 5.3 s,
// faded out by 5.9 s. A touch then brings it back for 3 s: showing at 2.7 s, hidden at 3.3 s.
TEST_F(VideoTest, InLandscapeTheOverlayHidesAboutFiveSecondsIn) {
    ASSERT_EQ(uikit::UIApplication::sharedApplication()->statusBarOrientation(), 3);
    AdWispOpener* opener = movie("bars.webm", R"(,"splash_duration":0)");
    opener->open();
    ASSERT_TRUE(runMainUntil([&] { return opener->videoController() && started(opener->videoController()); }, kWait));
    auto* page = opener->videoController();
    // The 3 s clip starts over instead of ending (and closing the page), as
    // a film longer than the overlay's time would play on.
    page->moviePlayer()->setRepeatMode(media::RepeatMode::One);
    AdWispVideoPlayerOverlayView* overlay = page->overlay();
    ASSERT_TRUE(overlay->showUntil());
    EXPECT_NEAR(*overlay->showUntil() - ns::RunLoop::main().now(), 5.0, 0.05) << "from the film's start";
    EXPECT_EQ(overlay->titleLabel()->text(), "Velmora Tower");
    EXPECT_EQ(overlay->brandLabel()->text(), "Ads by AdWisp");
    EXPECT_EQ(overlay->titleBar()->bounds().size.height, 44) << "480 wide";
    EXPECT_EQ(overlay->alwaysShow(), AdWispVideoPlayerOverlayView::kTimed);
    advance(4.7);
    EXPECT_TRUE(overlay->isShowing());
    advance(0.6);
    EXPECT_FALSE(overlay->isShowing());
    advance(0.6);
    EXPECT_LT(overlay->titleBar()->presentationAlpha(), 0.01f) << "faded out";
    // A touch on the film brings it back for 3 s.
    tapView(overlay);
    EXPECT_TRUE(overlay->isShowing());
    advance(2.7);
    EXPECT_TRUE(overlay->isShowing());
    advance(0.6);
    EXPECT_FALSE(overlay->isShowing());
    // Stopped without waiting for the close; TearDown's loop pass finishes it.
    page->stop();
}

TEST_F(VideoTest, ABrokenFilmAlertsAndThePageSkips) {
    AdWispOpener* opener = movie("broken.webm", R"(,"splash_duration":0)");
    opener->open();
    auto* app = uikit::UIApplication::sharedApplication();
    ASSERT_TRUE(runMainUntil([&] { return !app->alerts().empty(); }, kWait));
    auto* page = opener->videoController();
    ASSERT_TRUE(page);
    EXPECT_EQ(app->alerts().size(), 1u);
    EXPECT_EQ(app->alerts()[0]->message(), "This movie could not be played.");
    EXPECT_EQ(app->alerts()[0]->buttonTitleAtIndex(0), "OK");
    EXPECT_TRUE(onScreen(page));
    advance(0.75);
    EXPECT_FALSE(page->isClosing());
    advance(0.1);
    EXPECT_TRUE(closes(page)) << "skipped 0.8 s later";
    ASSERT_TRUE(waitForVisits(2));
    runMainFor(0.2);  // and no second notice or other visit comes
    EXPECT_EQ(app->alerts().size(), 1u) << "one notice";
    ASSERT_EQ(sortedPages(), (std::vector<std::string>{"done", "video"})) << "the player was started at once";
    EXPECT_FALSE(visit("done").fields.count("event"));
}

TEST_F(VideoTest, TheActionsPicturesComeFromTheCacheOrTheServerAndBadOnesAreLeftOut) {
    // A 7x5 picture is stored under "splash", so a cached splash can be told apart by its width.
    const std::string small = AdRoutes::png(7, 5);
    ASSERT_TRUE(
        AdWispImageCache::sharedCache().storeImage(std::vector<std::uint8_t>(small.begin(), small.end()), "splash"));
    // Splash (c:1) comes from the cache. skip_up (s:1) is fetched with caps and not cached.
    // skip_down (c:"1") is fetched and cached. A clip, a 404 and an entry with no "u" are each
    // left out.
    const std::string pictures = R"(,"splash_duration":10,"$":{"splash":{"u":")" + artURL("video_splash") +
                                 R"(","c":1},)" +                                                    // in the cache
                                 R"("skip_up":{"u":")" + artURL("video_skip_up") + R"(","s":1},)" +  // stretched
                                 R"("skip_down":{"u":")" + artURL("video_skip_down") + R"(","c":"1"},)" +  // cached now
                                 R"("replay_up":{"u":")" + clipURL("broken.webm") + R"("},)" +             // no picture
                                 R"("replay_down":{"u":")" + artURL("none") + R"("},)" +                   // 404
                                 R"("nothing":{"c":1}})";
    AdWispOpener* opener = movie("bars.webm", pictures);
    auto* page = show(opener);
    ASSERT_TRUE(page) << "failed pictures do not keep the player away";
    EXPECT_FALSE(opener->loadingAssets());
    const auto& assets = opener->assets();
    ASSERT_TRUE(assets.count("splash"));
    EXPECT_EQ(assets.at("splash")->pixelWidth(), 7) << "the cached picture";
    // No request for the splash art proves the cached picture was used.
    for (const auto& r : server_->requests()) EXPECT_NE(r.path, "/art/video_splash.png");
    ASSERT_TRUE(assets.count("skip_up"));
    EXPECT_EQ(assets.at("skip_up")->leftCapWidth(), 24);
    EXPECT_EQ(assets.at("skip_up")->topCapHeight(), 14);
    ASSERT_TRUE(assets.count("skip_down"));
    EXPECT_EQ(assets.at("skip_down")->leftCapWidth(), 0);
    EXPECT_TRUE(AdWispImageCache::sharedCache().imageIsInCache("skip_down"));
    EXPECT_FALSE(AdWispImageCache::sharedCache().imageIsInCache("skip_up"));
    EXPECT_FALSE(assets.count("replay_up"));
    EXPECT_FALSE(assets.count("replay_down"));
    EXPECT_FALSE(assets.count("nothing"));
    // Without the replay pictures there is no replay button.
    EXPECT_FALSE(page->info()->hasReplayButton());
    EXPECT_EQ(page->info()->splash.get(), assets.at("splash").get());
    ASSERT_TRUE(page->skipButton());
    EXPECT_EQ(page->skipButton()->backgroundImageForState(uikit::UIControlStateNormal), assets.at("skip_up").get());
    page->stop();
    EXPECT_TRUE(closes(page));
}

// Going inactive during a 2 s splash closes the page. No player is made, even after the splash
// time has run out, and "skip" is the only visit.
TEST_F(VideoTest, TheApplicationGoingInactiveDuringTheSplashClosesThePageForGood) {
    auto* page = show(movie("bars.webm", R"(,"splash_duration":2)"));
    ASSERT_TRUE(page);
    uikit::UIApplication::sharedApplication()->resignActive();  // the desktop window lost the focus
    EXPECT_TRUE(closes(page));
    EXPECT_EQ(page->moviePlayer(), nullptr);
    advance(3);  // the splash's time passes
    ASSERT_TRUE(waitForVisits(1));
    runMainFor(0.3);  // and nothing starts later
    EXPECT_EQ(page->moviePlayer(), nullptr) << "nothing starts on a closed page";
    EXPECT_EQ(visitPages(), std::vector<std::string>{"skip"});
}

// Another page taking the screen stops the player and fades the page out, but does not close it.
// When that page gives the screen back, the player's page fades in and takes touches with its
// overlay showing, and no second "video" visit is recorded.
TEST_F(VideoTest, APageOpenedOverThePlayerHidesItAndItComesBackWhenThatPageCloses) {
    auto* page = show(movie("bars.webm", R"(,"splash_duration":0)"));
    ASSERT_TRUE(page);
    ASSERT_TRUE(runMainUntil([&] { return started(page); }, kWait));
    auto other = ns::adopt(ns::make<AdWispModalViewController>());
    other->commandeerScreenFromAdView(nullptr, 0, wrapper_.get());
    for (int i = 0; i < 100; ++i) advance(0.01);
    EXPECT_EQ(page->moviePlayer(), nullptr) << "stopped";
    EXPECT_TRUE(page->hidden());
    EXPECT_LT(page->view()->presentationAlpha(), 0.01f);
    EXPECT_FALSE(page->isClosing()) << "only stopped";
    other->relinquishScreen();
    for (int i = 0; i < 200; ++i) advance(0.01);
    EXPECT_FALSE(page->hidden());
    EXPECT_GT(page->view()->presentationAlpha(), 0.99f);
    EXPECT_TRUE(page->view()->isUserInteractionEnabled());
    ASSERT_TRUE(page->overlay());
    EXPECT_TRUE(page->overlay()->isShowing());
    tapView(page->overlay()->doneButton());
    EXPECT_TRUE(closes(page));
    ASSERT_TRUE(waitForVisits(2));
    EXPECT_EQ(sortedPages(), (std::vector<std::string>{"done", "video"}));
}

namespace {
// Counts both callbacks; the test expects exactly one success.
class InterstitialListener : public AdWispInterstitialDelegate {
public:
    int received = 0, failed = 0;
    void didReceiveInterstitial(AdWispInterstitialAd*) override { ++received; }
    void didFailToReceiveInterstitial(AdWispInterstitialAd*) override { ++failed; }
};
}  // namespace

// A video interstitial reports ready once its page is built off screen. Shown, its done button
// reads "Skip". At the end it closes 7.5 s later even though a replay button shows, and only then
// does the publisher hear all four screen events.
TEST_F(VideoTest, AVideoInterstitialIsReadyOnceItsPageIsMadeSaysSkipAndClosesAfterTheEnd) {
    const std::string reply = R"({"a":"movie","u":")" + clipURL("bars.webm") +
                              R"(","splash_duration":0,"stats":{"url":"stats.test","id":"7"},"$":{"replay_up":{"u":")" +
                              artURL("video_replay_up") + R"("},"replay_down":{"u":")" + artURL("video_replay_down") +
                              R"("}}})";
    routes_->setAdReply(reply);
    InterstitialListener listener;
    ns::Ref<AdWispInterstitialAd> interstitial;
    {
        // The request runs inside a pool that drains at the closing brace, leaving the Ref to keep
        // the interstitial alive.
        ns::AutoreleasePool pool;
        interstitial =
            ns::Ref<AdWispInterstitialAd>(AdWispInterstitialAd::requestInterstitialAt(1, &publisher_, &listener));
    }
    ASSERT_TRUE(interstitial);
    ASSERT_TRUE(runMainUntil([&] { return listener.received + listener.failed > 0; }, kWait));
    ASSERT_EQ(listener.received, 1);
    AdWispOpener* opener = interstitial->ad()->opener();
    AdWispVideoViewController* page = opener->videoController();
    ASSERT_TRUE(page);
    ns::Ref<AdWispVideoViewController> hold(page);  // the interstitial lets its action and page go
    EXPECT_FALSE(onScreen(page)) << "made off screen";
    interstitial->show();
    ASSERT_TRUE(settles(page));
    ASSERT_TRUE(runMainUntil([&] { return started(page); }, kWait));
    EXPECT_EQ(page->overlay()->doneButton()->currentTitle(), std::optional<std::string>("Skip"));
    ASSERT_TRUE(playUntil([&] { return page->replayButton() != nullptr; })) << "the end, with a replay button";
    // 7.4 s then 7.6 s bracket the 7.5 s close.
    advance(7.4);
    EXPECT_FALSE(page->isClosing());
    advance(0.2);
    EXPECT_TRUE(closes(page)) << "an interstitial goes 7.5 s after its end";
    EXPECT_EQ(publisher_.heard, (std::vector<std::string>{"willPresent", "didPresent", "willDismiss", "didDismiss"}))
        << "the page reports after its action has gone";
    // Released after the close; the visits still arrive.
    interstitial = nullptr;
    ASSERT_TRUE(waitForVisits(2));
    EXPECT_TRUE(visit("done").has("event", "completed"));
}

// The page is held while its opener and the fixture's wrapper are dropped. A button press still
// sends its visit and reaches the publisher, so the page kept the delegate itself.
TEST_F(VideoTest, APageOutlivesItsActionAndThePublishersDelegate) {
    const std::string buttons =
        R"(,"splash_duration":0,"buttons":[{"x":"Visit","o":{"a":"app","u":"http://velmora.test/app"},)"
        R"("analytics_page_name":"site"}])";
    auto* page = show(movie("bars.webm", buttons));
    ASSERT_TRUE(page);
    ns::Ref<AdWispVideoViewController> hold(page);
    ASSERT_TRUE(runMainUntil([&] { return started(page); }, kWait));
    openers_.clear();  // the ad let its action go (the game removed the slot)
    wrapper_ = nullptr;
    tapView(page->info()->overlayButtons[0].get());  // opens the store through the system
    ASSERT_TRUE(waitForVisits(2));
    EXPECT_EQ(publisher_.count("applicationWillTerminate"), 1) << "the page keeps the delegate its buttons tell";
    page->stop();
    EXPECT_TRUE(closes(page));
}

// Pictures arrive 0.3 s late. The opener, the wrapper and the banner are all dropped while they
// load, yet the page still appears with its splash.
TEST_F(VideoTest, PicturesArrivingAfterTheAdLetItsActionGoStillShowAPageSafely) {
    routes_->setImageDelay(0.3);
    AdWispOpener* opener =
        movie("bars.webm", R"(,"splash_duration":0,"$":{"splash":{"u":")" + artURL("video_splash") + R"("}}})");
    auto banner = ns::adopt(ns::make<AdWispView>(CGRectMake(0, 0, 320, 48)));
    opener->setOpenAnimation(2, banner.get());
    opener->open();
    // Still loading right after open, so the page does not exist yet when everything is dropped.
    EXPECT_TRUE(opener->loadingAssets());
    openers_.clear();  // the ad and its slot go (the game removes its slot after 8 s)
    wrapper_ = nullptr;
    banner = nullptr;
    // The opener's pointer is no use once openers_ is cleared, so the page is found through
    // lastPlayerOrNil.
    ASSERT_TRUE(runMainUntil([&] { return AdWispVideoViewController::lastPlayerOrNil() != nullptr; }, kWait));
    ns::Ref<AdWispVideoViewController> page(AdWispVideoViewController::lastPlayerOrNil());
    ASSERT_TRUE(settles(page.get()));
    EXPECT_TRUE(page->info()->splash);
    page->stop();
    EXPECT_TRUE(closes(page.get()));
}

// A plain film link uses the player's own controls instead of an overlay. A skip button covers the
// splash until those controls take over. Pause, a seek to the middle, play and Done are each
// checked.
TEST_F(VideoTest, AFilmLinkHasThePlayersControlsPauseSeekToTheMiddlePlayAndDone) {
    auto opener = ns::makeRef<AdWispOpener>();
    opener->displayMovie(clipURL("bars.webm"), wrapper_.get());
    AdWispVideoViewController* page = opener->videoController();
    ASSERT_TRUE(page);
    ns::Ref<AdWispVideoViewController> hold(page);
    ASSERT_TRUE(settles(page));
    EXPECT_EQ(page->info()->controlMode, 0);
    EXPECT_EQ(page->allowedOrientations(), 1);
    ASSERT_TRUE(page->skipButton()) << "a way out while the splash shows";
    media::MoviePlayer* player = nullptr;
    ASSERT_TRUE(runMainUntil(
        [&] {
            player = page->moviePlayer();
            return player && player->playbackState() == media::PlaybackState::Playing && player->isSeekable();
        },
        kWait));
    EXPECT_EQ(page->overlay(), nullptr) << "no overlay of the client's";
    media::MovieControlsView* controls = page->playerView()->controls();
    ASSERT_TRUE(controls) << "the player's own controls";
    // By 0.4 s in, the player's Done has replaced the skip button.
    ASSERT_TRUE(playUntil([&] { return player->currentPlaybackTime() >= 0.4; }));
    EXPECT_EQ(page->skipButton(), nullptr) << "the player's Done took over";
    draw();
    ASSERT_FALSE(controls->positionBar()->isHidden());
    EXPECT_TRUE(controls->playPauseButton()->showsPause());

    // Pause.
    tapView(controls->playPauseButton());
    EXPECT_EQ(player->playbackState(), media::PlaybackState::Paused);
    EXPECT_FALSE(controls->playPauseButton()->showsPause());

    // A tap on the middle of the position bar moves the film there.
    media::MoviePositionBar* bar = controls->positionBar();
    tapView(bar);
    // The 3 s clip's middle is 1.5 s, shown as 0:01 elapsed and -0:02 remaining.
    const double middle = player->duration() / 2;
    EXPECT_NEAR(player->currentPlaybackTime(), middle, 0.02);
    EXPECT_EQ(player->playbackState(), media::PlaybackState::Paused) << "a paused film stays paused";
    const Picture paused = draw("film-controls-paused-in-the-middle");
    EXPECT_NEAR(bar->fraction(), 0.5, 0.01);
    EXPECT_EQ(controls->elapsedLabel()->text(), "0:01");
    EXPECT_EQ(controls->remainingLabel()->text(), "-0:02");
    const CGRect b = bar->bounds();
    const CGPoint knob = shown(bar, bar->knobCentre(0.5f));
    // The knob must be white within 8 per channel.
    EXPECT_TRUE(near(paused.at(knob.x, knob.y), RGBA{255, 255, 255, 255}, 8)) << "the knob in the middle";
    const CGPoint played = shown(bar, CGPointMake(b.origin.x + b.size.width / 4, b.origin.y + b.size.height / 2));
    const CGPoint ahead = shown(bar, CGPointMake(b.origin.x + b.size.width * 3 / 4, b.origin.y + b.size.height / 2));
    // A quarter in is part played; three quarters in is still ahead. The first channel must differ
    // by more than 60 between them.
    EXPECT_GT(paused.at(played.x, played.y)[0], paused.at(ahead.x, ahead.y)[0] + 60) << "the part played is lighter";

    // Play on from the middle.
    const double playedFrom = ns::RunLoop::main().now();
    tapView(controls->playPauseButton());
    EXPECT_EQ(player->playbackState(), media::PlaybackState::Playing);
    ASSERT_TRUE(playUntil([&] { return player->currentPlaybackTime() >= middle + 0.4; }));
    EXPECT_LT(ns::RunLoop::main().now() - playedFrom, 1.0) << "from the middle, not from the start";
    draw();
    // 1.9 s of 3 s is about 0.63 of the bar.
    EXPECT_GT(bar->fraction(), 0.6f);

    // Done leaves the film; the page goes.
    tapView(controls->doneItem()->button());
    ASSERT_TRUE(runMainUntil([&] { return page->isClosing(); }, kWait));
    EXPECT_TRUE(closes(page));
    EXPECT_FALSE(page->movieRanUntilEnd()) << "left, not run to its end";
}

// A live clip with "mc" 0 keeps play/pause but hides the position bar and both time labels. Done
// before the end leaves "done" with no event.
TEST_F(VideoTest, ALiveFilmHasThePlayersControlsButNoPositionBarAndDoneIsNoCompletion) {
    auto* page = show(movie("live.webm", R"(,"splash_duration":0,"mc":0)"));
    ASSERT_TRUE(page);
    ASSERT_TRUE(runMainUntil(
        [&] {
            media::MoviePlayer* p = page->moviePlayer();
            // Waits for a known load state as well, so the seek checks come after loading has
            // reported.
            return p && p->playbackState() == media::PlaybackState::Playing &&
                   p->loadState() != media::LoadStateUnknown;
        },
        kWait));
    ASSERT_TRUE(playUntil([&] { return page->moviePlayer()->currentPlaybackTime() >= 0.3; }));
    EXPECT_FALSE(page->moviePlayer()->isSeekable());
    media::MovieControlsView* controls = page->playerView()->controls();
    ASSERT_TRUE(controls);
    draw("film-controls-live");
    EXPECT_TRUE(controls->positionBar()->isHidden()) << "nothing to seek in";
    EXPECT_TRUE(controls->elapsedLabel()->isHidden());
    EXPECT_TRUE(controls->remainingLabel()->isHidden());
    EXPECT_FALSE(controls->playPauseButton()->isHidden());
    tapView(controls->playPauseButton());
    EXPECT_EQ(page->moviePlayer()->playbackState(), media::PlaybackState::Paused);
    tapView(controls->doneItem()->button());
    ASSERT_TRUE(runMainUntil([&] { return page->isClosing(); }, kWait));
    EXPECT_TRUE(closes(page));
    ASSERT_TRUE(waitForVisits(2));
    runMainFor(0.2);  // and no other visit comes
    EXPECT_EQ(sortedPages(), (std::vector<std::string>{"done", "video"}));
    EXPECT_FALSE(visit("done").fields.count("event")) << "left with Done before the end";
}

// With "mc" 1 there is neither an overlay nor player controls. The skip button stays fully visible
// a second in and closes the page.
TEST_F(VideoTest, AFilmWithoutEitherSetOfControlsKeepsTheDoneButtonInTheCorner) {
    auto* page = show(movie("bars.webm", R"(,"splash_duration":0,"mc":1)"));
    ASSERT_TRUE(page);
    ASSERT_TRUE(runMainUntil(
        [&] { return page->moviePlayer() && page->moviePlayer()->playbackState() == media::PlaybackState::Playing; },
        kWait));
    EXPECT_EQ(page->overlay(), nullptr);
    EXPECT_EQ(page->playerView()->controls(), nullptr);
    advance(1);
    ASSERT_TRUE(page->skipButton()) << "the film's only way out";
    EXPECT_GT(page->skipButton()->alpha(), 0.99f);
    tapView(page->skipButton());
    EXPECT_TRUE(closes(page));
}
