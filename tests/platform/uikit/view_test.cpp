// The view tree: geometry under the landscape turn, the tree's order and
// hooks, hit-testing, autoresizing, animations, the notification centre and
// when frames are drawn.
#include <string>
#include <vector>

#include "UIKitTestSupport.h"
#include "platform/foundation/Selector.h"
#include "platform/uikit/NSNotificationCenter.h"
#include "platform/uikit/UIView.h"

namespace {

using namespace uikit;

// The rotations used here leave small float errors, so points count as equal when they are within
// 1e-3 on both axes.
bool samePoint(CGPoint a, CGPoint b) { return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f; }

class UIKitView : public UIKitTest {};

// Logs its tree hooks.
class HookView : public UIView {
public:
    // Must point at a live vector before the view enters any tree, because every hook writes to
    // it.
    std::vector<std::string>* log = nullptr;
    std::string name;
    // The window passed in is the one being moved to, and "-" means the view is leaving its
    // window.
    void willMoveToWindow(UIWindow* w) override { log->push_back(name + ".willMoveToWindow(" + (w ? "w" : "-") + ")"); }
    void didMoveToWindow() override { log->push_back(name + ".didMoveToWindow(" + (window() ? "w" : "-") + ")"); }
    void didMoveToSuperview() override { log->push_back(name + ".didMoveToSuperview"); }
};

TEST_F(UIKitView, PointsMapThroughTheLandscapeTurnBothWays) {
    ASSERT_NE(makeWindow(), nullptr);
    UIView* root = makeLandscapeRoot();
    // The turned root covers the portrait window exactly.
    const CGRect f = root->frame();
    EXPECT_TRUE(samePoint(f.origin, CGPointZero));
    EXPECT_NEAR(f.size.width, 768, 1e-3);
    EXPECT_NEAR(f.size.height, 1024, 1e-3);

    UIView* child = ns::create<UIView>(CGRectMake(10, 20, 100, 50));
    root->addSubview(child);
    // Landscape (x, y) lies at portrait (768 - y, x): the landscape top left is
    // the portrait window's top right.
    const struct {
        CGPoint local, window;
    } cases[] = {{{0, 0}, {748, 10}}, {{5, 5}, {743, 15}}, {{100, 50}, {698, 110}}};
    for (const auto& c : cases) {
        EXPECT_TRUE(samePoint(child->convertPointToView(c.local, nullptr), c.window));
        EXPECT_TRUE(samePoint(child->convertPointFromView(c.window, nullptr), c.local));
    }
    EXPECT_EQ(window_->hitTest(CGPointMake(743, 15), nullptr), child);
    // Portrait (700, 200) is landscape (200, 68), which lies to the right of the child's span from
    // x = 10 to 110, so the root is hit.
    EXPECT_EQ(window_->hitTest(CGPointMake(700, 200), nullptr), root);
    // Between two views of the tree, and rectangles (upright after the turn).
    UIView* other = ns::create<UIView>(CGRectMake(500, 300, 10, 10));
    root->addSubview(other);
    // The child's origin is (10, 20) and the other view's origin is (500, 300), so the offset
    // between them is (-490, -280).
    EXPECT_TRUE(samePoint(child->convertPointToView(CGPointMake(0, 0), other), CGPointMake(-490, -280)));
    const CGRect r = child->convertRectToView(child->bounds(), nullptr);
    // The child spans landscape (10, 20) to (110, 70). That becomes portrait x from 698 to 748 and
    // y from 10 to 110, so the turned rectangle is 50 wide and 100 high.
    EXPECT_TRUE(samePoint(r.origin, CGPointMake(698, 10)));
    EXPECT_NEAR(r.size.width, 50, 1e-3);
    EXPECT_NEAR(r.size.height, 100, 1e-3);
}

TEST_F(UIKitView, ReAddingBringsToFrontAndWindowHooksComeOnce) {
    ASSERT_NE(makeWindow(), nullptr);
    std::vector<std::string> log;
    auto make = [&](const char* name) {
        HookView* v = ns::create<HookView>(CGRectMake(0, 0, 10, 10));
        v->log = &log;
        v->name = name;
        return v;
    };
    HookView* parent = make("parent");
    HookView* a = make("a");
    HookView* b = make("b");
    parent->addSubview(a);
    parent->addSubview(b);
    // The parent is in no window yet, so only the superview hooks fire.
    EXPECT_EQ(log, (std::vector<std::string>{"a.didMoveToSuperview", "b.didMoveToSuperview"}));
    log.clear();
    // Entering the window reaches the whole subtree, parent first.
    window_->addSubview(parent);
    // Every will-hook in the subtree fires before any did-hook. The parent's didMoveToSuperview
    // comes last of all.
    EXPECT_EQ(log, (std::vector<std::string>{"parent.willMoveToWindow(w)", "a.willMoveToWindow(w)",
                                             "b.willMoveToWindow(w)", "parent.didMoveToWindow(w)",
                                             "a.didMoveToWindow(w)", "b.didMoveToWindow(w)",
                                             "parent.didMoveToSuperview"}));
    log.clear();
    // Adding again only reorders: no hooks.
    parent->addSubview(a);
    window_->addSubview(parent);
    EXPECT_TRUE(log.empty());
    ASSERT_EQ(parent->subviews().size(), 2u);
    // Re-adding a moved it to the end of the list, which is the front, and left b at the back.
    EXPECT_EQ(parent->subviews()[0].get(), b);
    EXPECT_EQ(parent->subviews()[1].get(), a);
    // sendSubviewToBack puts a at index 0. insertSubviewAbove(a, b) then places a just after b, at
    // index 1.
    parent->sendSubviewToBack(a);
    EXPECT_EQ(parent->subviews()[0].get(), a);
    parent->insertSubviewAbove(a, b);
    EXPECT_EQ(parent->subviews()[1].get(), a);
    // A view cannot go inside its own subtree.
    a->addSubview(parent);
    // The refused add leaves the parent where it was.
    EXPECT_EQ(parent->superview(), window_.get());
    // Leaving the window.
    ns::Ref<HookView> keep(b);
    b->removeFromSuperview();
    EXPECT_EQ(log, (std::vector<std::string>{"b.willMoveToWindow(-)", "b.didMoveToWindow(-)", "b.didMoveToSuperview"}));
    EXPECT_EQ(b->superview(), nullptr);
    // viewWithTag checks the view itself as well: the parent's tag was never set and is 0.
    EXPECT_EQ(parent->viewWithTag(0), parent);
    a->setTag(7);
    EXPECT_EQ(parent->viewWithTag(7), a);
    EXPECT_EQ(parent->viewWithTag(8), nullptr);
}

TEST_F(UIKitView, HitTestingSkipsHiddenFaintAndInertViews) {
    UIView* parent = ns::create<UIView>(CGRectMake(0, 0, 100, 100));
    UIView* back = ns::create<UIView>(CGRectMake(0, 0, 50, 50));
    UIView* front = ns::create<UIView>(CGRectMake(0, 0, 50, 50));
    parent->addSubview(back);
    parent->addSubview(front);
    struct Case {
        const char* what;
        std::function<void()> change;
        UIView* expected;
    };
    // Front was added last, so it is on top. An alpha of 0.005 falls below the 0.01 cutoff. When
    // the parent is inert, nothing in its subtree can be hit.
    const std::vector<Case> cases = {
        {"front in front", [] {}, front},
        {"hidden", [&] { front->setHidden(true); }, back},
        {"alpha below 0.01", [&] { front->setAlpha(0.005f); }, back},
        {"no interaction", [&] { front->setUserInteractionEnabled(false); }, back},
        {"inert parent", [&] { parent->setUserInteractionEnabled(false); }, nullptr},
    };
    // Each case starts from all three views visible, opaque and interactive, and then applies only
    // its own change.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (UIView* v : {parent, back, front}) {
            v->setHidden(false);
            v->setAlpha(1);
            v->setUserInteractionEnabled(true);
        }
        c.change();
        EXPECT_EQ(parent->hitTest(CGPointMake(10, 10), nullptr), c.expected);
    }
    // Outside the bounds, even where a subview hangs out.
    parent->setUserInteractionEnabled(true);
    UIView* out = ns::create<UIView>(CGRectMake(90, 90, 50, 50));
    parent->addSubview(out);
    // (95, 95) lies inside both the parent and the subview that hangs out. (120, 120) lies inside
    // that subview only, outside the parent's 100 x 100 bounds, so nothing is hit.
    EXPECT_EQ(parent->hitTest(CGPointMake(95, 95), nullptr), out);
    EXPECT_EQ(parent->hitTest(CGPointMake(120, 120), nullptr), nullptr);
}

TEST_F(UIKitView, AutoresizingSharesTheChangeAmongFlexibleParts) {
    struct Case {
        unsigned mask;
        CGRect expected;  // child of (10, 20, 100, 50) in a 200 x 100 parent grown to 300 x 160
    };
    // The parent grows by 100 in width and 60 in height. Flexible size gives 100 + 100 = 200 by 50
    // + 60 = 110. Flexible left and top margins give x = 10 + 100 = 110 and y = 20 + 60 = 80.
    const Case cases[] = {
        {UIViewAutoresizingNone, CGRectMake(10, 20, 100, 50)},
        {UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight, CGRectMake(10, 20, 200, 110)},
        {UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin, CGRectMake(110, 80, 100, 50)},
        // Both margins: in proportion to their lengths (10 and 90; 20 and 30).
        {UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
             UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin,
         CGRectMake(20, 44, 100, 50)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        UIView* parent = ns::create<UIView>(CGRectMake(0, 0, 200, 100));
        UIView* child = ns::create<UIView>(CGRectMake(10, 20, 100, 50));
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        parent->setBounds(CGRectMake(0, 0, 300, 160));
        const CGRect f = child->frame();
        EXPECT_NEAR(f.origin.x, c.expected.origin.x, 1e-3);
        EXPECT_NEAR(f.origin.y, c.expected.origin.y, 1e-3);
        EXPECT_NEAR(f.size.width, c.expected.size.width, 1e-3);
        EXPECT_NEAR(f.size.height, c.expected.size.height, 1e-3);
        // Resizing the bounds also marks the parent as needing layout.
        EXPECT_TRUE(parent->needsLayout());
    }
}

TEST_F(UIKitView, AnimationsShowTheWayWhileTheModelHasTheEnd) {
    UIView* v = ns::create<UIView>(CGRectMake(0, 0, 10, 10));  // centre (5, 5)
    std::vector<std::string> log;
    UIView::animateWithDuration(
        1.0, [&] { v->setCenter(CGPointMake(105, 5)); },
        [&](bool finished) { log.push_back(std::string("centre ") + (finished ? "finished" : "cut")); },
        UIViewAnimationCurve::Linear);
    EXPECT_EQ(v->center().x, 105);  // the model is at the end at once
    EXPECT_TRUE(v->isAnimating());
    EXPECT_TRUE(UIApplication::sharedApplication()->isDisplayDriverRunning());
    advance(0.25);
    // The linear move from 5 to 105 over one second is at 5 + 100 × 0.25 = 30 after a quarter of a
    // second.
    EXPECT_NEAR(v->presentationCenter().x, 30, 0.5);
    // A new change of the same property takes over from where the screen is.
    UIView::animateWithDuration(
        0.5, [&] { v->setCenter(CGPointMake(5, 5)); },
        [&](bool finished) { log.push_back(std::string("back ") + (finished ? "finished" : "cut")); },
        UIViewAnimationCurve::EaseIn);
    advance(1.0 / 60);
    // One tick into the new animation, the old one has reported that it was cut short, and the
    // screen has not jumped.
    EXPECT_EQ(log, std::vector<std::string>{"centre cut"});
    EXPECT_NEAR(v->presentationCenter().x, 30, 0.5);
    advance(0.25 - 1.0 / 60);  // half-way, eased in: a quarter of the way
    // The remaining distance from 30 to 5 is 25, and a quarter of that is 6.25, so the view should
    // be at 23.75, within 0.7.
    EXPECT_NEAR(v->presentationCenter().x, 30 - 25 * 0.25, 0.7);
    // By now 0.55 s have passed in a 0.5 s animation, so it has finished at 5.
    advance(0.3);
    EXPECT_EQ(log, (std::vector<std::string>{"centre cut", "back finished"}));
    EXPECT_FALSE(v->isAnimating());
    EXPECT_EQ(v->presentationCenter().x, 5);

    // The platform's older form: begin, settings, commit, a delegate selector.
    class Delegate : public ns::Object {
    public:
        bool init() { return true; }
        void stopped() { ++count; }
        int count = 0;
    };
    auto delegate = ns::adopt(ns::make<Delegate>());
    UIView::beginAnimations();
    UIView::setAnimationDuration(0.5);
    UIView::setAnimationDelay(0.5);
    UIView::setAnimationDelegate(delegate, NS_SEL(Delegate::stopped));
    v->setAlpha(0);
    UIView::commitAnimations();
    advance(0.4);
    // With a 0.5 s delay, nothing has moved 0.4 s after the commit.
    EXPECT_EQ(v->presentationAlpha(), 1);  // still waiting out the delay
    advance(0.35);
    // At 0.75 s the fade is half-way through its 0.5 s, so the alpha lies strictly between 0 and
    // 1.
    EXPECT_GT(v->presentationAlpha(), 0);
    EXPECT_LT(v->presentationAlpha(), 1);
    EXPECT_EQ(delegate->count, 0);
    advance(0.3);
    // At 1.05 s the delay plus the duration, 1.0 s, has passed, and the delegate's selector has
    // run exactly once.
    EXPECT_EQ(delegate->count, 1);
    // A change outside a block is immediate.
    v->setAlpha(0.5f);
    EXPECT_EQ(v->presentationAlpha(), 0.5f);
}

TEST_F(UIKitView, NotificationsReachObserversThatAreStillThere) {
    class Observer : public ns::Object {
    public:
        bool init(std::string name, std::vector<std::string>* log) {
            name_ = std::move(name);
            log_ = log;
            return true;
        }
        // Casts the posted object to an NSNotification and logs "name:notification". It adds
        // "/level" when the user info has a "level" entry, then runs the optional hook.
        void note(ns::Object* n) {
            auto* notification = static_cast<NSNotification*>(n);
            std::string text = name_ + ":" + notification->name();
            const auto& info = notification->userInfo();
            if (auto it = info.find("level"); it != info.end()) text += "/" + std::to_string(it->second.asInteger());
            log_->push_back(text);
            if (onNote) onNote();
        }
        std::function<void()> onNote;

    private:
        std::string name_;
        std::vector<std::string>* log_ = nullptr;
    };
    std::vector<std::string> log;
    auto* center = NSNotificationCenter::defaultCenter();
    auto a = ns::adopt(ns::make<Observer>("a", &log));
    auto b = ns::adopt(ns::make<Observer>("b", &log));
    auto c = ns::adopt(ns::make<Observer>("c", &log));
    auto sender = ns::adopt(ns::make<Observer>("sender", &log));
    // The retain count before any observer is added, to compare against after the three adds.
    const unsigned retains = a->retainCount();
    center->addObserver(a, NS_SEL(Observer::note), "Go");
    center->addObserver(b, NS_SEL(Observer::note), "Go", sender);  // only from that sender
    center->addObserver(c, NS_SEL(Observer::note), "Go");
    EXPECT_EQ(a->retainCount(), retains);  // observers are not retained

    center->postNotificationName("Go", nullptr, {{"level", 3}});
    // Posted with no sender, so b, which waits for a particular sender, is skipped.
    EXPECT_EQ(log, (std::vector<std::string>{"a:Go/3", "c:Go/3"}));
    log.clear();
    // a removes c during the post: c is not called; a removes itself too.
    a->onNote = [&] {
        center->removeObserver(c);
        center->removeObserver(a);
    };
    center->postNotificationName("Go", sender);
    // a runs first and removes c and itself. b still hears, because the post comes from its
    // sender, and c is never called.
    EXPECT_EQ(log, (std::vector<std::string>{"a:Go", "b:Go"}));
    log.clear();
    // A block observer, removed by its token from inside its own call.
    NSNotificationCenter::Token token = 0;
    token = center->addObserverForName("Go", nullptr, [&](NSNotification*) {
        log.push_back("block");
        center->removeObserverToken(token);
    });
    center->postNotificationName("Go", sender);
    center->postNotificationName("Go", sender);
    // On the second post, a and c are already gone and the block has removed itself, so only b
    // hears.
    EXPECT_EQ(log, (std::vector<std::string>{"b:Go", "block", "b:Go"}));
    center->removeObserver(b);
    // Removing b leaves the centre with no observers, including none left over from the block.
    EXPECT_EQ(center->observerCount(), 0u);
}

TEST_F(UIKitView, FramesAreDrawnOnlyWhenSomethingChangedOrAnimates) {
    ASSERT_NE(makeWindow(), nullptr);
    UIView* v = ns::create<UIView>(CGRectMake(0, 0, 10, 10));
    window_->addSubview(v);
    UIApplication* app = UIApplication::sharedApplication();
    advance(0.1);
    const unsigned start = UIApplication::composedFrameCount();
    // Adding the view to the window caused at least one first frame.
    EXPECT_GE(start, 1u);
    advance(1.0);  // nothing changes: no frame, and the driver rests
    EXPECT_EQ(UIApplication::composedFrameCount(), start);
    EXPECT_FALSE(app->isDisplayDriverRunning());

    v->setBackgroundColor(UIColor::redColor());
    advance(1.0);
    // One change composes exactly one frame.
    EXPECT_EQ(UIApplication::composedFrameCount(), start + 1);

    // While something animates, a frame each tick (60 a second), then rest.
    UIView::animateWithDuration(0.5, [&] { v->setCenter(CGPointMake(100, 100)); });
    advance(1.0);
    // The first frame and the red frame are subtracted. Half a second at 60 frames a second is
    // about 30 frames, hence the bounds of 29 to 33.
    const unsigned animated = UIApplication::composedFrameCount() - start - 1;
    EXPECT_GE(animated, 29u);
    EXPECT_LE(animated, 33u);
    EXPECT_FALSE(app->isDisplayDriverRunning());

    // Someone else composing (the engine's director) stands in for the driver.
    v->setAlpha(0.5f);
    const unsigned before = UIApplication::composedFrameCount();
    window_->displayFrame();
    advance(1.0 / 60);
    // Between the direct displayFrame and one tick, exactly one frame is counted for the alpha
    // change.
    EXPECT_EQ(UIApplication::composedFrameCount(), before + 1);
    // Views outside any window ask for nothing.
    ns::create<UIView>(CGRectZero)->setAlpha(0.2f);
    EXPECT_FALSE(UIApplication::needsDisplay());
}

}  // namespace
