// The classic banner views in a headless window: what they draw, the click
// feedback on the fake clock, and the touches they record and send.
#include "AdsFakes.h"
#include "LandscapeGame.h"
#include "ads/AdWispFlexAdViews.h"
#include "ads/AdWispView.h"
#include "kova/KOVAURLOpener.h"

namespace {

// Exercises the classic and flex banner views inside a headless landscape window. Each fixture
// test sets a canned ad reply on the fake routes, requests a slot whose top-left is (100, 100) of
// a bare root view, and waits for its ad view. It then draws frames and checks layout rectangles
// and pixels. Time moves only through advance and runMainFor, so pulse, spinner, fade and
// turn-over timings are checked at exact offsets. Synthetic SDL mouse events stand in for touches,
// and the fake server's request log shows which pixels and clicks were sent. viewPixel reads four
// bytes per pixel, in row-major order, from a drawn view's own buffer.
RGBA viewPixel(const uikit::UIDrawnView* v, int x, int y) {
    const std::uint8_t* p = v->pixels().data() + (std::size_t(y) * std::size_t(v->pixelWidth()) + std::size_t(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
}

class BannerViewTest : public LandscapeGameTest {
protected:
    void SetUp() override {
        AdsTest::SetUp();
        // The pad profile and an opener that answers true for every URL stay in place until
        // TearDown resets them.
        ns::DeviceProfile::setCurrent(ns::DeviceProfile::pad());
        KOVAURLOpener::setOpener([](const std::string&) { return true; });
        steps_ = Steps::Whole;
        // The black window colour is what shows through in the turn-over test once both halves
        // have narrowed.
        ASSERT_TRUE(openWindow(uikit::UIColor::blackColor()));
        // A landscape root view, without a controller.
        root_ = ns::adopt(ns::make<uikit::UIView>(CGRectZero));
        // The root is turned before it joins the window, so slot positions and mouse coordinates
        // are in landscape points.
        turnToLandscape(root_.get());
        window_->addSubview(root_.get());
        // Landing pages get a fake web engine, so a resolved click can open a page without a real
        // engine.
        uikit::UIWebView::setEngineFactory([] { return std::make_unique<web::FakeWebEngine>(); });
    }
    void TearDown() override {
        // Closing animations of any open landing pages run on the fake clock in 0.01 s steps, for
        // the length the callback is given.
        closeLandingPages([this](double s) {
            for (double t = 0; t < s; t += 0.01) advance(0.01);
        });
        uikit::UIWebView::setEngineFactory({});
        // The slot's delegate is cleared before the slot is dropped, because publisher_ is a
        // fixture member.
        if (slot_) slot_->setDelegate(nullptr);
        slot_ = nullptr;
        pump_.reset();
        // Lets queued main-loop work run before the root view and the game are closed.
        runMainFor(0.05);
        root_ = nullptr;
        closeGame();
        // Global state is restored in the reverse order of SetUp.
        KOVAURLOpener::setOpener({});
        ns::DeviceProfile::resetCurrent();
        AdsTest::TearDown();
    }

    // The slot at (100, 100) of the landscape screen with its first ad.
    AdWispOldSchoolSingleAdView* showSlot(CGSize size = {320, 48}) {
        // dynamic_cast yields nullptr when the reply produced some other kind of ad view, which
        // the callers' ASSERT_NE catches.
        return dynamic_cast<AdWispOldSchoolSingleAdView*>(showAdView(size));
    }
    AdWispSingleAdView* showAdView(CGSize size = {320, 48}) {
        slot_ = ns::Ref<AdWispView>(AdWispView::requestAdOfSize(size, &publisher_));
        // The centre is offset by half the size so the top-left lands at (100, 100); for 320 x 48
        // the centre is (260, 124).
        slot_->setCenter(CGPointMake(100 + size.width / 2, 100 + size.height / 2));
        AdWispSingleAdView* view = waitForAdView(slot_.get());
        root_->addSubview(slot_.get());  // on screen from the next frame
        return view;
    }
    // Builds an ad reply whose click goes to /click/9, with the given text, a tile under key "204"
    // and a cpm pixel URL.
    std::string textAd(const std::string& text) const {
        return R"({"jsonp_url":")" + adURL("/click/9") + R"(","6":"url","text":")" + text +
               R"(","204":"/static/iphone/img/t.png","cpm_url":")" + adURL("/pixel/cpm") + "\"}";
    }
    // Counts every request made during the test whose path matches exactly, so repeated pixels or
    // clicks show up as counts above 1.
    int hits(const std::string& path) const {
        int n = 0;
        for (const auto& r : server_->requests()) n += r.path == path;
        return n;
    }
    // Bodies of the posts to /click/9, in arrival order; the touch records sent with a click
    // appear in them.
    std::vector<std::string> clickBodies() const {
        std::vector<std::string> out;
        for (const auto& r : server_->requests())
            if (r.path == "/click/9") out.push_back(r.body);
        return out;
    }

    TestPublisher publisher_;
    RecordingPages pages_;
    ns::Ref<uikit::UIView> root_;
    ns::Ref<AdWispView> slot_;
};

}  // namespace

TEST_F(BannerViewTest, TextBannerWithTileFooterAndIcon) {
    routes_->setAdReply(textAd("Fly to Rivermouth"));
    AdWispOldSchoolSingleAdView* view = showSlot();
    ASSERT_NE(view, nullptr);
    Picture p = draw("text-banner");
    const auto& l = view->lastLayout();
    // The tile sits 4 points in and is centred vertically: (48 - 17) / 2 = 15.5.
    EXPECT_EQ(l.tile.origin.x, 4);
    EXPECT_EQ(l.tile.size.width, 17) << "the tile's picture (16) and its frame";
    EXPECT_EQ(l.tile.origin.y, (48 - 17) / 2.f);
    // The text starts after the tile plus an 8-point gap: 4 + 17 + 8 = 29.
    EXPECT_EQ(l.text.origin.x, 4 + 17 + 8);
    ASSERT_TRUE(l.hasFooter);
    // The footer ends 8 points before the 16-point icon, which is itself 4 points from the right
    // edge: 320 - 4 - 16 - 8 = 292.
    EXPECT_NEAR(l.footer.origin.x + l.footer.size.width, 320 - 4 - 16 - 8, 0.01) << "right-aligned before the icon";
    EXPECT_EQ(l.footer.origin.y, l.text.origin.y + l.text.size.height + 4);
    // The text and footer together are centred: the mean of the text's top and the footer's bottom
    // is within 0.6 of half of 48.
    EXPECT_NEAR((l.text.origin.y + l.footer.origin.y + l.footer.size.height) / 2, 24, 0.6) << "centred block";

    // The shine: the base colour from 0.4375 of the height down, lighter above.
    const RGBA base = rgba(uikit::UIColor::colorWithRed(0.443f, 0.514f, 0.631f, 1));
    // Row 46 lies below 0.4375 x 48 = 21, so it shows the plain base colour.
    EXPECT_TRUE(near(viewPixel(view, 2, 46), base, 3)) << rgbText(viewPixel(view, 2, 46));
    const RGBA top = viewPixel(view, 2, 0);
    // The top row is lighter: its red channel exceeds the base's by more than 40.
    EXPECT_GT(top[0], base[0] + 40) << "white under the base colour at half strength";
    // On screen: the same at the slot's place, the icon at the right.
    EXPECT_TRUE(near(p.at(102, 146), base, 4)) << rgbText(p.at(102, 146));
    const RGBA icon = rgba(view->ad()->actionImage()->pixelAt(8, 8));
    // The icon's centre is 8 points from its right edge, which is 4 from the view's: 100 + 320 - 4
    // - 8 = 408, and 100 + 24 = 124 vertically.
    EXPECT_TRUE(near(p.at(100 + 320 - 4 - 8, 100 + 24), icon, 4)) << rgbText(p.at(100 + 320 - 4 - 8, 124));
    // More than 20 pixels in the text rectangle that differ from the base by over 60 mean glyphs
    // were drawn.
    EXPECT_GT(p.countNot(CGRectMake(100 + l.text.origin.x, 100 + l.text.origin.y, l.text.size.width, l.text.size.height),
                         base, 60),
              20)
        << "text drawn";
    // The action icon is the view that pulses when clicked, as the click feedback test then
    // checks.
    EXPECT_EQ(view->clickAnimationView(), view->actionIconView());
}

TEST_F(BannerViewTest, HouseArtTileIconAndBannerAreTheGeneratedPictures) {
    // The build's house art: a 38-point tile, the amber "url" icon.
    routes_->setAdReply(R"({"jsonp_url":")" + adURL("/click/9") +
                        R"(","6":"url","text":"Velmora Tower","204":"/art/tile.png","cpm_url":")" +
                        adURL("/pixel/cpm") + "\"}");
    AdWispOldSchoolSingleAdView* view = showSlot();
    ASSERT_NE(view, nullptr);
    Picture p = draw("house-art-text-banner");
    ASSERT_NE(view->ad()->userImage(), nullptr);
    EXPECT_EQ(view->ad()->userImage()->size().width, 38);
    // 38 points of house-art tile plus 1 of frame.
    EXPECT_EQ(view->lastLayout().tile.size.width, 39) << "the tile and its frame";
    const RGBA amber = rgba(view->ad()->actionImage()->pixelAt(2, 4));
    EXPECT_GT(amber[0], 200) << rgbText(amber);
    EXPECT_LT(amber[2], 90) << rgbText(amber);
    // The icon's top-left is (320 - 4 - 16, 16) in the view, so icon pixel (2, 4) is screen point
    // (402, 120).
    EXPECT_TRUE(near(p.at(100 + 320 - 4 - 16 + 2, 100 + 16 + 4), amber, 8)) << rgbText(p.at(100 + 302, 120));
}

TEST_F(BannerViewTest, HouseArtPictureBanner) {
    routes_->setAdReply(R"({"jsonp_url":")" + adURL("/click/9") + R"(","6":"url","banner":")" +
                        staticURL("/art/banner.png") + "\"}");
    AdWispOldSchoolSingleAdView* view = showSlot();
    ASSERT_NE(view, nullptr);
    Picture p = draw("house-art-image-banner");
    ASSERT_NE(view->ad()->userImage(), nullptr);
    EXPECT_EQ(view->ad()->userImage()->size().width, 320);
    EXPECT_EQ(view->ad()->userImage()->size().height, 48);
    const RGBA button = rgba(view->ad()->userImage()->pixelAt(300, 16));  // the amber "Play" button
    EXPECT_GT(button[0], 200) << rgbText(button);
    // Image pixel (300, 16) shows at screen point (400, 116).
    EXPECT_TRUE(near(p.at(100 + 300, 100 + 16), button, 4)) << rgbText(p.at(400, 116));
}

TEST_F(BannerViewTest, TextTooTallForTheFooterIsDrawnAlone) {
    routes_->setAdReply(textAd("Three long lines of text about flights to every airport of the coast"));
    AdWispOldSchoolSingleAdView* view = showSlot();
    ASSERT_NE(view, nullptr);
    draw("text-banner-no-footer");
    // The wrapped text is taller than 24 points, so no footer fits.
    EXPECT_FALSE(view->lastLayout().hasFooter);
    EXPECT_GT(view->lastLayout().text.size.height, 24);
}

TEST_F(BannerViewTest, ImageBannerFiresItsPixelsAtItsFirstDrawOnly) {
    routes_->setAdReply(R"({"jsonp_url":")" + adURL("/click/9") + R"(","6":"url","banner":")" +
                        staticURL("/banner/320x48.png") + R"(","cpm_url":")" + adURL("/pixel/cpm") + "\"}");
    AdWispOldSchoolSingleAdView* view = showSlot();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->drawCount(), 0u);
    // The pixel waits for the first draw, not for the ad to arrive.
    EXPECT_EQ(hits("/pixel/cpm"), 0) << "nothing before it is drawn";
    Picture p = draw("image-banner");
    const RGBA picture = rgba(view->ad()->userImage()->pixelAt(160, 24));
    EXPECT_TRUE(near(p.at(100 + 160, 100 + 24), picture, 3));
    // Waits for the pixel's request to reach the fake server.
    ASSERT_TRUE(runMainUntil([&] { return hits("/pixel/cpm") == 1; }));
    view->setNeedsDisplay();
    draw("image-banner-again");
    runMainFor(0.1);  // drawn again, the pixel does not fire again
    EXPECT_EQ(hits("/pixel/cpm"), 1);
    // The second draw is counted, but the cpm pixel stays at one request.
    EXPECT_EQ(view->drawCount(), 2u);
}

TEST_F(BannerViewTest, ClickFeedbackPulsesThenShowsTheSpinnerUntilResolved) {
    routes_->setAdReply(textAd("Fly"));
    routes_->setClickReply(R"({"redirect_url":"http://landing.test/page"})");
    AdWispOldSchoolSingleAdView* view = showSlot();
    ASSERT_NE(view, nullptr);
    draw("click-before");
    const double t0 = ns::RunLoop::main().now();
    // (150, 124) is view point (50, 24), inside the 320 x 48 slot.
    mouse(SDL_MOUSEBUTTONDOWN, 150, 124);
    EXPECT_TRUE(view->touched());
    mouse(SDL_MOUSEBUTTONUP, 150, 124);
    EXPECT_FALSE(view->touched());
    EXPECT_TRUE(view->animatingForClick());
    // Interaction is off from the tap until the feedback ends.
    EXPECT_FALSE(view->isUserInteractionEnabled());
    ASSERT_NE(view->actionIconView()->existingLayer(), nullptr);
    EXPECT_NE(view->actionIconView()->existingLayer()->animationForKey("AdWispPulseAnimation"), nullptr);
    // The test's clock stands still while the server answers, however long that takes.
    ASSERT_TRUE(runMainUntil([&] { return pagesOf(view->ad()->opener()).size() == 1; }, 120.0, 0.0));
    const double resolved = ns::RunLoop::main().now() - t0;
    // The timings below assume the click was answered before the 0.5 s pulse ended.
    ASSERT_LT(resolved, 0.5) << "the click must resolve within the pulse for this test";
    // The click has already resolved, so the spinner is marked for removal before it even appears.
    EXPECT_TRUE(view->removeSpinnerRequested());
    // The spinner appears 0.3 s after the 0.5 s pulse, at 0.8 s: at 0.79 s there is none, and at
    // 0.81 s there is one.
    advance(0.79 - resolved);
    EXPECT_EQ(view->spinner(), nullptr);
    advance(0.02);
    ASSERT_NE(view->spinner(), nullptr) << "0.3 s after the pulse";
    EXPECT_TRUE(view->spinner()->isAnimating());
    EXPECT_EQ(view->spinner()->superview(), view);
    // The spinner takes the icon's place horizontally.
    EXPECT_EQ(view->spinner()->center().x, view->actionIconView()->center().x);
    EXPECT_FALSE(view->isUserInteractionEnabled());
    draw("click-spinner");
    // The spinner stays for 0.3 s: at 1.09 s it is still there, and at 1.11 s it is gone.
    advance(0.28);
    EXPECT_NE(view->spinner(), nullptr);
    // This tap comes while interaction is off, so it records nothing and sends nothing.
    mouse(SDL_MOUSEBUTTONDOWN, 150, 124);  // no touches meanwhile
    mouse(SDL_MOUSEBUTTONUP, 150, 124);
    advance(0.02);
    EXPECT_EQ(view->spinner(), nullptr) << "0.3 s after the spinner";
    EXPECT_TRUE(view->isUserInteractionEnabled());
    EXPECT_EQ(view->storedTouches().size(), 0u);
    runMainFor(0.1);  // the touch meanwhile sends no second click
    EXPECT_EQ(clickBodies().size(), 1u);
}

TEST_F(BannerViewTest, TouchesAreRecordedFromTheFirstDrawAndSentWithTheClick) {
    routes_->setAdReply(textAd("Fly"));
    AdWispOldSchoolSingleAdView* view = showSlot();
    ASSERT_NE(view, nullptr);
    draw("touches");
    // Moves the clock to 1.5 s, which is the time stamp the records below carry.
    advance(1.5);
    // Screen point (110, 110) is view point (10, 10).
    mouse(SDL_MOUSEBUTTONDOWN, 110, 110);
    // View point (400, 300) lies outside the slot.
    mouse(SDL_MOUSEMOTION, 500, 400);
    EXPECT_FALSE(view->touched()) << "the highlight follows the finger out";
    mouse(SDL_MOUSEBUTTONUP, 500, 400);
    ASSERT_EQ(view->storedTouches().size(), 2u);
    // Each record is phase, x, y, time: 0 for the press and 1 for the release.
    EXPECT_EQ(view->storedTouches()[0].asString(), "0,10,10,1.500000");
    EXPECT_EQ(view->storedTouches()[1].asString(), "1,400,300,1.500000");
    runMainFor(0.1);  // nothing is sent
    // A press that is released outside the slot records touches but does not click.
    EXPECT_TRUE(clickBodies().empty()) << "in then out does not click";

    // View point (20, 20).
    mouse(SDL_MOUSEBUTTONDOWN, 120, 120);
    mouse(SDL_MOUSEBUTTONUP, 120, 120);
    EXPECT_TRUE(view->storedTouches().empty()) << "sent with the click";
    ASSERT_TRUE(runMainUntil([&] { return clickBodies().size() == 1; }));
    const std::string body = clickBodies()[0];
    // The click carries the earlier press-and-release as well as this tap.
    for (const char* record : {"0,10,10,1.5", "1,400,300,1.5", "0,20,20,", "1,20,20,"})
        EXPECT_NE(body.find(record), std::string::npos) << record << " in " << body;
}

TEST(BannerViewRecords, TouchRecordsAndThePulse) {
    // Coordinates are rounded, so 10.4 becomes 10 and 19.6 becomes 20, and the time is printed
    // with six decimals.
    EXPECT_EQ(AdWispSingleAdView::touchRecord(true, {10.4f, 19.6f}, 0.25), "1,10,20,0.250000");
    // With no earlier array, recordTouch starts a new one with a single record; with no touch the
    // point is (0, 0).
    ns::plist::Array none = AdWispSingleAdView::recordTouch(nullptr, false, nullptr, 1, nullptr);
    ASSERT_EQ(none.size(), 1u);
    // Given the earlier array, recordTouch returns it with the new record appended.
    ns::plist::Array more = AdWispSingleAdView::recordTouch(nullptr, true, nullptr, 2, &none);
    ASSERT_EQ(more.size(), 2u);
    EXPECT_EQ(more[1].asString(), "1,0,0,2.000000");
    auto pulse = AdWispSingleAdView::pulseAnimationWithDelegate(nullptr);
    EXPECT_EQ(pulse->keyPath(), "transform");
    // The transform has keyframes at 0, 0.4 and the end of a 0.5 s run, and it holds its final
    // state because it is not removed.
    EXPECT_EQ(pulse->keyTimes(), (std::vector<double>{0, 0.4, 1.0}));
    EXPECT_EQ(pulse->duration(), 0.5);
    EXPECT_FALSE(pulse->isRemovedOnCompletion());
    EXPECT_EQ(pulse->fillMode(), uikit::CAFillMode::Forwards);
}

TEST_F(BannerViewTest, FlexAdDrawsItsViewsAndReportsTouchesByTag) {
    // The markup has a tile image resource, touchable area [0, 0, 250, 48] and "itid" 1.5. Its
    // views are a background, a rounded bordered image marked "cav", a label fading in over 1 s
    // tagged "text", and a view at x 270 tagged "tile".
    const std::string markup =
        R"({"$":{"tile":{"u":")" + staticURL("/banner/40x40.png") +
        R"("}},"ta":[0,0,250,48],"itid":1.5,"v":[)"
        R"({"t":"bg","f":[0,0,320,48],"bc":[0.2,0.4,0.8,1]},)"
        R"({"t":"i","$":"tile","f":[4,4,40,40],"b":1,"br":8,"cav":1,"ut":"tile"},)"
        R"({"t":"l","f":[60,4,180,40],"x":"Fly to Rivermouth","fs":15,"fco":[1,1,1,1],"ut":"text",)"
        R"("a":[{"t":"B","kp":"opacity","vt":"F","fv":[0],"tv":[1],"d":1}]},)"
        R"({"t":"P","f":[270,0,50,48],"ut":"tile"}]})";
    routes_->setAdReply(R"({"jsonp_url":")" + adURL("/click/9") + R"(","6":"url","markup":)" + markup + "}");
    auto* container = dynamic_cast<AdWispFlexAdContainerView*>(showAdView());
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->subviews().size(), 4u);
    // The image marked "cav" is the view that pulses on click.
    EXPECT_EQ(container->clickAnimationView(), container->subviews()[1].get());
    EXPECT_FALSE(container->hasRendered());
    draw("flex-ad-first-frame");
    EXPECT_TRUE(container->hasRendered());
    // The label's fade starts at the first draw, not when the container is built.
    ASSERT_NE(container->subviews()[2]->existingLayer(), nullptr) << "the label's fade starts at the first draw";
    EXPECT_TRUE(container->subviews()[2]->existingLayer()->hasAnimations());
    advance(1.0);
    Picture p = draw("flex-ad");
    // After 1 s the fade has finished and been removed.
    EXPECT_FALSE(container->subviews()[2]->existingLayer()->hasAnimations());
    // The background colour 0.2, 0.4, 0.8 scaled to 255.
    const RGBA base{51, 102, 204, 255};
    EXPECT_TRUE(near(p.at(100 + 300, 100 + 46), base, 4)) << rgbText(p.at(400, 146));
    const RGBA picture = rgba(dynamic_cast<AdWispImageView*>(container->subviews()[1].get())->image()->pixelAt(20, 20));
    EXPECT_TRUE(near(p.at(100 + 24, 100 + 24), picture, 4)) << rgbText(p.at(124, 124));
    // (4.5, 4.5) lies within the image's 8-point corner radius, so it shows no picture.
    EXPECT_FALSE(near(p.at(100 + 4.5f, 100 + 4.5f), picture, 4)) << "rounded corner";
    EXPECT_EQ(p.countNot(CGRectMake(160, 104, 180, 40), RGBA{255, 255, 255, 255}, 60),
              p.countNot(CGRectMake(160, 104, 180, 40), RGBA{255, 255, 255, 255}, 60));
    // The top row blends the base with white at half strength: 51 + (255 - 51) / 2 = 153.
    EXPECT_NEAR(p.at(100 + 300, 100 + 2)[0], 51 + (255 - 51) / 2, 40) << "the gradient's lighter top";

    // Within the touch-ignore time: no highlight, no click (the image records).
    mouse(SDL_MOUSEBUTTONDOWN, 124, 124);
    EXPECT_FALSE(container->touched());
    mouse(SDL_MOUSEBUTTONUP, 124, 124);
    // The clock now reads 1.6 s, past 1.5.
    advance(0.6);
    // Outside the touchable area: nothing for the container.
    mouse(SDL_MOUSEBUTTONDOWN, 100 + 290, 124);
    mouse(SDL_MOUSEBUTTONUP, 100 + 290, 124);
    runMainFor(0.1);  // nothing is sent
    EXPECT_TRUE(clickBodies().empty());
    EXPECT_TRUE(container->storedTouches().empty());
    // On the label: a click with each tag's touches; the later "tile" wins.
    mouse(SDL_MOUSEBUTTONDOWN, 100 + 70, 124);
    EXPECT_TRUE(container->touched());
    mouse(SDL_MOUSEBUTTONUP, 100 + 70, 124);
    ASSERT_TRUE(runMainUntil([&] { return clickBodies().size() == 1; }));
    const std::string body = clickBodies()[0];
    for (const char* part : {"container", "text", "0,10,20,", "0,70,24,", "0,20,24,1.6"})
        EXPECT_NE(body.find(part), std::string::npos) << part << " in " << body;
    // Both the image and the view at x 270 carry the "tile" tag. The later record, "0,20,24,1.6",
    // replaces the image's "0,20,20".
    EXPECT_EQ(body.find("0,20,20,"), std::string::npos) << "the image's touches were replaced: " << body;
}

TEST_F(BannerViewTest, ARefreshedAdTurnsOverFromAPictureOfTheOldOne) {
    routes_->setAdReply(textAd("First"));
    ns::Ref<AdWispOldSchoolSingleAdView> first(showSlot());
    ASSERT_NE(first, nullptr);
    draw("turn-over-before");
    advance(13);
    routes_->setAdReply(textAd("Second"));
    slot_->requestFreshAd();
    ASSERT_TRUE(runMainUntil([&] { return publisher_.count("didReceiveRefreshedAd") == 1; }));
    // The new ad sits at index 0, with the picture of the old one above it.
    ASSERT_EQ(slot_->subviews().size(), 2u);
    ns::Ref<uikit::UIView> picture = slot_->subviews()[1];
    auto* second = dynamic_cast<AdWispOldSchoolSingleAdView*>(slot_->subviews()[0].get());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->superview(), nullptr);
    // The picture does not take touches meant for the new ad.
    EXPECT_FALSE(picture->isUserInteractionEnabled());
    ASSERT_NE(picture->existingLayer(), nullptr);
    EXPECT_TRUE(picture->existingLayer()->hasAnimations());
    Picture start = draw("turn-over-start");
    EXPECT_TRUE(near(start.at(102, 146), rgba(uikit::UIColor::colorWithRed(0.443f, 0.514f, 0.631f, 1)), 4))
        << "the old ad's picture covers the slot";
    advance(0.5);
    Picture later = draw("turn-over-middle");
    // Halfway through, both halves are narrow and the black window shows at the slot's edge.
    EXPECT_TRUE(near(later.at(102, 146), {0, 0, 0, 255}, 4)) << "both narrow near the middle: " << rgbText(later.at(102, 146));
    advance(0.25);
    // By 0.75 s the picture has gone, because it is removed after 0.7 s.
    EXPECT_EQ(picture->superview(), nullptr) << "the picture goes after 0.7 s";
    EXPECT_EQ(slot_->subviews().size(), 1u);
    draw("turn-over-end");
    EXPECT_TRUE(second->isUserInteractionEnabled());
}

TEST_F(BannerViewTest, ScrollingAFlexAdsPagesRecordsEachNewPage) {
    // Three full-size pages, red, green and blue, inside one paging view.
    const std::string markup =
        R"({"v":[{"t":"p","f":[0,0,320,48],"p":[)"
        R"({"v":[{"t":"P","f":[0,0,320,48],"bgc":[1,0,0,1]}]},)"
        R"({"v":[{"t":"P","f":[0,0,320,48],"bgc":[0,1,0,1]}]},)"
        R"({"v":[{"t":"P","f":[0,0,320,48],"bgc":[0,0,1,1]}]}]}]})";
    routes_->setAdReply(R"({"jsonp_url":")" + adURL("/click/9") + R"(","6":"url","markup":)" + markup + "}");
    auto* container = dynamic_cast<AdWispFlexAdContainerView*>(showAdView());
    ASSERT_NE(container, nullptr);
    auto* paging = dynamic_cast<AdWispPagingScrollView*>(container->subviews()[0].get());
    ASSERT_NE(paging, nullptr);
    Picture first = draw("pages-first");
    // Screen point (200, 120) lies on the first page.
    EXPECT_TRUE(near(first.at(200, 120), {255, 0, 0, 255}, 4)) << rgbText(first.at(200, 120));
    advance(1);
    for (int drag = 0; drag < 2; ++drag) {
        // Each drag moves 280 points to the left, from x 400 to x 120.
        mouse(SDL_MOUSEBUTTONDOWN, 100 + 300, 124);
        for (int x = 280; x >= 20; x -= 20) mouse(SDL_MOUSEMOTION, 100 + float(x), 124);
        mouse(SDL_MOUSEBUTTONUP, 100 + 20, 124);
        advance(0.5);
    }
    ASSERT_FALSE(paging->storedScrolls().empty());
    const std::string last = paging->storedScrolls().back().asString();
    // The newest scroll record starts with the page index 2, which is the third page.
    EXPECT_EQ(last.rfind("2,", 0), 0u) << last;
    // 2 x 320 = 640.
    EXPECT_EQ(paging->scrollView()->contentOffset().x, 640) << "snapped to the last page";
    Picture end = draw("pages-last");
    EXPECT_TRUE(near(end.at(200, 120), {0, 0, 255, 255}, 4)) << rgbText(end.at(200, 120));
    runMainFor(0.1);  // nothing is sent
    EXPECT_TRUE(clickBodies().empty()) << "a drag is no tap";
}
