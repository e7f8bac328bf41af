// Touch dispatch: order by priority (newest first among equals), claiming and
// swallowing, standard sets, changes queued during a dispatch and applied in
// the order asked, and the view's touches reaching the dispatcher.
#include "ViewTestSupport.h"
#include "platform/uikit/EventPump.h"

namespace {

using Log = std::vector<std::string>;

class TouchDispatch : public ViewTest {
protected:
    CCTouchDispatcher* dispatcher() { return CCTouchDispatcher::sharedDispatcher(); }
    TouchLogger* logger(const std::string& name, bool claims = true) {
        return ns::create<TouchLogger>(name, &log, claims);
    }
    UITouch* touch() { return ns::create<UITouch>(); }
    UIEvent* event() { return ns::create<UIEvent>(); }
    void send(int phase, const TouchSet& touches) { dispatcher()->touches(touches, event(), phase); }
    Log take() { return std::exchange(log, {}); }
    Log log;
};

TEST_F(TouchDispatch, LowerPriorityFirstAndTheNewestFirstAmongEquals) {
    TouchLogger* a = logger("a", false);
    TouchLogger* b = logger("b", false);
    TouchLogger* c = logger("c", false);
    TouchLogger* game = logger("game", false);
    TouchLogger* button = logger("button", false);
    dispatcher()->addTargetedDelegate(a, 0, true);
    dispatcher()->addTargetedDelegate(b, 0, true);
    dispatcher()->addTargetedDelegate(c, -1, true);
    // The play layer and then a button, both at INT_MIN + 1: the button is asked first.
    dispatcher()->addTargetedDelegate(game, INT_MIN + 1, true);
    dispatcher()->addTargetedDelegate(button, INT_MIN + 1, true);
    send(kCCTouchBegan, {touch()});
    EXPECT_EQ(take(), (Log{"button.began", "game.began", "c.began", "b.began", "a.began"}));
    EXPECT_EQ(dispatcher()->targetedHandlers().front()->priority(), -2147483647);
}

TEST_F(TouchDispatch, ClaimedTouchesGoToTheirHandlerAndSwallowingHidesThem) {
    TouchLogger* after = logger("after", false);
    TouchLogger* standard = logger("std");
    UITouch* t1 = touch();
    UITouch* t2 = touch();
    dispatcher()->addTargetedDelegate(after, 1, true);
    dispatcher()->addStandardDelegate(standard, 0);
    // The swallower claims only t1.
    struct Picky : TouchLogger {
        UITouch* wanted = nullptr;
        bool ccTouchBegan(UITouch* t, UIEvent* e) override {
            TouchLogger::ccTouchBegan(t, e);
            return t == wanted;
        }
    };
    auto* picky = ns::create<Picky>("s", &log);
    picky->wanted = t1;
    dispatcher()->addTargetedDelegate(picky, 0, true);

    send(kCCTouchBegan, {t1, t2});
    // t1: claimed and swallowed; t2: asked everywhere and left to the standard delegate.
    EXPECT_EQ(take(), (Log{"s.began", "s.began", "after.began", "std.touchesBegan(1)"}));
    ASSERT_EQ(standard->standardSets.back().size(), 1u);
    EXPECT_EQ(standard->standardSets.back()[0], t2);

    send(kCCTouchMoved, {t1, t2});
    EXPECT_EQ(take(), (Log{"s.moved", "std.touchesMoved(1)"}));
    send(kCCTouchEnded, {t1});
    EXPECT_EQ(take(), (Log{"s.ended"}));  // every touch swallowed: no standard call
    send(kCCTouchMoved, {t1});
    EXPECT_EQ(take(), (Log{"std.touchesMoved(1)"}));  // the claim ended with the touch
}

TEST_F(TouchDispatch, NonSwallowingClaimsAndMissingPhases) {
    TouchLogger* first = logger("first");
    TouchLogger* second = logger("second");
    first->targetedBits = kCCTouchBeganBit | kCCTouchEndedBit;  // no moved, no cancelled
    dispatcher()->addTargetedDelegate(second, 1, false);
    dispatcher()->addTargetedDelegate(first, 0, true);
    UITouch* t = touch();
    send(kCCTouchBegan, {t});
    EXPECT_EQ(take(), (Log{"first.began"}));  // claimed and swallowed

    // Without ccTouchMoved the claim stays and still swallows the move.
    send(kCCTouchMoved, {t});
    EXPECT_TRUE(take().empty());
    send(kCCTouchCancelled, {t});
    EXPECT_TRUE(take().empty());  // claim ended silently
    send(kCCTouchMoved, {t});
    EXPECT_TRUE(take().empty());  // nobody claims it any more

    // A claim without swallowing: the handlers after it are asked too.
    dispatcher()->removeDelegate(first);
    UITouch* u = touch();
    TouchLogger* third = logger("third");
    dispatcher()->addTargetedDelegate(third, 2, true);
    send(kCCTouchBegan, {u});
    EXPECT_EQ(take(), (Log{"second.began", "third.began"}));
    send(kCCTouchEnded, {u});
    EXPECT_EQ(take(), (Log{"second.ended", "third.ended"}));
}

TEST_F(TouchDispatch, StandardDelegatesGetTheEventsOwnSetWhenAlone) {
    TouchLogger* a = logger("a");
    TouchLogger* b = logger("b");
    b->targetedBits = 0;
    dispatcher()->addStandardDelegate(a, 5);
    dispatcher()->addStandardDelegate(b, 5);
    TouchSet set{touch(), touch()};
    dispatcher()->touchesBegan(set, event());
    dispatcher()->touchesEnded(set, event());
    EXPECT_EQ(take(), (Log{"b.touchesBegan(2)", "a.touchesBegan(2)", "b.touchesEnded(2)", "a.touchesEnded(2)"}));
    EXPECT_EQ(a->standardSets[0], set);

    dispatcher()->setDispatchEvents(false);
    dispatcher()->touchesBegan(set, event());
    EXPECT_TRUE(take().empty());
    dispatcher()->setDispatchEvents(true);
    EXPECT_CC_ASSERT(send(4, set), "Invalid idx value");
    EXPECT_FALSE(dispatcher()->isLocked());
}

TEST_F(TouchDispatch, ChangesDuringADispatchWaitForItsEnd) {
    TouchLogger* a = logger("a", false);
    TouchLogger* late = logger("late", false);
    dispatcher()->addTargetedDelegate(a, 0, true);
    // a removes itself and adds `late` while the first of two touches begins.
    int calls = 0;
    a->onBegan = [&](UITouch*) {
        if (++calls > 1) return;
        dispatcher()->removeDelegate(a);
        dispatcher()->addTargetedDelegate(late, -5, true);
        EXPECT_TRUE(dispatcher()->isLocked());
    };
    send(kCCTouchBegan, {touch(), touch()});
    // a saw both touches; late saw nothing of this event.
    EXPECT_EQ(take(), (Log{"a.began", "a.began"}));
    send(kCCTouchBegan, {touch()});
    EXPECT_EQ(take(), (Log{"late.began"}));
}

// Queued additions and removals apply in the order they were asked for.
TEST_F(TouchDispatch, QueuedChangesApplyInTheOrderAsked) {
    TouchLogger* host = logger("host", false);
    TouchLogger* x = logger("x", false);
    TouchLogger* y = logger("y", false);
    dispatcher()->addTargetedDelegate(host, 0, false);
    host->onBegan = [&](UITouch*) {
        // Added and removed again: stays removed.
        dispatcher()->addTargetedDelegate(x, 1, false);
        dispatcher()->removeDelegate(x);
        // Removed, then added: present afterwards.
        dispatcher()->removeDelegate(y);
        dispatcher()->addStandardDelegate(y, 1);
        host->onBegan = nullptr;
    };
    send(kCCTouchBegan, {touch()});
    take();
    EXPECT_EQ(dispatcher()->targetedHandlers().size(), 1u);  // host only
    ASSERT_EQ(dispatcher()->standardHandlers().size(), 1u);
    EXPECT_EQ(dispatcher()->standardHandlers()[0]->delegate(), y);

    // removeAll during a dispatch also drops what was queued before it,
    // but not what was asked for after it.
    host->onBegan = [&](UITouch*) {
        dispatcher()->addTargetedDelegate(x, 1, false);
        dispatcher()->removeAllDelegates();
        dispatcher()->addStandardDelegate(x, 3);
        host->onBegan = nullptr;
    };
    send(kCCTouchBegan, {touch()});
    EXPECT_TRUE(dispatcher()->targetedHandlers().empty());
    ASSERT_EQ(dispatcher()->standardHandlers().size(), 1u);
    EXPECT_EQ(dispatcher()->standardHandlers()[0]->priority(), 3);
}

TEST_F(TouchDispatch, DuplicateRegistrationsFailWithoutStoppingTheQueue) {
    TouchLogger* a = logger("a", false);
    TouchLogger* b = logger("b", false);
    dispatcher()->addTargetedDelegate(a, 0, true);
    EXPECT_NS_EXCEPTION(dispatcher()->addTargetedDelegate(a, 3, false), "NSInvalidArgumentException",
                        "Delegate already added to touch dispatcher.");
    EXPECT_EQ(dispatcher()->targetedHandlers().size(), 1u);
    dispatcher()->addStandardDelegate(a, 0);  // the other list is fine

    a->onBegan = [&](UITouch*) {
        dispatcher()->addTargetedDelegate(a, 1, true);  // queued duplicate
        dispatcher()->addTargetedDelegate(b, 1, true);  // queued after it: still added
        a->onBegan = nullptr;
    };
    EXPECT_NS_EXCEPTION(send(kCCTouchBegan, {touch()}), "NSInvalidArgumentException",
                        "Delegate already added to touch dispatcher.");
    EXPECT_FALSE(dispatcher()->isLocked());
    EXPECT_EQ(dispatcher()->targetedHandlers().size(), 2u);
    take();
    send(kCCTouchBegan, {touch()});
    EXPECT_EQ(take(), (Log{"a.began", "b.began", "a.touchesBegan(1)"}));

    EXPECT_CC_ASSERT(dispatcher()->setPriority(1, a), "Set priority no implemented yet. Don't forget to report this bug!");
    EXPECT_CC_ASSERT(dispatcher()->addTargetedDelegate(nullptr, 0, true), "Touch delegate may not be nil");
    dispatcher()->removeDelegate(nullptr);
}

// A callback that fails must not leave the lists locked for good.
TEST_F(TouchDispatch, AFailingCallbackLeavesTheDispatcherUsable) {
    TouchLogger* a = logger("a", false);
    TouchLogger* b = logger("b", false);
    dispatcher()->addTargetedDelegate(a, 0, true);
    a->onBegan = [&](UITouch*) {
        dispatcher()->addTargetedDelegate(b, 1, true);
        throw std::runtime_error("callback failed");
    };
    EXPECT_THROW(send(kCCTouchBegan, {touch()}), std::runtime_error);
    EXPECT_FALSE(dispatcher()->isLocked());
    a->onBegan = nullptr;
    take();
    send(kCCTouchBegan, {touch()});
    EXPECT_EQ(take(), (Log{"a.began", "b.began"}));
}

// An event fed in from inside a callback: the outer dispatch keeps its lists
// until it ends.
TEST_F(TouchDispatch, NestedDispatchKeepsTheOuterQueue) {
    TouchLogger* a = logger("a", false);
    TouchLogger* b = logger("b", false);
    dispatcher()->addTargetedDelegate(a, 0, false);
    dispatcher()->addTargetedDelegate(b, 1, false);
    a->onBegan = [&](UITouch*) {
        a->onBegan = nullptr;
        dispatcher()->removeDelegate(b);
        send(kCCTouchBegan, {touch()});  // inner event: b still there
        EXPECT_TRUE(dispatcher()->isLocked());
    };
    send(kCCTouchBegan, {touch()});
    EXPECT_EQ(take(), (Log{"a.began", "a.began", "b.began", "b.began"}));
    EXPECT_EQ(dispatcher()->targetedHandlers().size(), 1u);
}

// Mouse events in the window reach the delegates through the view, at the
// GL point the director computes.
TEST_F(TouchDispatch, WindowEventsReachTheDelegatesThroughTheView) {
    EAGLView* view = attachView(kCCDeviceOrientationLandscapeLeft);
    ASSERT_NE(view, nullptr);
    std::vector<CGPoint> points, inNode, inNodeAR;
    // A node at (300, 400), 100 x 50, anchored in its middle.
    ns::Ref<CCNode> node = CCNode::node();
    node->setContentSize(CGSizeMake(100, 50));
    node->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    node->setPosition(CGPointMake(300, 400));
    TouchLogger* t = logger("t");
    t->onBegan = [&](UITouch* touch) {
        uikit::ViewPoint p = touch->locationInView();
        points.push_back(CCDirector::sharedDirector()->convertToGL(CGPointMake(p.x, p.y)));
        inNode.push_back(node->convertTouchToNodeSpace(touch));
        inNodeAR.push_back(node->convertTouchToNodeSpaceAR(touch));
    };
    dispatcher()->addTargetedDelegate(t, 0, true);

    uikit::EventPump pump({}, 1024, 768);  // the window shows the device 1:1
    pump.setTouchReceiver(view);
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    down.button.clicks = 1;
    down.button.x = 100;  // 100 from the left, 200 from the top of the landscape window
    down.button.y = 200;
    pump.handleEvent(down);
    SDL_Event up = down;
    up.type = SDL_MOUSEBUTTONUP;
    pump.handleEvent(up);
    EXPECT_EQ(take(), (Log{"t.began", "t.ended"}));
    ASSERT_EQ(points.size(), 1u);
    // GL space: origin bottom left of the landscape window.
    EXPECT_NEAR(points[0].x, 100, 1);
    EXPECT_NEAR(points[0].y, 768 - 200, 1);
    // The node's space starts at its lower left corner (250, 375); AR at its middle.
    EXPECT_NEAR(inNode[0].x, 100 - 250, 1);
    EXPECT_NEAR(inNode[0].y, 568 - 375, 1);
    EXPECT_NEAR(inNodeAR[0].x, 100 - 300, 1);
    EXPECT_NEAR(inNodeAR[0].y, 568 - 400, 1);
}

}  // namespace
