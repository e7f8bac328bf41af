// The message box in a headless window: its layout, the slide in, one press
// per box (however fast the second tap comes) and the slide out on the fake
// clock; the in-app browser's hand-over of links.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "UIKitTestSupport.h"
#include "kova/KOVAAlert.h"
#include "kova/KOVAMessageBox.h"
#include "kova/KOVAURLOpener.h"
#include "kova/KOVAWebView.h"
#include "platform/uikit/UIFont.h"
#include "support/LifetimeProbe.h"

// Geometry compared and printed in the expectations below.
inline bool operator==(CGPoint a, CGPoint b) { return CGPointEqualToPoint(a, b); }
// These operators let EXPECT_EQ compare the CoreGraphics types, and the PrintTo overloads let
// gtest print them when a check fails.
inline bool operator==(CGSize a, CGSize b) { return CGSizeEqualToSize(a, b); }
inline bool operator==(CGRect a, CGRect b) { return CGRectEqualToRect(a, b); }
inline void PrintTo(CGPoint p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
inline void PrintTo(CGSize s, std::ostream* os) { *os << s.width << " x " << s.height; }
inline void PrintTo(CGRect r, std::ostream* os) {
    *os << "(" << r.origin.x << ", " << r.origin.y << ", " << r.size.width << ", " << r.size.height << ")";
}

namespace {

// Target of the box's invocations. Each field counts how many times that selector ran.
class Counter : public ns::Object {
public:
    bool init() { return true; }
    void action() { ++actions; }
    void close() { ++closes; }
    int actions = 0;
    int closes = 0;
};

class KovaMessageBox : public UIKitTest {
protected:
    // Points the main bundle at the build's resources, where the box's picture and button skins
    // are loaded from. TearDown resets it so later tests start without it.
    void SetUp() override {
        UIKitTest::SetUp();
        ns::Bundle::setMainBundlePath(VELMORA_BUILD_DIR "/Resources");
        counter_ = ns::adopt(ns::make<Counter>());
    }
    void TearDown() override {
        ns::Bundle::setMainBundlePath("");
        UIKitTest::TearDown();
    }

    // The box is a LifetimeProbe, so passing `destroyed` lets a test see when the box is freed.
    // Both invocations target counter_.
    KOVAMessageBox* box(const std::string& text, bool* destroyed = nullptr) {
        auto* b = ns::create<testsupport::LifetimeProbe<KOVAMessageBox>>(text);
        b->destroyed = destroyed;
        b->setActionInvocation(KOVAInvocation::invocationWithTarget(counter_.get(), NS_SEL(Counter::action)));
        b->setCloseInvocation(KOVAInvocation::invocationWithTarget(counter_.get(), NS_SEL(Counter::close)));
        return b;
    }

    // Width of a title in the buttons' bold 13 pt font, rounded up as the expected button widths
    // use it.
    static float titleWidth(const std::string& title) {
        return std::ceil(uikit::UIFont::boldSystemFontOfSize(13).widthOfText(title));
    }

    ns::Ref<Counter> counter_;
};

// With the box at 320 x 160, its label is 250 wide starting at x 34. That leaves 36 on the right.
TEST_F(KovaMessageBox, TextAndButtonsSitWhereTheBoxLaysThemOut) {
    KOVAMessageBox* b = box("A new airport is out: fly over the harbour!");
    EXPECT_EQ(b->frame(), CGRectMake(0, 0, 320, 160));  // the picture's size
    uikit::UILabel* label = b->messageLabel();
    EXPECT_EQ(label->frame(), CGRectMake(34, 41, 250, 58));
    EXPECT_EQ(label->text(), "A new airport is out: fly over the harbour!");
    EXPECT_EQ(label->numberOfLines(), 0);
    EXPECT_EQ(label->font().pointSize(), 13);
    EXPECT_EQ(label->textAlignment(), uikit::UITextAlignment::Center);

    struct Case {
        std::string action;  // empty: one close button
        std::string close;
        float width;  // expected button width
    };
    const std::string longTitle = "Take me to the newest airport right now";
    // A button is as wide as the wider of the two titles plus 16, but no wider than 121. A long
    // title therefore gives 121 for both buttons.
    const std::vector<Case> cases = {
        {"Show me", "Later", std::max(titleWidth("Show me"), titleWidth("Later")) + 16},
        {"Go", "No thanks", titleWidth("No thanks") + 16},
        {longTitle, "Later", 121},
        {longTitle, longTitle + "!", 121},
        {"", "Close", titleWidth("Close") + 16},
        {"", longTitle, 121},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action + " / " + c.close);
        // An empty action title means a single close button.
        if (c.action.empty())
            b->setCloseLabel(c.close);
        else
            b->setActionLabel(c.action, c.close);
        b->layoutIfNeeded();
        uikit::UIButton* close = b->closeButton();
        ASSERT_TRUE(close);
        EXPECT_EQ(close->titleForState(uikit::UIControlStateNormal), c.close);
        EXPECT_EQ(close->bounds().size, CGSizeMake(c.width, 34));
        if (c.action.empty()) {
            EXPECT_FALSE(b->actionButton());
            // A lone close button sits at the box's middle, x 160. A pair sits at 94 and 223.
            EXPECT_EQ(close->center(), CGPointMake(160, 124));
        } else {
            ASSERT_TRUE(b->actionButton());
            EXPECT_EQ(b->actionButton()->bounds().size, CGSizeMake(c.width, 34));
            EXPECT_EQ(b->actionButton()->center(), CGPointMake(94, 124));
            EXPECT_EQ(close->center(), CGPointMake(223, 124));
        }
        // Earlier buttons are gone: the picture, the text and these.
        EXPECT_EQ(b->subviews().size(), c.action.empty() ? 3u : 4u);
        // Skins stretch from their middle.
        uikit::UIImage* skin = close->backgroundImageForState(uikit::UIControlStateNormal);
        ASSERT_TRUE(skin);
        // The cap sizes are half the skin's size, so the skin stretches from its middle and keeps
        // its edges.
        EXPECT_EQ(skin->leftCapWidth(), int(skin->size().width) / 2);
        EXPECT_EQ(skin->topCapHeight(), int(skin->size().height) / 2);
        EXPECT_NE(close->backgroundImageForState(uikit::UIControlStateHighlighted), skin);
    }
}

// 352 centres the 320-wide box, so (352 * 2) + 320 means the landscape root is 1024 wide. The
// box's centre starts at -80, half its height above the top. It reaches 80 after 0.25 s of fake
// time.
TEST_F(KovaMessageBox, SlidesInAndASecondTapDuringTheCloseRunsNothing) {
    ASSERT_TRUE(makeWindow());
    uikit::UIView* root = makeLandscapeRoot();
    root->setBackgroundColor(uikit::UIColor{0.5f, 0.5f, 0.5f, 1});

    bool destroyed = false;
    ns::Ref<KOVAMessageBox> b;
    {
        ns::AutoreleasePool pool;
        b = box("Fly the new harbour airport", &destroyed);
        b->setActionLabel("Show me", "Later");
        // The pool drains at the end of this block, but the box stays alive because it retains
        // itself while shown.
        b->showInView(root, true);
    }
    EXPECT_TRUE(b->isSelfRetained());
    EXPECT_EQ(b->superview(), root);
    // Centred across the view; on screen it starts just above and slides down.
    EXPECT_EQ(b->frame(), CGRectMake(352, 0, 320, 160));
    EXPECT_FLOAT_EQ(b->presentationCenter().y, -80);
    advance(0.1);
    EXPECT_GT(b->presentationCenter().y, -80);
    EXPECT_LT(b->presentationCenter().y, 80);
    advance(0.15);
    EXPECT_FLOAT_EQ(b->presentationCenter().y, 80);

    // The frame of the box: its yellow edge at the left, grey beside it.
    Picture shown = draw();
    // Six points in from the box's left edge, the pixel has a high red and a low blue channel. At
    // x 340, outside the box, the pixel is the root's grey.
    const RGBA edge = shown.at(352 + 6, 80);
    EXPECT_GT(edge[0], 150);
    EXPECT_LT(edge[2], 100);
    EXPECT_TRUE(near(shown.at(340, 80), {128, 128, 128, 255}, 8));

    // Two quick taps on the action button: one action.
    {
        ns::AutoreleasePool pool;  // what the taps hand to the pool goes with it
        // Tap positions are the button centres (94 and 223 at y 124) plus the box's x of 352.
        tap(352 + 94, 124);
        tap(352 + 94, 124);
        tap(352 + 223, 124);  // and the close button while it slides out
    }
    EXPECT_EQ(counter_->actions, 1);
    EXPECT_EQ(counter_->closes, 0);
    EXPECT_TRUE(b->isClosing());
    // While closing, calls from code run nothing either.
    b->doAction();  // nor a call from code
    b->doClose();
    EXPECT_EQ(counter_->actions, 1);
    EXPECT_EQ(counter_->closes, 0);

    // The slide out is still on screen at 0.2 s and gone by 0.26 s. The box then leaves its
    // superview and drops its self-retain.
    advance(0.2);
    EXPECT_EQ(b->superview(), root);
    EXPECT_LT(b->presentationCenter().y, 80);
    advance(0.06);
    EXPECT_EQ(b->superview(), nullptr);
    EXPECT_FALSE(b->isSelfRetained());
    EXPECT_TRUE(near(draw().at(352 + 6, 80), {128, 128, 128, 255}, 8));
    advance(0.1);  // the animations let go of the view at their next tick
    b = nullptr;   // nothing else holds it now
    EXPECT_TRUE(destroyed);
}

TEST_F(KovaMessageBox, TheCloseButtonRunsTheCloseCall) {
    ASSERT_TRUE(makeWindow());
    uikit::UIView* root = makeLandscapeRoot();
    ns::Ref<KOVAMessageBox> b(box("Maintenance tonight"));
    b->setCloseLabel("OK");
    // Showing without animation places the box at once, with nothing running.
    b->showInView(root, false);
    EXPECT_EQ(b->frame(), CGRectMake(352, 0, 320, 160));
    EXPECT_FALSE(b->isAnimating());
    draw();
    tap(352 + 160, 124);
    // The second tap is ignored, so the close call runs once.
    tap(352 + 160, 124);
    EXPECT_EQ(counter_->closes, 1);
    EXPECT_EQ(counter_->actions, 0);
    // Even when shown without animation, closing still waits before the box leaves its superview.
    advance(0.25);
    EXPECT_EQ(b->superview(), nullptr);
}

TEST_F(KovaMessageBox, TheBrowserShowsWebLinksInTheGameAndDropsTheRest) {
    std::vector<std::string> opened;
    // Records every URL handed to the system opener instead of opening it.
    KOVAURLOpener::setOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    ASSERT_TRUE(makeWindow());
    uikit::UIView* root = makeLandscapeRoot();
    auto browser = ns::adopt(ns::make<KOVAWebView>("https://example.com/news"));
    EXPECT_TRUE(browser->activityIndicatorView()->isAnimating());
    browser->setShowInView(root);
    browser->show();
    EXPECT_EQ(browser->superview(), root);
    // Neither a file URL nor a javascript URL is handed on or loaded: the web view still holds the
    // https page.
    browser->setUrl("file:///etc/passwd");
    browser->setUrl("javascript:alert(1)");
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(browser->webView()->request().url, "https://example.com/news");

    // The back button dismisses it.
    browser->setBackButton(uikit::UIButton::buttonWithType(uikit::UIButtonType::Custom));
    // The back button is fitted first, then a touch-up-inside on it removes the browser from the
    // view.
    browser->backButton()->sendActionsForControlEvents(uikit::UIControlEventTouchUpInside);
    EXPECT_EQ(browser->superview(), nullptr);
    // Clears the hook so later tests do not record into this test's vector.
    KOVAURLOpener::setOpener(nullptr);
}

}  // namespace
