// The search bar: typing, Return and Cancel reach its delegate through SDL's
// keys and touches; the Cancel button comes and goes (animated: the field
// narrows over 0.3 s); and its picture holds the tinted bar, the white field
// and the text or placeholder.
#include <string>
#include <vector>

#include "UIKitTestSupport.h"
#include "platform/uikit/UISearchBar.h"

namespace {

using namespace uikit;

class Recorder : public UISearchBarDelegate {
public:
    std::vector<std::string> log;
    void searchBarTextDidChange(UISearchBar*, const std::string& text) override {
        log.push_back("text '" + text + "'");
    }
    void searchBarSearchButtonClicked(UISearchBar* bar) override { log.push_back("search '" + bar->text() + "'"); }
    void searchBarCancelButtonClicked(UISearchBar*) override { log.push_back("cancel"); }
};

RGBA rgba(UIColor c) {
    return {int(std::lround(c.r * 255)), int(std::lround(c.g * 255)), int(std::lround(c.b * 255)),
            int(std::lround(c.a * 255))};
}

class UIKitSearchBar : public UIKitTest {};

TEST_F(UIKitSearchBar, TypingReturnAndCancelReachTheDelegate) {
    ASSERT_NE(makeWindow(), nullptr);
    UIView* root = makeLandscapeRoot();
    UISearchBar* bar = ns::create<UISearchBar>(CGRectMake(0, 100, 480, 48));
    bar->setPlaceholder("Search flights");
    Recorder rec;
    bar->setDelegate(&rec);
    bar->setShowsCancelButton(true);
    root->addSubview(bar);
    draw();

    type("ignored");  // not editing: keys go nowhere
    tap(100, 124);    // the field
    ASSERT_TRUE(bar->isEditing());
    key(SDLK_RETURN);  // nothing to search for yet
    type("a");
    type("b");
    key(SDLK_BACKSPACE);
    key(SDLK_RETURN);
    bar->setText("quiet");  // the program's own change is not reported
    const CGRect cancel = bar->cancelRect();
    tap(cancel.origin.x + cancel.size.width / 2, 100 + cancel.origin.y + cancel.size.height / 2);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"text 'a'", "text 'ab'", "text 'a'", "search 'a'", "cancel"}));
    EXPECT_EQ(bar->text(), "quiet");

    EXPECT_TRUE(bar->resignFirstResponder());
    EXPECT_FALSE(bar->isEditing());
    EXPECT_TRUE(bar->becomeFirstResponder());
    EXPECT_TRUE(bar->isEditing());

    // Without the button its place belongs to the field; a tap there is no cancel.
    bar->setShowsCancelButton(false);
    draw();
    rec.log.clear();
    tap(cancel.origin.x + cancel.size.width / 2, 100 + cancel.origin.y + cancel.size.height / 2);
    EXPECT_TRUE(rec.log.empty());
    bar->setDelegate(nullptr);
}

TEST_F(UIKitSearchBar, TheCancelButtonNarrowsTheFieldAnimated) {
    ASSERT_NE(makeWindow(), nullptr);
    UIView* root = makeLandscapeRoot();
    UISearchBar* bar = ns::create<UISearchBar>(CGRectMake(0, 0, 400, 44));
    root->addSubview(bar);
    draw();
    const float wide = bar->textField()->frame().size.width;
    EXPECT_FLOAT_EQ(bar->fieldRect().size.width, 400 - 2 * UISearchBar::kMargin);
    EXPECT_TRUE(bar->cancelButton()->isHidden());

    bar->setShowsCancelButton(true, true);
    const float narrow = wide - UISearchBar::kCancelWidth - UISearchBar::kMargin;
    EXPECT_FLOAT_EQ(bar->textField()->frame().size.width, narrow) << "the model value at once";
    EXPECT_TRUE(bar->textField()->isAnimating());
    EXPECT_FALSE(bar->cancelButton()->isHidden());
    advance(0.15);
    draw();
    const float halfway = bar->textField()->presentationBounds().size.width;
    EXPECT_LT(halfway, wide);
    EXPECT_GT(halfway, narrow);
    advance(0.2);
    draw();
    EXPECT_FALSE(bar->textField()->isAnimating());
    EXPECT_FLOAT_EQ(bar->textField()->presentationBounds().size.width, narrow);

    bar->setShowsCancelButton(false);  // not animated
    EXPECT_TRUE(bar->cancelButton()->isHidden());
    bar->layoutIfNeeded();
    EXPECT_FLOAT_EQ(bar->textField()->frame().size.width, wide);
}

TEST_F(UIKitSearchBar, ThePictureHoldsTheTintFieldTextAndCancel) {
    UISearchBar* bar = ns::create<UISearchBar>(CGRectMake(0, 0, 300, 48));
    bar->setTintColor(UIColor::colorWithRed(0.2f, 0.4f, 0.8f, 1));
    bar->setPlaceholder("Search the airport");
    struct Case {
        float scale;
        bool cancel;
        std::string text;
    } cases[] = {{1, false, ""}, {2, true, "Rivermouth"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        bar->setShowsCancelButton(c.cancel);
        bar->setText(c.text);
        ns::Ref<UIImage> image = bar->imageOfBar(c.scale);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->size().width, 300);
        EXPECT_EQ(image->pixelWidth(), int(300 * c.scale));
        auto at = [&](float x, float y) { return rgba(image->pixelAt(int(x * c.scale), int(y * c.scale))); };
        // The bar's bottom is the tint, its top lighter.
        EXPECT_TRUE(near(at(2, 46), {51, 102, 204, 255}, 12)) << rgbText(at(2, 46));
        EXPECT_GT(at(2, 2)[0], 51 + 50);
        // The field is white where no ink is; the text or placeholder is drawn in it.
        const CGRect f = bar->fieldRect();
        EXPECT_TRUE(near(at(f.origin.x + f.size.width - 12, f.origin.y + 4), {255, 255, 255, 255}, 2));
        int ink = 0, dark = 0;
        for (float y = f.origin.y + 4; y < f.origin.y + f.size.height - 4; ++y)
            for (float x = f.origin.x + UISearchBar::kTextInsetLeft; x < f.origin.x + 100; ++x) {
                const RGBA p = at(x, y);
                ink += p[0] < 235;
                dark += p[0] < 100;
            }
        EXPECT_GT(ink, 20);
        if (c.text.empty())
            EXPECT_EQ(dark, 0) << "the placeholder is light grey";
        else
            EXPECT_GT(dark, 10) << "the text is black";
        // Cancel: its own colour at its place, else the bar.
        const CGRect k = bar->cancelRect();
        const RGBA button = at(k.origin.x + 3, k.origin.y + k.size.height / 2);
        if (c.cancel)
            EXPECT_FALSE(near(button, at(f.origin.x - 3, k.origin.y + k.size.height / 2), 8)) << rgbText(button);
        else
            EXPECT_TRUE(near(button, {255, 255, 255, 255}, 2)) << "the field runs on: " << rgbText(button);
    }
    EXPECT_EQ(bar->drawCount(), 0u) << "pictures do not draw the view";
}

}  // namespace
