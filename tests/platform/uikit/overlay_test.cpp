// A second window over the game's: drawn over it, taking the touches while
// key, sliding away and given back; a picture of the window; the slide-in
// layer transition; named view animations; screens presented over screens
// going with their presenter.
#include "UIKitTestSupport.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIControl.h"

using namespace uikit;

namespace {

// TapView counts touch endings, so a test can tell whether a tap reached the red view in the
// overlay rather than the game's window beneath it.
class TapView : public UIView {
public:
    int taps = 0;
    void touchesEnded(const TouchSet&, UIEvent*) override { ++taps; }
};

// StopLog keeps the finished flag of each animationDidStop call in order, so a single true entry
// means the animation stopped once and ran to its end.
class StopLog : public ns::Object, public CAAnimationDelegate {
public:
    bool init() { return true; }
    void animationDidStop(CAAnimation*, bool finished) override { stops.push_back(finished); }
    std::vector<bool> stops;
};

}  // namespace

class UIKitOverlay : public UIKitTest {
protected:
    // The game's window in blue with a landscape root, and a second window
    // (hidden) holding a red view over the left half of the landscape screen.
    void SetUp() override {
        UIKitTest::SetUp();
        ASSERT_TRUE(makeWindow());
        makeLandscapeRoot()->setBackgroundColor(UIColor{0, 0, 1, 1});
        // The overlay is the size of the game's window, hidden, with a clear background, so only
        // its subviews cover the game once it is shown.
        overlay_ = ns::adopt(ns::make<UIWindow>(window_->bounds()));
        overlay_->setHidden(true);
        overlay_->setBackgroundColor(UIColor::clearColor());
        // The page is a 1024 x 768 landscape view centred in the 768 x 1024 portrait window and
        // turned a quarter, so its own points are landscape points; red_ at (0, 0, 512, 768) in it
        // is the left half of the landscape screen.
        auto page = ns::adopt(ns::make<UIView>(CGRectZero));
        page->setBounds(CGRectMake(0, 0, 1024, 768));
        page->setCenter(CGPointMake(384, 512));
        page->setTransform(CGAffineTransformMakeRotation(1.5707964f));
        red_ = ns::adopt(ns::make<TapView>());
        red_->setFrame(CGRectMake(0, 0, 512, 768));
        red_->setBackgroundColor(UIColor{1, 0, 0, 1});
        page->addSubview(red_.get());
        overlay_->addSubview(page.get());
    }
    void TearDown() override {
        red_ = nullptr;
        overlay_ = nullptr;
        UIKitTest::TearDown();
    }
    ns::Ref<UIWindow> overlay_;
    ns::Ref<TapView> red_;
};

TEST_F(UIKitOverlay, SecondWindowDrawsOverTheFirstAndTakesTouchesWhileKey) {
    Picture hidden = draw();
    // While hidden, landscape (200, 300), inside red's half, still shows the game's blue.
    EXPECT_TRUE(near(hidden.at(200, 300), RGBA{0, 0, 255, 255})) << "a hidden window draws nothing";

    overlay_->makeKeyAndVisible();
    EXPECT_EQ(UIApplication::sharedApplication()->keyWindow(), overlay_.get());
    EXPECT_EQ(window_->overlayWindows(), std::vector<UIWindow*>{overlay_.get()});
    EXPECT_TRUE(overlay_->overlayWindows().empty()) << "only the window with the surface draws others";
    // The display driver composes the key window: the one with the surface
    // draws both.
    const unsigned frames = UIApplication::composedFrameCount();
    // displayFrame on the key overlay composes exactly one frame, and the picture is read from the
    // fixture's surface, which is where the overlay was drawn.
    EXPECT_TRUE(overlay_->displayFrame());
    EXPECT_EQ(UIApplication::composedFrameCount(), frames + 1);
    Picture p(surface_.get(), deviceScreen());
    EXPECT_TRUE(near(p.at(200, 300), RGBA{255, 0, 0, 255})) << rgbText(p.at(200, 300));
    // x = 800 lies past red's 512, and the overlay's clear background lets the blue through.
    EXPECT_TRUE(near(p.at(800, 300), RGBA{0, 0, 255, 255})) << "the game shows beside it: " << rgbText(p.at(800, 300));
    tap(200, 300);
    EXPECT_EQ(red_->taps, 1);

    // Half transparent, then slid away by its width.
    overlay_->setAlpha(0.5f);
    Picture half = draw();
    // Red at alpha 0.5 over opaque blue blends to about (128, 0, 128); the tolerance of 8 allows
    // for rounding.
    EXPECT_TRUE(near(half.at(200, 300), RGBA{128, 0, 128, 255}, 8)) << rgbText(half.at(200, 300));
    overlay_->setAlpha(1);
    // The frame moves a full portrait width, 768, to the left over 0.8 s; about halfway through,
    // red covers portrait x -384..384, that is landscape y 384..1152, so y = 100 shows blue and y
    // = 700 shows red.
    UIView::animateWithDuration(0.8, [&] { overlay_->setFrame(CGRectMake(-768, 0, 768, 1024)); });
    advance(0.4);
    UIApplication::sharedApplication()->displayTick();
    Picture sliding = draw();
    EXPECT_TRUE(near(sliding.at(200, 100), RGBA{0, 0, 255, 255}))
        << "the top has left: " << rgbText(sliding.at(200, 100));
    EXPECT_TRUE(near(sliding.at(200, 700), RGBA{255, 0, 0, 255})) << rgbText(sliding.at(200, 700));
    // Another 0.5 s passes the 0.8 s duration, so the slide ends before the window is given back.
    advance(0.5);
    UIApplication::sharedApplication()->displayTick();

    // Given back: the game's window is key and alone on screen.
    overlay_->setHidden(true);
    // With the overlay hidden and the game's window key again, a tap where red was adds no tap.
    window_->makeKeyWindow();
    Picture back = draw();
    EXPECT_TRUE(near(back.at(200, 700), RGBA{0, 0, 255, 255})) << rgbText(back.at(200, 700));
    tap(200, 700);
    EXPECT_EQ(red_->taps, 1);
}

TEST_F(UIKitOverlay, PictureOfTheWindowsAsShown) {
    overlay_->makeKeyAndVisible();
    const unsigned frames = UIApplication::composedFrameCount();
    // The snapshot renders the window without composing a frame, so the counter stays put, and the
    // image is in unturned portrait size.
    UIImage* picture = overlay_->snapshotImage();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(UIApplication::composedFrameCount(), frames) << "nothing was shown";
    EXPECT_EQ(picture->size().width, 768);
    EXPECT_EQ(picture->size().height, 1024);
    // Landscape (200, 300) is portrait (768 - 300, 200); (800, 300) is (468, 800).
    auto at = [&](int x, int y) {
        const UIColor c = picture->pixelAt(x, y);
        return RGBA{int(std::lround(c.r * 255)), int(std::lround(c.g * 255)), int(std::lround(c.b * 255)),
                    int(std::lround(c.a * 255))};
    };
    // Landscape (200, 300) is portrait (468, 200), in red's half; (800, 300) is (468, 800), beyond
    // it.
    EXPECT_TRUE(near(at(468, 200), RGBA{255, 0, 0, 255})) << rgbText(at(468, 200));
    EXPECT_TRUE(near(at(468, 800), RGBA{0, 0, 255, 255})) << rgbText(at(468, 800));
    // The corner is opaque although the overlay's background is clear, because the game's window
    // is drawn beneath it in the picture.
    EXPECT_EQ(at(0, 0)[3], 255) << "opaque";
}

TEST_F(UIKitOverlay, MoveInTransitionSlidesAlongTheLayersOwnAxes) {
    struct Case {
        CATransition::Subtype subtype;
        // The view starts shifted by its own height for top and bottom (40) and by its own width
        // for left and right (100).
        CGPoint startOffset;  // in the view's own points
    } cases[] = {{CATransition::Subtype::FromTop, {0, -40}},
                 {CATransition::Subtype::FromBottom, {0, 40}},
                 {CATransition::Subtype::FromLeft, {-100, 0}},
                 {CATransition::Subtype::FromRight, {100, 0}}};
    for (const auto& c : cases) {
        auto view = ns::adopt(ns::make<UIView>(CGRectMake(0, 0, 100, 40)));
        view->setCenter(CGPointMake(300, 200));
        view->setTransform(CGAffineTransformMakeRotation(1.5707964f));  // turned as the game's views are
        auto log = ns::makeRef<StopLog>();
        auto t = ns::makeRef<CATransition>(CATransition::Type::MoveIn, c.subtype);
        t->setDuration(0.8);
        t->setDelegate(log.get());
        view->layer()->addAnimation(t.get(), "transition");
        // present overwrites the passed values with what the layer currently shows, so the corner
        // follows the running transition and not the model.
        auto shownCorner = [&] {
            CGPoint center = view->center();
            CGRect bounds = view->bounds();
            CGAffineTransform turn = view->transform();
            float alpha = 1;
            UIColor bg;
            view->layer()->present(center, bounds, turn, alpha, bg);
            // Where the view's own top-left corner is shown, in its parent's points.
            CGPoint p = CGPointApplyAffineTransform(CGPointMake(-50, -20), turn);
            return CGPointMake(p.x + center.x, p.y + center.y);
        };
        // rest is the same corner taken from the model transform at the centre (300, 200) that the
        // view was given.
        const CGPoint rest = [&] {
            CGPoint p = CGPointApplyAffineTransform(CGPointMake(-50, -20), view->transform());
            return CGPointMake(p.x + 300, p.y + 200);
        }();
        const CGPoint start = shownCorner();
        // The offset in the view's own points, turned by a quarter: (x, y) -> (-y, x).
        EXPECT_NEAR(start.x - rest.x, -c.startOffset.y, 0.01);
        EXPECT_NEAR(start.y - rest.y, c.startOffset.x, 0.01);
        advance(0.4);
        const CGPoint mid = shownCorner();
        // At 0.4 s of 0.8 s the shown offset is exactly half of the start offset.
        EXPECT_NEAR(mid.x - rest.x, -c.startOffset.y / 2, 0.01);
        EXPECT_NEAR(mid.y - rest.y, c.startOffset.x / 2, 0.01);
        // 0.81 s in total passes the duration, so the delegate has one finished stop and the
        // corner is back at rest.
        advance(0.41);
        EXPECT_EQ(log->stops, std::vector<bool>{true});
        const CGPoint end = shownCorner();
        EXPECT_NEAR(end.x, rest.x, 0.01);
        EXPECT_NEAR(end.y, rest.y, 0.01);
    }
}

TEST_F(UIKitOverlay, NamedViewAnimationsTellTheirStop) {
    auto view = ns::adopt(ns::make<UIView>(CGRectMake(0, 0, 100, 40)));
    window_->addSubview(view.get());
    std::vector<std::string> stops;
    auto note = [&](const std::string& id, bool finished) { stops.push_back(id + (finished ? " done" : " cut")); };
    UIView::beginAnimations("LandingPageFadeOut");
    UIView::setAnimationDuration(0.4);
    UIView::setAnimationDidStopHandler(note);
    view->setAlpha(0);
    UIView::commitAnimations();
    UIView::beginAnimations("NothingToDo");
    UIView::setAnimationDuration(0.2);
    UIView::setAnimationDidStopHandler(note);
    UIView::commitAnimations();
    advance(0.3);
    // At 0.3 s only the empty 0.2 s block has ended; the 0.4 s fade is still running.
    EXPECT_EQ(stops, std::vector<std::string>{"NothingToDo done"}) << "an empty block ends after its duration";
    // This block sets alpha while the fade runs, so the fade is reported as cut at once and the
    // new block reports done after its own 0.4 s.
    UIView::beginAnimations("Taken over");
    UIView::setAnimationDuration(0.4);
    UIView::setAnimationDidStopHandler(note);
    view->setAlpha(1);
    UIView::commitAnimations();
    advance(0.05);
    EXPECT_EQ(stops, (std::vector<std::string>{"NothingToDo done", "LandingPageFadeOut cut"}));
    advance(0.5);
    EXPECT_EQ(stops.back(), "Taken over done");
}

TEST_F(UIKitOverlay, StatusBarOrientationChangeIsPostedAfter) {
    // Both start at -1, so a value left unchanged shows the observer never ran.
    int heard = -1, barThen = -1;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        UIApplicationDidChangeStatusBarOrientationNotification, nullptr, [&](NSNotification* n) {
            barThen = UIApplication::sharedApplication()->statusBarOrientation();
            heard = n->userInfo().at("UIApplicationStatusBarOrientationUserInfoKey").asInteger();
        });
    UIApplication::sharedApplication()->setStatusBarOrientation(4);
    // The observer runs within the setter, after the new orientation is in place, and the userInfo
    // carries the previous value.
    EXPECT_EQ(barThen, 4);
    EXPECT_EQ(heard, 3) << "the old orientation";
    NSNotificationCenter::defaultCenter()->removeObserverToken(token);
}

TEST_F(UIKitOverlay, DismissingAScreenTakesTheScreensItPresented) {
    auto base = ns::adopt(ns::make<UIViewController>());
    base->view()->setFrame(window_->bounds());
    window_->addSubview(base->view());
    UIViewController::sendWillAppear(base.get(), false);
    UIViewController::sendDidAppear(base.get(), false);
    auto first = ns::adopt(ns::make<UIViewController>());
    auto second = ns::adopt(ns::make<UIViewController>());
    // The chain base, first, second: dismissing from base takes down both presented screens, not
    // only the one base presented.
    base->presentModalViewController(first.get(), false);
    first->presentModalViewController(second.get(), false);
    ASSERT_EQ(first->modalViewController(), second.get());
    ASSERT_NE(second->view()->window(), nullptr);
    base->dismissModalViewControllerAnimated(false);
    EXPECT_EQ(base->modalViewController(), nullptr);
    EXPECT_EQ(first->modalViewController(), nullptr);
    EXPECT_EQ(second->parentViewController(), nullptr);
    EXPECT_EQ(first->view()->window(), nullptr);
    EXPECT_EQ(second->view()->window(), nullptr);
    // second was showing through first, yet after the dismissal it no longer counts as appearing.
    EXPECT_FALSE(second->isAppearing());
}
