// The TrueType label: drawn in a headless window and read back as the player
// sees it, and its text rectangle in numbers. The crafted box font keeps the
// pixels exact: at 20 points letters advance 10 and are boxes 8 wide and 14
// high on the baseline (ascender 16, leading 20); at 10 points half that.
#include <string>

#include "TrueTypeTestSupport.h"
#include "UIKitTestSupport.h"
#include "platform/coregraphics/CGColor.h"
#include "platform/foundation/Exception.h"
#include "platform/uikit/UIColorObject.h"
#include "truetype/TrueTypeLabel.h"

namespace {

using namespace uikit;

const RGBA kBackground{0, 0, 100, 255};
const RGBA kRed{255, 0, 0, 255};
const RGBA kGreen{0, 255, 0, 255};
const RGBA kBlack{0, 0, 0, 255};
const RGBA kWhite{255, 255, 255, 255};

std::string show(CGRect r) {
    return "(" + std::to_string(r.origin.x) + ", " + std::to_string(r.origin.y) + ", " + std::to_string(r.size.width) +
           ", " + std::to_string(r.size.height) + ")";
}

class TrueTypeLabelTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        face_ = BoxFont::cgFont();
        ASSERT_TRUE(face_);
    }

    UIView* scene() {
        if (!makeWindow()) return nullptr;
        UIView* root = makeLandscapeRoot();
        root->setBackgroundColor(UIColor{0, 0, 100 / 255.f, 1});
        return root;
    }

    TrueTypeLabel* label(CGRect frame, float pointSize, const std::string& text) {
        auto* l = ns::create<TrueTypeLabel>(frame, face_.get(), pointSize);
        l->setBackgroundColor(UIColor::clearColor());
        l->setText(text);
        return l;
    }

    ZFont* box(float size) { return ZFont::fontWithCGFont(face_.get(), size); }

    ns::Ref<CGFont> face_;
};

}  // namespace

TEST_F(TrueTypeLabelTest, DrawsItsTextInTheZFontColourAndAlignment) {
    UIView* root = scene();
    ASSERT_NE(root, nullptr);
    TrueTypeLabel* l = label(CGRectMake(100, 100, 200, 40), 20, "ab");
    l->setTextColor(UIColor::redColor());
    root->addSubview(l);
    const CGRect area = CGRectMake(90, 90, 220, 60);

    // One line centred vertically: top 110, baseline 126, boxes 112-125.
    Picture p = draw();
    EXPECT_EQ(show(p.inkBox(area, kBackground)), show(CGRectMake(100, 112, 18, 14)));
    EXPECT_TRUE(near(p.at(103, 118), kRed)) << rgbText(p.at(103, 118));
    EXPECT_TRUE(near(p.at(108, 118), kBackground));

    // Highlighted: the highlighted text colour (white unless set).
    l->setHighlighted(true);
    EXPECT_TRUE(near(draw().at(103, 118), kWhite));
    l->setHighlightedTextColor(UIColor::greenColor());
    EXPECT_TRUE(near(draw().at(103, 118), kGreen));
    l->setHighlighted(false);

    // Alignment places the line within the width.
    struct Case {
        UITextAlignment alignment;
        float left;
    };
    for (const Case& c : {Case{UITextAlignment::Center, 190}, Case{UITextAlignment::Right, 280}}) {
        l->setTextAlignment(c.alignment);
        EXPECT_EQ(show(draw().inkBox(area, kBackground)), show(CGRectMake(c.left, 112, 18, 14))) << int(c.alignment);
    }
    l->setTextAlignment(UITextAlignment::Left);

    // More lines are centred as a block: line tops 100 and 120.
    l->setNumberOfLines(0);
    l->setText("ab\ncd");
    EXPECT_EQ(show(draw().inkBox(area, kBackground)), show(CGRectMake(100, 102, 18, 34)));

    // A new size is drawn at once.
    l->setNumberOfLines(1);
    l->setText("ab");
    EXPECT_EQ(show(draw().inkBox(area, kBackground)), show(CGRectMake(100, 112, 18, 14)));
    l->setPointSize(10);  // top 115, baseline 123, boxes 4 x 7
    EXPECT_EQ(show(draw().inkBox(area, kBackground)), show(CGRectMake(100, 116, 9, 7)));

    // A disabled label fades.
    l->setEnabled(false);
    EXPECT_TRUE(near(draw().at(101, 119), RGBA{128, 0, 50, 255})) << rgbText(draw().at(101, 119));
    l->setEnabled(true);

    // Without a ZFont it is a plain label again.
    l->setZFont(nullptr);
    EXPECT_FALSE(l->drawsTextInContext());
    Picture plain = draw();
    EXPECT_EQ(l->renderedLines(), std::vector<std::string>{"ab"});
    EXPECT_GT(plain.countNot(area, kBackground, 30), 20);
}

TEST_F(TrueTypeLabelTest, DrawsAtTheScreensScale) {
    ns::DeviceProfile::setCurrent(ns::DeviceProfile::phone2x());
    UIView* root = scene();
    ASSERT_NE(root, nullptr);
    TrueTypeLabel* l = label(CGRectMake(100, 100, 200, 40), 20, "ab");
    root->addSubview(l);
    Picture p = draw();
    EXPECT_EQ(p.scale, 2);
    EXPECT_EQ(show(p.inkBox(CGRectMake(90, 90, 220, 60), kBackground)), show(CGRectMake(100, 112, 18, 14)));
    EXPECT_TRUE(near(p.at(103, 118), kBlack));
}

// "abcd" at 20 points is 40 wide, twice the label.
TEST_F(TrueTypeLabelTest, ShrinksOneLineToTheWidthDownToTheMinimumSize) {
    UIView* root = scene();
    ASSERT_NE(root, nullptr);
    TrueTypeLabel* l = label(CGRectMake(100, 100, 20, 40), 20, "abcd");
    root->addSubview(l);
    struct Case {
        const char* what;
        bool adjusts;
        float minimum;
        UIBaselineAdjustment adjustment;
        CGRect ink;
    };
    const auto baselines = UIBaselineAdjustment::AlignBaselines;
    const Case cases[] = {
        // Shrunk to 10 points, on the baseline of the 20-point line (126).
        {"minimum 10", true, 10, baselines, CGRectMake(100, 119, 19, 7)},
        {"minimum 8: the width still asks for 10", true, 8, baselines, CGRectMake(100, 119, 19, 7)},
        // Centres held: top 110 + (20 - 10) / 2, baseline 123.
        {"centres", true, 10, UIBaselineAdjustment::AlignCenters, CGRectMake(100, 116, 19, 7)},
        {"no adjustment: the small line's top where the large one's was", true, 10, UIBaselineAdjustment::None,
         CGRectMake(100, 111, 19, 7)},
        // Not shrunk: "a" and the start of the ellipsis, cut at the label's edge.
        {"adjusting off", false, 10, baselines, CGRectMake(100, 112, 20, 14)},
        {"minimum not below the size", true, 20, baselines, CGRectMake(100, 112, 20, 14)},
    };
    for (const Case& c : cases) {
        l->setAdjustsFontSizeToFitWidth(c.adjusts);
        l->setMinimumFontSize(c.minimum);
        l->setBaselineAdjustment(c.adjustment);
        EXPECT_EQ(show(draw().inkBox(CGRectMake(90, 90, 40, 60), kBackground)), show(c.ink)) << c.what;
    }
    // The label keeps its font; only the drawing shrinks.
    EXPECT_EQ(l->pointSize(), 20);

    // At a minimum of 15 the text stays wider than the label and is cut:
    // letters 10.5 high on the old baseline.
    l->setAdjustsFontSizeToFitWidth(true);
    l->setMinimumFontSize(15);
    l->setBaselineAdjustment(baselines);
    const CGRect ink = draw().inkBox(CGRectMake(90, 90, 40, 60), kBackground);
    EXPECT_NEAR(ink.size.height, 11, 1) << show(ink);
    EXPECT_EQ(ink.origin.y + ink.size.height, 126) << show(ink);
}

TEST_F(TrueTypeLabelTest, HighlightedAttributedTextIsWhiteWhereItHasNoColourOfItsOwn) {
    UIView* root = scene();
    ASSERT_NE(root, nullptr);
    TrueTypeLabel* l = label(CGRectMake(100, 100, 200, 40), 10, "ignored");
    l->setTextColor(UIColor::blueColor());  // not used for attributed text
    l->setHighlightedTextColor(UIColor::blueColor());
    ZAttributes big{{ZFontAttributeName, box(20)}};
    auto text = ns::adopt(ns::make<ZMutableAttributedString>(u"abcdef", &big));
    text->addAttribute(ZForegroundColorAttributeName, UIColorObject::withColor(UIColor::redColor()), NSMakeRange(2, 2));
    auto green = ns::adopt(CGColor::createRGB(0, 1, 0, 1));
    text->addAttribute(ZForegroundColorAttributeName, green, NSMakeRange(4, 2));
    l->setZAttributedText(text);
    root->addSubview(l);

    // One line of 20-point text centred: boxes 112-125, letters 10 apart.
    Picture p = draw();
    EXPECT_EQ(show(p.inkBox(CGRectMake(90, 90, 220, 60), kBackground)), show(CGRectMake(100, 112, 58, 14)));
    EXPECT_TRUE(near(p.at(103, 118), kBlack)) << rgbText(p.at(103, 118));
    EXPECT_TRUE(near(p.at(123, 118), kRed));
    EXPECT_TRUE(near(p.at(143, 118), kGreen));

    l->setHighlighted(true);
    Picture h = draw();
    EXPECT_TRUE(near(h.at(103, 118), kWhite)) << rgbText(h.at(103, 118));
    EXPECT_TRUE(near(h.at(123, 118), kRed));
    EXPECT_TRUE(near(h.at(143, 118), kGreen));
    // The label's own text is left as it was.
    EXPECT_TRUE(l->zAttributedText()->attribute(ZForegroundColorAttributeName, 0, nullptr).isNull());

    // Setting the very text it holds changes nothing; a new text is drawn.
    const unsigned renders = l->renderCount();
    l->setZAttributedText(l->zAttributedText());
    draw();
    EXPECT_EQ(l->renderCount(), renders);
    l->setHighlighted(false);
    l->setTextAlignment(UITextAlignment::Right);
    l->setZAttributedText(ns::create<ZAttributedString>(u"ab", &big));
    EXPECT_EQ(show(draw().inkBox(CGRectMake(90, 90, 220, 60), kBackground)), show(CGRectMake(280, 112, 18, 14)));
}

TEST_F(TrueTypeLabelTest, TextRectMeasuresWhatIsDrawn) {
    TrueTypeLabel* l = label(CGRectMake(0, 0, 200, 100), 20, "ab");
    l->setLineBreakMode(UILineBreakMode::WordWrap);
    struct Case {
        const char* what;
        const char* text;
        CGRect bounds;
        int lines;
        CGRect expected;
    };
    const Case plain[] = {
        {"one line at the bounds' origin", "ab", CGRectMake(10, 20, 200, 100), 1, CGRectMake(10, 20, 20, 20)},
        {"one line within the bounds", "abcd", CGRectMake(0, 0, 15, 10), 1, CGRectMake(0, 0, 15, 10)},
        {"two lines at most", "aaaa bbbb cccc dddd", CGRectMake(0, 0, 50, 100), 2, CGRectMake(0, 0, 40, 40)},
        {"no limit", "aaaa bbbb cccc dddd", CGRectMake(0, 0, 50, 100), 0, CGRectMake(0, 0, 40, 80)},
        {"two lines not fitting the height", "aaaa bbbb cccc", CGRectMake(0, 0, 50, 30), 2, CGRectMake(0, 0, 40, 20)},
    };
    for (const Case& c : plain) {
        l->setText(c.text);
        EXPECT_EQ(show(l->textRectForBounds(c.bounds, c.lines)), show(c.expected)) << c.what;
    }

    // With attributed text the rectangle is the attributed text's, not the
    // plain text's in the ZFont.
    l->setText("ab");
    l->setLineBreakMode(UILineBreakMode::TailTruncation);
    ZAttributes small{{ZFontAttributeName, box(10)}};
    auto text = ns::adopt(ns::make<ZMutableAttributedString>(u"abcdefghijklmno", &small));
    l->setZAttributedText(text);
    const Case attributed[] = {
        {"one line", nullptr, CGRectMake(0, 0, 200, 100), 1, CGRectMake(0, 0, 75, 10)},
        {"one line within the bounds", nullptr, CGRectMake(5, 5, 40, 100), 1, CGRectMake(5, 5, 40, 10)},
        {"two lines, the second truncated", nullptr, CGRectMake(0, 0, 30, 100), 2, CGRectMake(0, 0, 30, 20)},
        {"no limit", nullptr, CGRectMake(0, 0, 30, 100), 0, CGRectMake(0, 0, 30, 30)},
    };
    for (const Case& c : attributed)
        EXPECT_EQ(show(l->textRectForBounds(c.bounds, c.lines)), show(c.expected)) << c.what;
    // Lines of several fonts: each as high as its font.
    text->addAttribute(ZFontAttributeName, box(20), NSMakeRange(6, 9));
    l->setZAttributedText(text);
    EXPECT_EQ(show(l->textRectForBounds(CGRectMake(0, 0, 30, 100), 2)), show(CGRectMake(0, 0, 30, 30)));

    // Without a ZFont or attributed text: as a plain label.
    l->setZAttributedText(nullptr);
    l->setZFont(nullptr);
    auto* ui = ns::create<UILabel>(CGRectMake(0, 0, 200, 100));
    for (const char* t : {"ab", "aaaa bbbb cccc dddd"}) {
        ui->setText(t);
        l->setText(t);
        EXPECT_EQ(show(l->textRectForBounds(CGRectMake(0, 0, 60, 100), 2)),
                  show(ui->textRectForBounds(CGRectMake(0, 0, 60, 100), 2)))
            << t;
    }
    EXPECT_GT(ui->textRectForBounds(CGRectMake(0, 0, 60, 100), 2).size.height, 0);
}

TEST_F(TrueTypeLabelTest, FontSizeAndFaceSettersKeepOrReplaceTheZFont) {
    TrueTypeLabel* l = label(CGRectMake(0, 0, 100, 30), 20, "ab");
    ZFont* first = l->zFont();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(l->cgFont(), face_.get());

    l->setPointSize(20);
    EXPECT_EQ(l->zFont(), first);  // the same object
    l->setPointSize(12);
    EXPECT_NE(l->zFont(), first);
    EXPECT_EQ(l->cgFont(), face_.get());
    EXPECT_EQ(l->pointSize(), 12);
    EXPECT_THROW(l->setPointSize(0), ns::AssertionError);
    EXPECT_EQ(l->pointSize(), 12);

    auto other = BoxFont::cgFont();  // another face object
    ZFont* before = l->zFont();
    l->setCGFont(face_.get());
    EXPECT_EQ(l->zFont(), before);
    l->setCGFont(other.get());
    EXPECT_EQ(l->cgFont(), other.get());
    EXPECT_EQ(l->pointSize(), 12);

    // Without a ZFont: a size does nothing; a face takes the label's font size.
    l->setCGFont(nullptr);
    EXPECT_EQ(l->zFont(), nullptr);
    EXPECT_FALSE(l->drawsTextInContext());
    l->setPointSize(30);
    EXPECT_EQ(l->zFont(), nullptr);
    l->setCGFont(face_.get());
    EXPECT_EQ(l->pointSize(), l->font().pointSize());

    // Attributed text is copied: an immutable string is kept, a mutable one
    // is copied, so later edits of it do not reach the label.
    auto fixed = ns::adopt(ns::make<ZAttributedString>(u"abc"));
    l->setZAttributedText(fixed);
    EXPECT_EQ(l->zAttributedText(), fixed.get());
    auto edited = ns::adopt(ns::make<ZMutableAttributedString>(u"abc"));
    l->setZAttributedText(edited);
    EXPECT_NE(l->zAttributedText(), edited.get());
    EXPECT_FALSE(l->zAttributedText()->isKindOf<ZMutableAttributedString>());
    edited->deleteCharactersInRange(NSMakeRange(0, 1));
    EXPECT_EQ(l->zAttributedText()->u16string(), u"abc");

    // A name the registry has no font for leaves the label without a ZFont.
    auto* named = ns::create<TrueTypeLabel>(CGRectMake(0, 0, 10, 10), "NoSuchFontAnywhere", 12.f);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->zFont(), nullptr);
}
