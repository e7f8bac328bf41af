// View controllers: lazy views, the order of appearance callbacks for push,
// pop, popToRoot and modal screens (animated or not), changes that wait for
// a running one, and what is shown where afterwards.
#include <fstream>
#include <string>
#include <vector>

#include "UIKitTestSupport.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIView.h"

namespace {

using namespace uikit;
using Log = std::vector<std::string>;

class Screen : public UIViewController {
public:
    // Keeps the name and a pointer to the caller's log, so the log must outlive the screen. An
    // empty nib name gives a plain view, and a named one loads that layout. If the base init
    // fails, it returns false and leaves the name and log unset.
    bool init(std::string name, Log* log, std::string nib = {}) {
        if (!UIViewController::init(nib)) return false;
        name_ = std::move(name);
        log_ = log;
        return true;
    }
    // Each callback writes one entry, so a test's expected Log lists the exact order in which the
    // controller machinery called them.
    void viewDidLoad() override { note("load"); }
    void viewWillAppear(bool a) override { note("willAppear", a); }
    void viewDidAppear(bool a) override {
        note("didAppear", a);
        if (auto hook = onDidAppear) hook();  // a copy: the hook may clear itself
    }
    void viewWillDisappear(bool a) override { note("willDisappear", a); }
    void viewDidDisappear(bool a) override { note("didDisappear", a); }
    std::function<void()> onDidAppear;

private:
    // An animated value of -1, the default, adds no flag, 0 adds nothing and 1 adds "+". For
    // screen A, viewDidLoad logs "A.load" and viewWillAppear(true) logs "A.willAppear+".
    void note(const char* what, int animated = -1) {
        log_->push_back(name_ + "." + what + (animated < 0 ? "" : animated ? "+" : ""));
    }
    std::string name_;
    Log* log_ = nullptr;
};

class UIKitControllers : public UIKitTest {
protected:
    // Every screen made here logs into the fixture's one shared log and has no nib, so its view is
    // a plain one.
    Screen* screen(const std::string& name) { return ns::create<Screen>(name, &log); }
    // A navigation controller with root A whose view is in the window.
    UINavigationController* showNavigation(Screen* root) {
        // Returns nullptr when no window can be made, so callers stop at their ASSERT_NE.
        if (!makeWindow()) return nullptr;
        nav_ = ns::adopt(ns::make<UINavigationController>(root));
        nav_->setNavigationBarHidden(true);
        UIView* v = nav_->view();
        v->setBounds(CGRectMake(0, 0, 1024, 768));
        v->setCenter(CGPointMake(384, 512));
        // A quarter turn maps the 1024 x 768 landscape bounds onto the portrait window, and the
        // centre (384, 512) is that window's middle.
        v->setTransform(CGAffineTransformMakeRotation(1.5707964f));
        window_->addSubview(v);
        window_->addSubview(v);  // again, as the game does: nothing new
        return nav_;
    }
    // Returns everything logged since the last take and empties the log, so each check sees only
    // the callbacks of the step just taken.
    Log take() { return std::exchange(log, {}); }
    // Lets a running transition finish.
    void settle() { advance(1.0); }
    // Drops the fixture's reference to the navigation controller before the base fixture tears
    // down the window.
    void TearDown() override {
        nav_ = nullptr;
        UIKitTest::TearDown();
    }
    Log log;
    ns::Ref<UINavigationController> nav_;
};

TEST_F(UIKitControllers, PushPopAndPopToRootInThePlatformsOrder) {
    // The same scenario runs unanimated and then animated. The TearDown and SetUp at the end of
    // each pass give the second pass a fresh window, navigation controller and log.
    for (bool animated : {false, true}) {
        SCOPED_TRACE(animated);
        // Animated callbacks carry a "+" suffix, and unanimated ones carry none.
        const std::string a = animated ? "+" : "";
        Screen* A = screen("A");
        ASSERT_NE(showNavigation(A), nullptr);
        EXPECT_EQ(take(), (Log{"A.load", "A.willAppear", "A.didAppear"}));
        Screen* B = screen("B");
        Screen* C = screen("C");

        nav_->pushViewController(B, animated);
        // The will-callbacks come inside the call, the outgoing screen first.
        Log inside{"B.load", "A.willDisappear" + a, "B.willAppear" + a};
        Log after{"A.didDisappear" + a, "B.didAppear" + a};
        // Unanimated, the did-callbacks also fire before the call returns, so the whole sequence
        // is expected at once. Animated, they come only after settle().
        if (!animated) inside.insert(inside.end(), after.begin(), after.end());
        EXPECT_EQ(take(), inside);
        settle();
        EXPECT_EQ(take(), animated ? after : Log{});
        EXPECT_EQ(B->parentViewController(), nav_.get());
        EXPECT_EQ(B->navigationController(), nav_.get());

        nav_->pushViewController(C, animated);
        settle();
        take();
        // Three deep back to the root: only the top and the root hear of it.
        nav_->popToRootViewControllerAnimated(animated);
        Log popInside{"C.willDisappear" + a, "A.willAppear" + a};
        Log popAfter{"C.didDisappear" + a, "A.didAppear" + a};
        if (!animated) popInside.insert(popInside.end(), popAfter.begin(), popAfter.end());
        EXPECT_EQ(take(), popInside);
        settle();
        EXPECT_EQ(take(), animated ? popAfter : Log{});
        // popToRoot drops both B and C from the stack, and neither keeps a parent.
        EXPECT_EQ(nav_->viewControllers().size(), 1u);
        EXPECT_EQ(C->parentViewController(), nullptr);
        EXPECT_EQ(B->parentViewController(), nullptr);

        // A pop; the popped screen keeps its view (nothing is unloaded).
        nav_->pushViewController(B, false);
        // Discards the unanimated push's callbacks so that the next check covers only the pop.
        take();
        UIViewController* popped = nav_->popViewControllerAnimated(animated);
        EXPECT_EQ(popped, B);
        settle();
        // Because take() runs only after settle(), both the animated and unanimated passes expect
        // the same four entries.
        EXPECT_EQ(take(), (Log{"B.willDisappear" + a, "A.willAppear" + a, "B.didDisappear" + a, "A.didAppear" + a}));
        EXPECT_TRUE(B->isViewLoaded());
        EXPECT_EQ(nav_->popViewControllerAnimated(animated), nullptr);  // only the root left
        // Only the top screen's view is in the navigation view, filling it.
        ASSERT_EQ(nav_->view()->subviews().size(), 1u);
        EXPECT_EQ(nav_->view()->subviews()[0].get(), A->view());
        // The root's view fills the navigation view's 1024 x 768 landscape bounds.
        EXPECT_TRUE(CGRectEqualToRect(A->view()->frame(), CGRectMake(0, 0, 1024, 768)));
        TearDown();
        SetUp();
    }
}

TEST_F(UIKitControllers, AModalOverAPushedScreenAndItsDismissal) {
    for (bool animated : {false, true}) {
        SCOPED_TRACE(animated);
        const std::string a = animated ? "+" : "";
        Screen* A = screen("A");
        ASSERT_NE(showNavigation(A), nullptr);
        Screen* B = screen("B");
        nav_->pushViewController(B, false);
        take();
        Screen* M = screen("M");
        // Each pass uses a different transition style, so both styles get presented and dismissed.
        M->setModalTransitionStyle(animated ? UIModalTransitionStyle::CrossDissolve : UIModalTransitionStyle::CoverVertical);
        // Presented from the pushed screen: the navigation controller presents.
        B->presentModalViewController(M, animated);
        Log inside{"M.load", "B.willDisappear" + a, "M.willAppear" + a};
        Log after{"B.didDisappear" + a, "M.didAppear" + a};
        if (!animated) inside.insert(inside.end(), after.begin(), after.end());
        EXPECT_EQ(take(), inside);
        settle();
        EXPECT_EQ(take(), animated ? after : Log{});
        // B asked for the presentation, but the navigation controller becomes the modal's parent.
        EXPECT_EQ(M->parentViewController(), nav_.get());
        EXPECT_EQ(nav_->modalViewController(), M);
        EXPECT_EQ(nav_->visibleViewController(), M);
        // The modal view covers the navigation view, turned the same way.
        EXPECT_EQ(M->view()->superview(), window_.get());
        // The frame in window coordinates is portrait, 768 wide and 1024 high, while the bounds
        // stay 1024 wide. This means the view is turned like the navigation view.
        const CGRect f = M->view()->frame();
        EXPECT_NEAR(f.size.width, 768, 1e-3);
        EXPECT_NEAR(f.size.height, 1024, 1e-3);
        EXPECT_EQ(M->view()->bounds().size.width, 1024);

        // Dismissed by the modal screen itself: the screen in front hears
        // viewWillAppear before the call returns.
        M->dismissModalViewControllerAnimated(animated);
        Log dismissInside{"M.willDisappear" + a, "B.willAppear" + a};
        Log dismissAfter{"M.didDisappear" + a, "B.didAppear" + a};
        if (!animated) dismissInside.insert(dismissInside.end(), dismissAfter.begin(), dismissAfter.end());
        EXPECT_EQ(take(), dismissInside);
        settle();
        EXPECT_EQ(take(), animated ? dismissAfter : Log{});
        // After dismissal the modal view has left the window, and both links to the modal are
        // cleared.
        EXPECT_EQ(M->view()->superview(), nullptr);
        EXPECT_EQ(M->parentViewController(), nullptr);
        EXPECT_EQ(nav_->modalViewController(), nullptr);
        // Nothing to dismiss: nothing happens.
        B->dismissModalViewControllerAnimated(animated);
        EXPECT_TRUE(take().empty());
        TearDown();
        SetUp();
    }
}

TEST_F(UIKitControllers, AModalScreenWhoseViewCannotLoadLeavesNothingPresented) {
    Screen* A = screen("A");
    ASSERT_NE(showNavigation(A), nullptr);
    take();
    // No "Missing" layout is written in this test, so loading this screen's view fails.
    Screen* broken = ns::create<Screen>("X", &log, "Missing");
    // The throw leaves no trace: no modal is set, the screen has no parent, and it logs no
    // callback, not even load.
    EXPECT_THROW(A->presentModalViewController(broken, false), LayoutError);
    EXPECT_EQ(nav_->modalViewController(), nullptr);
    EXPECT_EQ(broken->parentViewController(), nullptr);
    EXPECT_TRUE(take().empty());
    // The next screen is presented as usual.
    Screen* M = screen("M");
    // An unanimated presentation completes inside the call, so the view is already in the window.
    A->presentModalViewController(M, false);
    EXPECT_EQ(nav_->modalViewController(), M);
    EXPECT_EQ(M->view()->superview(), window_.get());
}

TEST_F(UIKitControllers, ChangesAskedForDuringATransitionWaitForIt) {
    Screen* A = screen("A");
    ASSERT_NE(showNavigation(A), nullptr);
    take();
    Screen* B = screen("B");
    Screen* C = screen("C");
    Screen* M = screen("M");
    nav_->pushViewController(B, true);
    nav_->pushViewController(C, true);             // waits for B's push
    nav_->presentModalViewController(M, false);    // waits for both
    // Only B's will-callbacks have come so far, and C and M are not even loaded yet.
    EXPECT_EQ(take(), (Log{"B.load", "A.willDisappear+", "B.willAppear+"}));
    EXPECT_TRUE(UIViewController::isTransitionRunning());
    advance(0.5);
    // After half a second B's push has finished. C's push then starts straight away, and C's view
    // is loaded only at that point.
    EXPECT_EQ(take(), (Log{"A.didDisappear+", "B.didAppear+", "C.load", "B.willDisappear+", "C.willAppear+"}));
    advance(0.5);
    // M's unanimated presentation follows the moment C's push ends, so its callbacks carry no "+".
    EXPECT_EQ(take(), (Log{"B.didDisappear+", "C.didAppear+", "M.load", "C.willDisappear", "M.willAppear",
                           "C.didDisappear", "M.didAppear"}));
    EXPECT_FALSE(UIViewController::isTransitionRunning());
    // A change asked for from a did-callback starts at once.
    M->dismissModalViewControllerAnimated(false);
    take();
    Screen* D = screen("D");
    // The hook clears itself so that it fires only once. It pushes D from within C's
    // viewDidAppear, and D.didAppear ending the log shows that this push ran at once instead of
    // being queued.
    C->onDidAppear = [&] {
        C->onDidAppear = nullptr;
        nav_->pushViewController(D, false);
    };
    // Popping back to B removes C from the stack, so C can be pushed again and appear.
    nav_->popToViewController(B, false);
    nav_->pushViewController(C, false);
    Log log2 = take();
    EXPECT_EQ(log2.back(), "D.didAppear");
    EXPECT_EQ(nav_->topViewController(), D);
}

TEST_F(UIKitControllers, ViewsComeLazilyFromLayoutsOrPlainAndOnlyOnce) {
    writeImage("dummy.png", 1, 1, {0, 0, 0, 255});
    {
        // The streams close at the end of the block, which flushes both layouts before any screen
        // reads them. Menu's view is wired to the "view" outlet with tag 5. NoView's view has no
        // outlet, so the controller's view is never set.
        std::ofstream out(bundleDir_ / "Menu.layout");
        out << "<layout>\n  <UIView outlet=\"view\" frame=\"0 0 1024 768\" tag=\"5\"/>\n</layout>\n";
        std::ofstream bad(bundleDir_ / "NoView.layout");
        bad << "<layout>\n  <UIView frame=\"0 0 10 10\"/>\n</layout>\n";
    }
    Screen* plain = screen("P");
    EXPECT_FALSE(plain->isViewLoaded());
    UIView* v = plain->view();
    // A second view() call returns the same view and logs no second load.
    EXPECT_EQ(plain->view(), v);
    EXPECT_EQ(take(), Log{"P.load"});
    // A plain view gets the portrait 768 x 1024 frame.
    EXPECT_TRUE(CGRectEqualToRect(v->frame(), CGRectMake(0, 0, 768, 1024)));
    EXPECT_EQ(v->viewController(), plain);
    // The view passes events up the responder chain to its controller.
    EXPECT_EQ(v->nextResponder(), plain);

    Screen* menu = ns::create<Screen>("M", &log, "Menu");
    EXPECT_EQ(menu->view()->tag(), 5);
    EXPECT_EQ(menu->view()->viewController(), menu);
    EXPECT_EQ(take(), Log{"M.load"});

    Screen* broken = ns::create<Screen>("N", &log, "NoView");
    try {
        broken->view();
        ADD_FAILURE() << "no error";
    } catch (const LayoutError& e) {
        // The message names the layout file and the controller's class.
        EXPECT_STREQ(e.what(), "NoView.layout:0: the view of Screen was not set");
    }
    EXPECT_TRUE(take().empty());  // no viewDidLoad without a view
}

}  // namespace
