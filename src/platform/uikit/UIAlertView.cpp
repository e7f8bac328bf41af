/*
 * Builds and lays out a modal alert panel: two wrapping labels over a stack of buttons, resized
 * whenever the title, the message or the buttons change. Each button's tag is its index, and a
 * press runs the click, then the dismissal, through the delegate. Showing and dismissing hand the
 * alert to the application, which holds the visible alerts in a list and places them in its alert
 * layer. The application's layer later calls layoutInLayer to centre the panel.
 */
#include "platform/uikit/UIAlertView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Format.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIRenderer.h"

namespace uikit {
namespace {

constexpr float kMargin = 12;
// Every button is this tall; kGap separates the buttons both across and down.
constexpr float kButtonHeight = 43;
constexpr float kGap = 8;

// The buttons of an alert: a light rounded rectangle, brighter when pressed.
class AlertButton : public UIButton {
public:
    bool init() {
        if (!UIButton::init()) return false;
        setFont(UIFont::boldSystemFontOfSize(18));
        setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
        return true;
    }
    void drawContent(UIRenderer& r) override {
        const CGRect b = presentationBounds();
        // The pressed state draws at alpha 0.55 and the normal state at 0.2.
        r.fillRoundedRect(b, 6, UIColor::colorWithWhite(1, isHighlighted() ? 0.55f : 0.2f));
        r.strokeRoundedRect(b, 6, 1, UIColor::colorWithWhite(1, 0.6f));
    }
};

UILabel* makeLabel(const UIFont& font) {
    UILabel* label = ns::create<UILabel>();
    label->setBackgroundColor(UIColor::clearColor());
    label->setTextColor(UIColor::whiteColor());
    label->setTextAlignment(UITextAlignment::Center);
    // Zero lines lets the label wrap to as many lines as the text needs.
    label->setNumberOfLines(0);
    label->setLineBreakMode(UILineBreakMode::WordWrap);
    label->setFont(font);
    return label;
}

}  // namespace

bool UIAlertView::init() { return init("", ""); }

bool UIAlertView::init(const std::string& title, const std::string& message, UIAlertViewDelegate* delegate,
                       const std::optional<std::string>& cancelButtonTitle,
                       const std::vector<std::string>& otherButtonTitles) {
    // The height of 100 is provisional; rebuild sets the real height.
    if (!UIView::init(CGRectMake(0, 0, kWidth, 100))) return false;
    // The labels must exist before any button is added, because each addButtonWithTitle calls
    // rebuild, which sets their text.
    titleLabel_ = makeLabel(UIFont::boldSystemFontOfSize(18));
    messageLabel_ = makeLabel(UIFont::systemFontOfSize(16));
    addSubview(titleLabel_);
    addSubview(messageLabel_);
    title_ = title;
    message_ = message;
    delegate_ = delegate;
    // A cancel title given here is added first, so it becomes button 0.
    if (cancelButtonTitle) cancelButtonIndex_ = addButtonWithTitle(*cancelButtonTitle);
    for (const auto& t : otherButtonTitles) addButtonWithTitle(t);
    // Needed when no button was added, as only addButtonWithTitle would otherwise have laid out
    // the labels.
    rebuild();
    return true;
}

void UIAlertView::setTitle(const std::string& title) {
    title_ = title;
    rebuild();
}

void UIAlertView::setMessage(const std::string& message) {
    message_ = message;
    rebuild();
}

int UIAlertView::addButtonWithTitle(const std::string& title) {
    ns::Ref<UIButton> button = ns::adopt(static_cast<UIButton*>(ns::make<AlertButton>()));
    button->setTitle(title, UIControlStateNormal);
    // buttonPressed maps a press back to this index through the tag.
    button->setTag(int(buttons_.size()));
    button->addTarget(this, NS_SEL(UIAlertView::buttonPressed), UIControlEventTouchUpInside);
    addSubview(button);
    buttons_.push_back(button);
    rebuild();
    return int(buttons_.size()) - 1;
}

std::string UIAlertView::buttonTitleAtIndex(int index) const {
    // An out-of-range index, or a button with no normal title, gives an empty string.
    if (index < 0 || index >= int(buttons_.size())) return {};
    return buttons_[std::size_t(index)]->titleForState(UIControlStateNormal).value_or("");
}

int UIAlertView::firstOtherButtonIndex() const {
    // Example: with cancel at 0 and two buttons this returns 1; a lone cancel button gives -1.
    for (int i = 0; i < int(buttons_.size()); ++i)
        if (i != cancelButtonIndex_) return i;
    return -1;
}

int UIAlertView::defaultButtonIndex() const {
    const int other = firstOtherButtonIndex();
    // With no buttons both lookups are -1, so the result is -1.
    return other >= 0 ? other : cancelButtonIndex_;
}

int UIAlertView::backOutButtonIndex() const {
    if (cancelButtonIndex_ >= 0) return cancelButtonIndex_;
    return buttons_.size() == 1 ? 0 : -1;
}

UIButton* UIAlertView::buttonAtIndex(int index) const {
    if (index < 0 || index >= int(buttons_.size())) return nullptr;
    return buttons_[std::size_t(index)].get();
}

bool UIAlertView::isVisible() const {
    for (const auto& a : UIApplication::sharedApplication()->alerts())
        if (a.get() == this) return true;
    return false;
}

void UIAlertView::show() {
    // Showing an already visible alert does nothing, so the present callbacks never repeat.
    if (isVisible()) return;
    ns::Ref<UIAlertView> self(this);
    if (delegate_) delegate_->willPresentAlertView(this);
    UIApplication::sharedApplication()->showAlert(this);
    if (delegate_) delegate_->didPresentAlertView(this);
}

// The animated flag is not used.
void UIAlertView::dismissWithClickedButtonIndex(int index, bool) {
    ns::Ref<UIAlertView> self(this);
    // An alert that is not on screen gets no dismiss callbacks.
    if (!isVisible()) return;
    if (delegate_) delegate_->alertViewWillDismissWithButtonIndex(this, index);
    UIApplication::sharedApplication()->removeAlert(this);
    if (delegate_) delegate_->alertViewDidDismissWithButtonIndex(this, index);
}

void UIAlertView::pressButtonAtIndex(int index) {
    // Indices of -1 from defaultButtonIndex or backOutButtonIndex end here without effect.
    if (index < 0 || index >= int(buttons_.size())) return;
    ns::Ref<UIAlertView> self(this);
    if (delegate_) delegate_->alertViewClickedButtonAtIndex(this, index);
    dismissWithClickedButtonIndex(index, true);
}

void UIAlertView::buttonPressed(ns::Object* sender) {
    // Only the alert in front can be pressed.
    const auto& alerts = UIApplication::sharedApplication()->alerts();
    // A press on an alert behind another one is ignored, as is any press when no alert is shown.
    if (alerts.empty() || alerts.back().get() != this) return;
    auto* button = dynamic_cast<UIButton*>(sender);
    if (button) pressButtonAtIndex(button->tag());
}

void UIAlertView::rebuild() {
    const float inner = kWidth - 2 * kMargin;
    float y = 16;
    titleLabel_->setText(title_);
    messageLabel_->setText(message_);
    auto place = [&](UILabel* label) {
        if (label->text().empty()) {
            label->setHidden(true);
            return;
        }
        label->setHidden(false);
        // Measures the text at the full inner width (260) with practically unlimited height.
        const CGSize s = label->sizeThatFits(CGSizeMake(inner, 10000));
        label->setFrame(CGRectMake(kMargin, y, inner, s.height));
        y += s.height + 6;
    };
    place(titleLabel_);
    place(messageLabel_);
    y += 8;
    const int n = int(buttons_.size());
    // Exactly two buttons share one row; any other count stacks them one per row. Example: each of
    // the two is (260 - 8) / 2 = 126 wide, and the second starts at x 146.
    if (n == 2) {
        const float w = (inner - kGap) / 2;
        buttons_[0]->setFrame(CGRectMake(kMargin, y, w, kButtonHeight));
        buttons_[1]->setFrame(CGRectMake(kMargin + w + kGap, y, w, kButtonHeight));
        y += kButtonHeight + kGap;
    } else {
        for (const auto& b : buttons_) {
            b->setFrame(CGRectMake(kMargin, y, inner, kButtonHeight));
            y += kButtonHeight + kGap;
        }
    }
    // Swaps the last gap for a 16-point bottom margin. Example: no text and one button gives 16 +
    // 8 + 43 + 8 + 8 = 83.
    y += 16 - kGap;
    // With no text and no buttons the height would be 32, so the 60-point minimum applies.
    setBounds(CGRectMake(0, 0, kWidth, std::max(y, 60.f)));
    // Once placed, a resized panel is re-centred through the virtual call, which a subclass may
    // override.
    if (layerBounds_.size.width > 0) layoutInLayer(layerBounds_);
    setNeedsDisplay();
}

void UIAlertView::layoutInLayer(CGRect layerBounds) {
    // Stored so a later rebuild can re-place the panel.
    layerBounds_ = layerBounds;
    // Whole points keep its text sharp.
    setCenter(CGPointMake(std::round(layerBounds.origin.x + layerBounds.size.width / 2),
                          std::round(layerBounds.origin.y + layerBounds.size.height / 2)));
}

void UIAlertView::drawContent(UIRenderer& r) {
    const CGRect b = presentationBounds();
    // A dark blue panel at 94% opacity with a light 2-point border.
    r.fillRoundedRect(b, 10, UIColor{0.06f, 0.12f, 0.32f, 0.94f});
    r.strokeRoundedRect(b, 10, 2, UIColor::colorWithWhite(1, 0.85f));
}

std::string UIAlertView::description() const {
    return ns::format("<%@ = %@ | title = %@ | buttons = %i>", className(), addressString(), title_,
                      int(buttons_.size()));
}

}  // namespace uikit
