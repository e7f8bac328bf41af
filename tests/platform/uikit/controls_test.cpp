// Pixels in landscape: images, labels and buttons as the player sees them,
// and buttons worked by touches fed in through the event pump.
#include <fstream>
#include <string>
#include <vector>

#include "UIKitTestSupport.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"

namespace {

using namespace uikit;

const RGBA kBackground{0, 0, 100, 255};
const RGBA kRed{255, 0, 0, 255};
const RGBA kGreen{0, 255, 0, 255};
const RGBA kBlue{0, 0, 255, 255};
const RGBA kWhite{255, 255, 255, 255};

class UIKitControls : public UIKitTest {
protected:
    UIView* scene() {
        if (!makeWindow()) return nullptr;
        UIView* root = makeLandscapeRoot();
        root->setBackgroundColor(UIColor{0, 0, 100 / 255.f, 1});
        return root;
    }
};

// Pictures decoded ahead on worker threads are the pictures imageNamed
// would have decoded: the "@2x" file on a screen of scale 2, the plain one
// when that does not decode, nothing for a missing file, one object per
// name; a name already kept is left as it is.
TEST_F(UIKitControls, ImagesDecodedAheadAreTheImagesNamed) {
    writeImage("red.png", 6, 4, kRed);
    writeImage("dot.png", 4, 4, kRed);
    writeImage("dot@2x.png", 8, 8, kGreen);
    writeImage("bad.png", 3, 3, kBlue);
    std::ofstream(bundleDir_ / "bad@2x.png") << "not a picture";
    UIImage* kept = UIImage::imageNamed("red.png");
    ASSERT_NE(kept, nullptr);
    ns::DeviceProfile::setCurrent(ns::DeviceProfile::phone2x());
    UIImage::decodeNamedAhead({"red.png", "dot.png", "bad.png", "missing.png", "dot.png", ""});
    EXPECT_EQ(UIImage::imageNamed("red.png"), kept);
    UIImage* dot = UIImage::imageNamed("dot.png");
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(dot->scale(), 2);
    EXPECT_EQ(dot->pixelWidth(), 8);
    EXPECT_EQ(dot->pixelAt(1, 1).g, 1.f);
    EXPECT_EQ(UIImage::imageNamed("dot.png"), dot);
    UIImage* bad = UIImage::imageNamed("bad.png");
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->scale(), 1);
    EXPECT_EQ(bad->pixelAt(1, 1).b, 1.f);
    EXPECT_EQ(UIImage::imageNamed("missing.png"), nullptr);
    // A second batch, and names asked for while their batch still decodes.
    writeImage("late.png", 2, 2, kWhite);
    UIImage::decodeNamedAhead({"late.png", "dot.png"});
    UIImage::decodeNamedAhead({"late.png"});
    ASSERT_NE(UIImage::imageNamed("late.png"), nullptr);
    EXPECT_EQ(UIImage::imageNamed("late.png")->pixelAt(0, 0).r, 1.f);
    ns::DeviceProfile::setCurrent(ns::DeviceProfile::pad());
}

class ActionLog : public ns::Object {
public:
    bool init() { return true; }
    void pressed(ns::Object* sender) { log.push_back("pressed"); }
    void outside() { log.push_back("outside"); }
    std::vector<std::string> log;
};

TEST_F(UIKitControls, ImagesAreCachedByNameAndStretchFromTheirCaps) {
    writeImage("box.png", 9, 9, kWhite, kBlue);
    writeImage("dot.png", 4, 4, kRed);
    writeImage("dot@2x.png", 8, 8, kGreen);
    UIImage* box = UIImage::imageNamed("box.png");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(UIImage::imageNamed("box"), UIImage::imageNamed("box"));  // one object per name
    EXPECT_EQ(UIImage::imageNamed("missing.png"), nullptr);
    EXPECT_EQ(box->size().width, 9);
    // On a screen of scale 2 the "@2x" file is taken, at half its pixels.
    ns::DeviceProfile::setCurrent(ns::DeviceProfile::phone2x());
    UIImage* dot = UIImage::imageNamed("dot.png");
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(dot->scale(), 2);
    EXPECT_EQ(dot->size().width, 4);
    EXPECT_EQ(dot->pixelAt(1, 1).g, 1.f);  // the green one
    ns::DeviceProfile::setCurrent(ns::DeviceProfile::pad());

    UIView* root = scene();
    ASSERT_NE(root, nullptr);
    UIImageView* plain = ns::create<UIImageView>(box);
    plain->setFrame(CGRectMake(100, 100, 90, 60));  // stretched whole: blue border 10 x 6.7 wide
    UIImageView* capped = ns::create<UIImageView>(box->stretchableImageWithLeftCapWidth(4, 4));
    capped->setFrame(CGRectMake(300, 100, 90, 60));
    root->addSubview(plain);
    root->addSubview(capped);
    Picture p = draw();
    // Caps keep their pixels: a one-point blue border, white inside.
    EXPECT_TRUE(near(p.at(300, 100), kBlue)) << rgbText(p.at(300, 100));
    EXPECT_TRUE(near(p.at(389, 159), kBlue));
    EXPECT_TRUE(near(p.at(345, 100), kBlue));
    EXPECT_TRUE(near(p.at(302, 102), kWhite)) << rgbText(p.at(302, 102));
    EXPECT_TRUE(near(p.at(345, 130), kWhite));
    // Without caps the border scales with the picture.
    EXPECT_TRUE(near(p.at(104, 130), kBlue)) << rgbText(p.at(104, 130));
    EXPECT_TRUE(near(p.at(145, 130), kWhite));
    // Content modes place the unscaled picture.
    struct Case {
        UIViewContentMode mode;
        CGPoint inside, outside;
    };
    // (dot.png is the green "@2x" picture now, 4 x 4 points.)
    const Case cases[] = {{UIViewContentMode::Center, {145, 130}, {101, 101}},
                          {UIViewContentMode::BottomRight, {188, 158}, {101, 101}},
                          {UIViewContentMode::TopLeft, {102, 102}, {185, 155}}};
    for (const auto& c : cases) {
        plain->setContentMode(c.mode);
        plain->setImage(UIImage::imageNamed("dot.png"));
        Picture q = draw();
        EXPECT_TRUE(near(q.at(c.inside.x, c.inside.y), kGreen)) << int(c.mode);
        EXPECT_TRUE(near(q.at(c.outside.x, c.outside.y), kBackground)) << int(c.mode);
    }
}

TEST_F(UIKitControls, LabelsPlaceColourCentreWrapAndTruncate) {
    UIView* root = scene();
    ASSERT_NE(root, nullptr);
    const RGBA yellow{255, 255, 0, 255};
    UILabel* label = ns::create<UILabel>(CGRectMake(100, 100, 300, 60));
    label->setBackgroundColor(UIColor::clearColor());
    label->setTextColor(UIColor::yellowColor());
    label->setFont(UIFont::boldSystemFontOfSize(30));
    label->setText("Hello");
    label->setTextAlignment(UITextAlignment::Center);
    root->addSubview(label);
    Picture p = draw();
    const CGRect ink = p.inkBox(CGRectMake(90, 90, 320, 80), kBackground);
    ASSERT_GT(ink.size.width, 40);
    EXPECT_NEAR(ink.origin.x + ink.size.width / 2, 250, 3);
    EXPECT_NEAR(ink.origin.y + ink.size.height / 2, 130, 6);
    EXPECT_LT(ink.size.height, 32);
    int yellowPoints = 0;
    for (int y = int(ink.origin.y); y < int(ink.origin.y + ink.size.height); ++y)
        for (int x = int(ink.origin.x); x < int(ink.origin.x + ink.size.width); ++x)
            if (near(p.at(float(x), float(y)), yellow, 10)) ++yellowPoints;
    EXPECT_GT(yellowPoints, 60);
    EXPECT_EQ(p.countNot(CGRectMake(0, 0, 1024, 90), kBackground), 0);

    // Left and right alignment hold the text to the edges.
    label->setTextAlignment(UITextAlignment::Left);
    CGRect left = draw().inkBox(CGRectMake(90, 90, 320, 80), kBackground);
    EXPECT_NEAR(left.origin.x, 100, 4);
    label->setTextAlignment(UITextAlignment::Right);
    CGRect right = draw().inkBox(CGRectMake(90, 90, 320, 80), kBackground);
    EXPECT_NEAR(right.origin.x + right.size.width, 400, 4);

    // A colour change tints the drawn text; only text changes draw it again.
    const unsigned renders = label->renderCount();
    label->setTextColor(UIColor::whiteColor());
    Picture white = draw();
    EXPECT_EQ(label->renderCount(), renders);
    EXPECT_GT(CGRectGetWidth(white.inkBox(CGRectMake(90, 90, 320, 80), kBackground)), 40);

    // Two lines when the text needs them and the label allows them.
    label->setFont(UIFont::systemFontOfSize(20));
    label->setText("Alpha Beta Gamma Delta Epsilon Zeta");
    label->setNumberOfLines(2);
    label->setFrame(CGRectMake(100, 100, 200, 60));
    Picture two = draw();
    ASSERT_EQ(label->renderedLines().size(), 2u);
    const CGRect twoInk = two.inkBox(CGRectMake(90, 90, 220, 80), kBackground);
    EXPECT_GT(twoInk.size.height, 30);
    EXPECT_LE(twoInk.origin.x + twoInk.size.width, 301);

    // One line: cut at the tail with an ellipsis, inside the label.
    label->setNumberOfLines(1);
    Picture one = draw();
    ASSERT_EQ(label->renderedLines().size(), 1u);
    const std::string& line = label->renderedLines()[0];
    EXPECT_EQ(line.substr(line.size() - 3), "\xE2\x80\xA6");
    EXPECT_EQ(line.rfind("Alpha Beta", 0), 0u);
    EXPECT_LE(one.inkBox(CGRectMake(90, 90, 320, 80), kBackground).size.width, 200);
    EXPECT_EQ(one.countNot(CGRectMake(302, 90, 100, 80), kBackground), 0);
    // Three lines asked for but room for two: two.
    label->setNumberOfLines(3);
    label->setFrame(CGRectMake(100, 100, 120, 50));
    draw();
    EXPECT_EQ(label->renderedLines().size(), 2u);
    const std::string& last = label->renderedLines()[1];
    EXPECT_EQ(last.substr(last.size() - 3), "\xE2\x80\xA6");
}

TEST_F(UIKitControls, ButtonStatesFallBackHighlightWhileInsideAndActOnReleaseInside) {
    writeImage("up.png", 60, 40, kRed);
    writeImage("down.png", 60, 40, kGreen);
    writeImage("chosen.png", 60, 40, kBlue);
    UIView* root = scene();
    ASSERT_NE(root, nullptr);
    auto log = ns::adopt(ns::make<ActionLog>());
    UIButton* button = UIButton::buttonWithType(UIButtonType::Custom);
    button->setFrame(CGRectMake(100, 300, 60, 40));
    button->setImage(UIImage::imageNamed("up.png"), UIControlStateNormal);
    button->setImage(UIImage::imageNamed("down.png"), UIControlStateHighlighted);
    button->addTarget(log, NS_SEL(ActionLog::pressed), UIControlEventTouchUpInside);
    button->addTarget(log, NS_SEL(ActionLog::outside), UIControlEventTouchUpOutside);
    root->addSubview(button);
    auto shown = [&] { return draw().at(130, 320); };
    EXPECT_TRUE(near(shown(), kRed));

    // Pressed: highlighted; dragged out: not; back in: again; lifted inside: acts.
    press(130, 320);
    EXPECT_TRUE(button->isHighlighted());
    EXPECT_TRUE(near(shown(), kGreen));
    drag(400, 400);
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_TRUE(near(shown(), kRed));
    drag(140, 330);
    EXPECT_TRUE(near(shown(), kGreen));
    release(140, 330);
    EXPECT_EQ(log->log, std::vector<std::string>{"pressed"});
    EXPECT_TRUE(near(shown(), kRed));
    // Lifted outside: no action, the outside event only.
    press(130, 320);
    drag(500, 500);
    release(500, 500);
    EXPECT_EQ(log->log, (std::vector<std::string>{"pressed", "outside"}));

    // Fallbacks: selected has no image of its own (normal); selected and
    // highlighted take the highlighted one.
    button->setSelected(true);
    EXPECT_TRUE(near(shown(), kRed));
    button->setHighlighted(true);
    EXPECT_TRUE(near(shown(), kGreen));
    button->setImage(UIImage::imageNamed("chosen.png"), UIControlStateSelected);
    button->setHighlighted(false);
    EXPECT_TRUE(near(shown(), kBlue));
    button->setSelected(false);
    // No highlighted image: the normal one, darkened.
    button->setImage(nullptr, UIControlStateHighlighted);
    button->setHighlighted(true);
    EXPECT_TRUE(near(shown(), RGBA{140, 0, 0, 255}, 8)) << rgbText(shown());
    button->setHighlighted(false);

    // Disabled: faded, and touches do nothing.
    button->setEnabled(false);
    EXPECT_TRUE(near(shown(), RGBA{128, 0, 50, 255}, 8)) << rgbText(shown());
    tap(130, 320);
    EXPECT_EQ(log->log.size(), 2u);
    EXPECT_FALSE(button->isHighlighted());
}

TEST_F(UIKitControls, ButtonTitlesPerStateAndTheFittingSize) {
    writeImage("bg.png", 40, 30, kBlue);
    UIView* root = scene();
    ASSERT_NE(root, nullptr);
    UIButton* button = UIButton::buttonWithType(UIButtonType::Custom);
    button->setTitle("Play", UIControlStateNormal);
    button->setTitle("Go!", UIControlStateHighlighted);
    button->setTitleColor(UIColor::yellowColor(), UIControlStateNormal);
    EXPECT_EQ(button->currentTitle(), "Play");
    button->setHighlighted(true);
    EXPECT_EQ(button->currentTitle(), "Go!");
    EXPECT_EQ(button->titleLabel()->text(), "Go!");
    button->setHighlighted(false);
    EXPECT_EQ(button->titleForState(UIControlStateSelected), "Play");  // falls back to normal
    EXPECT_EQ(button->titleForState(UIControlStateDisabled), "Play");

    const CGSize fits = button->sizeThatFits(CGSizeZero);
    EXPECT_NEAR(fits.width, UIFont::boldSystemFontOfSize(15).widthOfText("Play"), 1);
    EXPECT_NEAR(fits.height, UIFont::boldSystemFontOfSize(15).lineHeight(), 1);
    button->setBackgroundImage(UIImage::imageNamed("bg.png")->stretchableImageWithLeftCapWidth(20, 15),
                               UIControlStateNormal);
    EXPECT_EQ(button->sizeThatFits(CGSizeZero).height, 30);
    button->sizeToFit();
    button->setFrame(CGRectMake(200, 200, 120, 40));
    root->addSubview(button);
    Picture p = draw();
    // The background fills the button; the yellow title sits in its middle.
    EXPECT_TRUE(near(p.at(202, 202), kBlue));
    const CGRect ink = p.inkBox(CGRectMake(200, 200, 120, 40), kBlue, 60);
    EXPECT_NEAR(ink.origin.x + ink.size.width / 2, 260, 3);
    EXPECT_NEAR(ink.origin.y + ink.size.height / 2, 220, 4);
}

TEST_F(UIKitControls, ATouchStaysWithTheViewItBeganIn) {
    UIView* root = scene();
    ASSERT_NE(root, nullptr);
    class Recorder : public UIView {
    public:
        std::vector<std::string> log;
        void touchesBegan(const TouchSet& t, UIEvent*) override { note("began", t); }
        void touchesMoved(const TouchSet& t, UIEvent*) override { note("moved", t); }
        void touchesEnded(const TouchSet& t, UIEvent*) override { note("ended", t); }

    private:
        void note(const char* what, const TouchSet& t) {
            const CGPoint p = t.front()->locationInView(this);
            log.push_back(std::string(what) + " " + std::to_string(std::lround(p.x)) + "," +
                          std::to_string(std::lround(p.y)));
        }
    };
    Recorder* a = ns::create<Recorder>(CGRectMake(0, 0, 100, 100));
    Recorder* b = ns::create<Recorder>(CGRectMake(100, 0, 100, 100));
    root->addSubview(a);
    root->addSubview(b);
    press(50, 60);
    drag(150, 60);  // over b now, still a's touch
    release(150, 60);
    EXPECT_EQ(a->log, (std::vector<std::string>{"began 50,60", "moved 150,60", "ended 150,60"}));
    EXPECT_TRUE(b->log.empty());
    // While a screen change runs, new touches are dropped.
    UITransitionQueue::begin();
    tap(150, 60);
    UITransitionQueue::end({});
    EXPECT_TRUE(b->log.empty());
    tap(150, 60);
    EXPECT_EQ(b->log.size(), 2u);
}

TEST_F(UIKitControls, AnActionThatLetsGoOfAnotherTargetOfTheSameEvent) {
    UIView* root = scene();
    ASSERT_NE(root, nullptr);
    // A target that leaves the control when it goes, like a screen would.
    class Target : public ns::Object {
    public:
        bool init(UIControl* control, std::vector<std::string>* log, std::string name) {
            control_ = control;
            log_ = log;
            name_ = std::move(name);
            return true;
        }
        ~Target() override { control_->removeTarget(this); }
        void fire() {
            log_->push_back(name_);
            if (onFire) onFire();
        }
        std::function<void()> onFire;

    private:
        UIControl* control_ = nullptr;
        std::vector<std::string>* log_ = nullptr;
        std::string name_;
    };
    UIButton* button = UIButton::buttonWithType(UIButtonType::Custom);
    button->setFrame(CGRectMake(0, 0, 100, 100));
    root->addSubview(button);
    std::vector<std::string> log;
    auto first = ns::makeRef<Target>(button, &log, std::string("first"));
    auto second = ns::makeRef<Target>(button, &log, std::string("second"));
    button->addTarget(first.get(), NS_SEL(Target::fire), UIControlEventTouchUpInside);
    button->addTarget(second.get(), NS_SEL(Target::fire), UIControlEventTouchUpInside);
    first->onFire = [&] { second = nullptr; };  // the screen of the second target closes
    tap(50, 50);
    EXPECT_EQ(log, std::vector<std::string>{"first"}) << "a target gone meanwhile is not called";
    first->onFire = nullptr;
    tap(50, 50);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "first"}));
}

}  // namespace
