// Text fields edited through SDL's keys (typing, Backspace, Return, paste)
// with the delegate's say on every edit; and the spinner, which keeps frames
// coming only while it spins on screen.
#include <string>
#include <vector>

#include "UIKitTestSupport.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UITextField.h"

namespace {

using namespace uikit;

// The game-over screen's rule: an edit must start at index 7 or before.
class NameRule : public UITextFieldDelegate {
public:
    std::vector<std::string> log;
    bool textFieldShouldChangeCharactersInRange(UITextField*, NSRange r, const std::string& s) override {
        const bool ok = r.location <= 7;
        log.push_back("change " + std::to_string(r.location) + "," + std::to_string(r.length) + " '" + s + "'" +
                      (ok ? "" : " refused"));
        return ok;
    }
    void textFieldDidBeginEditing(UITextField*) override { log.push_back("begin"); }
    bool textFieldShouldReturn(UITextField* field) override {
        log.push_back("return");
        field->resignFirstResponder();
        return true;
    }
    void textFieldDidEndEditing(UITextField* field) override { log.push_back("end '" + field->text() + "'"); }
};

class UIKitText : public UIKitTest {};

TEST_F(UIKitText, EditsGoThroughTheDelegateAndARefusedOneChangesNothing) {
    ASSERT_NE(makeWindow(), nullptr);
    UIView* root = makeLandscapeRoot();
    UITextField* field = ns::create<UITextField>(CGRectMake(100, 100, 300, 31));
    field->setBorderStyle(UITextBorderStyle::RoundedRect);
    field->setPlaceholder("Your name");
    NameRule rule;
    field->setDelegate(&rule);
    root->addSubview(field);
    int changes = 0;
    const auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        UITextFieldTextDidChangeNotification, field, [&](NSNotification*) { ++changes; });

    type("ignored");  // not editing yet: keys go nowhere
    EXPECT_EQ(field->text(), "");
    tap(150, 115);
    EXPECT_TRUE(field->isEditing());
    EXPECT_TRUE(field->isFirstResponder());
    type("Pilot 42");  // one piece of typed text
    key(SDLK_BACKSPACE);
    type("7");
    type("X");  // at index 8: refused
    EXPECT_EQ(field->text(), "Pilot 47");
    EXPECT_EQ(changes, 3);
    // A paste is one edit, without its line breaks and non-characters (the
    // name goes to the score server, which refuses them).
    pump().setClipboard([] { return std::string("\nCo\tde\uFFFE\n\U0001FFFF"); });
    key(SDLK_BACKSPACE);
    key(SDLK_v, KMOD_LCTRL);
    EXPECT_EQ(field->text(), "Pilot 4Code");
    key(SDLK_RETURN);
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(rule.log, (std::vector<std::string>{"begin", "change 0,0 'Pilot 42'", "change 7,1 ''",
                                                  "change 7,0 '7'", "change 8,0 'X' refused", "change 7,1 ''",
                                                  "change 7,0 'Code'", "return", "end 'Pilot 4Code'"}));
    // The field's text is drawn in it.
    Picture p = draw();
    EXPECT_GT(p.countNot(CGRectMake(105, 105, 120, 21), {255, 255, 255, 255}, 60), 30);
    NSNotificationCenter::defaultCenter()->removeObserverToken(token);

    // Editing ends when the field leaves the window.
    tap(150, 115);
    rule.log.clear();
    ns::Ref<UITextField> keep(field);
    field->removeFromSuperview();
    EXPECT_EQ(rule.log, std::vector<std::string>{"end 'Pilot 4Code'"});
    EXPECT_EQ(UIApplication::sharedApplication()->firstResponder(), nullptr);
}

TEST_F(UIKitText, ASpinnerKeepsFramesComingOnlyWhileItSpinsOnScreen) {
    ASSERT_NE(makeWindow(), nullptr);
    UIView* root = makeLandscapeRoot();
    root->setBackgroundColor(UIColor::blackColor());
    auto* spinner = ns::create<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::WhiteLarge);
    spinner->setCenter(CGPointMake(500, 400));
    root->addSubview(spinner);
    EXPECT_TRUE(spinner->isHidden());  // hidden while stopped
    advance(0.5);
    const unsigned idle = UIApplication::composedFrameCount();
    advance(1);
    EXPECT_EQ(UIApplication::composedFrameCount(), idle);

    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    Picture a = draw();
    advance(1.0 / 12 + 0.001);
    Picture b = draw();
    const CGRect box = CGRectMake(482, 382, 37, 37);
    EXPECT_GT(a.countNot(box, {0, 0, 0, 255}), 50);
    int changed = 0;
    for (int y = 382; y < 419; ++y)
        for (int x = 482; x < 519; ++x)
            if (!near(a.at(float(x), float(y)), b.at(float(x), float(y)), 10)) ++changed;
    EXPECT_GT(changed, 10);  // the spokes moved on
    const unsigned spinning = UIApplication::composedFrameCount();
    advance(1);
    EXPECT_GE(UIApplication::composedFrameCount(), spinning + 55);

    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    advance(0.1);
    const unsigned stopped = UIApplication::composedFrameCount();
    advance(1);
    EXPECT_EQ(UIApplication::composedFrameCount(), stopped);
    EXPECT_FALSE(UIApplication::sharedApplication()->isDisplayDriverRunning());
}

}  // namespace
