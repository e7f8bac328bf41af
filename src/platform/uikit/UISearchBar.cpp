/*
 * Draws a search bar itself: a tinted gradient bar, a round-ended white field with a magnifier,
 * and an optional Cancel button. A borderless text field and a clear button are laid over the
 * parts it draws. All rectangles derive from the bounds and the cancel flag through fieldRect,
 * textRect and cancelRect, so layout, animation and drawing agree. The bar is the field's delegate
 * and the target of its edit events and of the button, and it turns these into search-bar delegate
 * calls; the destructor removes those links. The text is painted only when making a still image of
 * the bar.
 */
#include "platform/uikit/UISearchBar.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/UIGraphicsImage.h"

namespace uikit {

namespace {

// Linear blend from a to b, opaque. A channel of 0.6 moved 0.45 toward white becomes 0.6 + 0.4 ×
// 0.45 = 0.78.
UIColor mix(UIColor a, UIColor b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1};
}

// Scales each channel by f and makes the result opaque.
UIColor darker(UIColor c, float f) { return {c.r * f, c.g * f, c.b * f, 1}; }

const UIColor kDefaultTint{0.65f, 0.71f, 0.78f, 1};
const UIColor kPlaceholder = UIColor::colorWithWhite(0.7f, 1);

UIFont textFont() { return UIFont::systemFontOfSize(14); }
UIFont cancelFont() { return UIFont::boldSystemFontOfSize(12); }

}  // namespace

bool UISearchBar::init() { return init(CGRectMake(0, 0, 320, 44)); }

bool UISearchBar::init(CGRect frame) {
    if (!UIDrawnView::init(frame)) return false;
    setContentMode(UIViewContentMode::Redraw);
    field_ = ns::adopt(ns::make<UITextField>(CGRectZero));
    field_->setFont(textFont());
    field_->setBorderStyle(UITextBorderStyle::None);
    field_->setDelegate(this);
    field_->addTarget(this, NS_SEL(UISearchBar::textChanged), UIControlEventEditingChanged);
    addSubview(field_.get());
    cancel_ = ns::Ref<UIButton>(UIButton::buttonWithType(UIButtonType::Custom));
    // Clear, so the Cancel look painted by drawBar shows through; the button only takes the touch.
    cancel_->setBackgroundColor(UIColor::clearColor());
    cancel_->addTarget(this, NS_SEL(UISearchBar::cancelTapped), UIControlEventTouchUpInside);
    // Stays hidden until setShowsCancelButton(true).
    cancel_->setHidden(true);
    addSubview(cancel_.get());
    setNeedsLayout();
    return true;
}

UISearchBar::~UISearchBar() {
    // Drops the delegate and the targets so the field and the button no longer call back into the
    // bar.
    if (field_) {
        field_->setDelegate(nullptr);
        field_->removeTarget(this);
    }
    if (cancel_) cancel_->removeTarget(this);
}

void UISearchBar::setText(const std::string& text) {
    field_->setText(text);
    setNeedsDisplay();
}

void UISearchBar::setPlaceholder(const std::string& placeholder) {
    field_->setPlaceholder(placeholder);
    setNeedsDisplay();
}

void UISearchBar::setTintColor(std::optional<UIColor> tint) {
    tint_ = tint;
    setNeedsDisplay();
}

UIColor UISearchBar::effectiveTint() const { return tint_.value_or(kDefaultTint); }

void UISearchBar::setShowsCancelButton(bool shows, bool animated) {
    // No change returns early, so repeated calls do not restart the animation or the redraw.
    if (shows == showsCancel_) return;
    showsCancel_ = shows;
    setNeedsDisplay();
    // Visibility and the redraw request change at once; only the frames of the field and the
    // button animate.
    cancel_->setHidden(!shows);
    if (animated) {
        ns::Ref<UISearchBar> self(this);
        // The block holds a Ref, so the bar stays alive for as long as the animation needs it.
        UIView::animateWithDuration(kCancelAnimation, [self] {
            self->field_->setFrame(self->textRect());
            self->cancel_->setFrame(self->cancelRect());
        });
    } else {
        // Without animation, the frames are set in the next layoutSubviews.
        setNeedsLayout();
    }
}

// Focus goes to the inner field, so the answer is the field's.
bool UISearchBar::becomeFirstResponder() { return field_->becomeFirstResponder(); }

bool UISearchBar::resignFirstResponder() { return field_->resignFirstResponder(); }

CGRect UISearchBar::fieldRect() const {
    const CGRect b = bounds();
    // The height is kFieldHeight but leaves at least 4 points above and below, and it is never
    // negative: in a bar 20 high it is at most 12.
    const float h = std::max(0.f, std::min(kFieldHeight, b.size.height - 8));
    float right = b.size.width - kMargin;
    // Showing Cancel takes the button's width plus one margin from the field's right end.
    if (showsCancel_) right -= kCancelWidth + kMargin;
    // Floor keeps the field on whole points: an odd leftover of 15 puts it 7 from the top.
    return CGRectMake(kMargin, std::floor((b.size.height - h) / 2), std::max(0.f, right - kMargin), h);
}

CGRect UISearchBar::cancelRect() const {
    const CGRect b = bounds();
    // One point shorter than the field and centred the same way. It sits at the right edge whether
    // or not it is shown.
    const float h = std::max(0.f, std::min(kFieldHeight - 1, b.size.height - 8));
    return CGRectMake(b.size.width - kMargin - kCancelWidth, std::floor((b.size.height - h) / 2), kCancelWidth, h);
}

CGRect UISearchBar::textRect() const {
    const CGRect f = fieldRect();
    // Inset from the drawn field by kTextInsetLeft and kTextInsetRight; the width is never
    // negative.
    return CGRectMake(f.origin.x + kTextInsetLeft, f.origin.y,
                      std::max(0.f, f.size.width - kTextInsetLeft - kTextInsetRight), f.size.height);
}

void UISearchBar::layoutSubviews() {
    // Uses the same rectangles as drawBar, so the live subviews sit over their painted shapes.
    field_->setFrame(textRect());
    cancel_->setFrame(cancelRect());
}

// Live drawing leaves the text to the UITextField subview; only imageOfBar paints it.
void UISearchBar::drawRect(UIGraphicsContext& g, CGRect) { drawBar(g, false); }

void UISearchBar::drawBar(UIGraphicsContext& g, bool withText) const {
    const CGRect b = bounds();
    const float w = b.size.width, h = b.size.height;
    const UIColor tint = effectiveTint();
    // The bar: light at the top to the tint at the bottom, edged.
    g.saveGState();
    g.addRect(CGRectMake(0, 0, w, h));
    // Limits the gradient to the bar's rectangle; restoreGState drops the clip before the edge
    // lines.
    g.clip();
    g.fillLinearGradient({w / 2, 0}, {w / 2, h}, mix(tint, UIColor::whiteColor(), 0.45f), tint, false, false);
    g.restoreGState();
    // Centring a 1-point line half a point in keeps it on one pixel row at scale 1.
    g.strokeLine({0, 0.5f}, {w, 0.5f}, mix(tint, UIColor::whiteColor(), 0.6f), 1, false);
    g.strokeLine({0, h - 0.5f}, {w, h - 0.5f}, darker(tint, 0.6f), 1, false);

    // The field: white, round-ended, a grey edge; the magnifier at its left.
    const CGRect f = fieldRect();
    // A bar too small for a field draws no field at all.
    if (f.size.width > 0 && f.size.height > 0) {
        g.addRoundedRect(f, f.size.height / 2);
        g.setFillColor(UIColor::whiteColor());
        g.fillPath();
        // A half-point stroke inset by a quarter point, so it lies inside the fill's edge.
        g.addRoundedRect(CGRectMake(f.origin.x + 0.25f, f.origin.y + 0.25f, f.size.width - 0.5f, f.size.height - 0.5f),
                         f.size.height / 2 - 0.25f);
        g.strokePath(darker(tint, 0.55f), 0.5f);
        // The ring's centre is 13 points into the field and 1.5 above its middle. The handle runs
        // down and right from just outside the 4.5-point ring.
        const CGPoint c{f.origin.x + 13, f.origin.y + f.size.height / 2 - 1.5f};
        g.addArc(c, 4.5f, 0, float(2 * M_PI));
        g.strokePath(UIColor::colorWithWhite(0.45f, 1), 1.5f);
        g.strokeLine({c.x + 3.2f, c.y + 3.2f}, {c.x + 7, c.y + 7}, UIColor::colorWithWhite(0.45f, 1), 2);
    }
    if (withText) {
        const CGRect t = textRect();
        // Empty text shows the placeholder in placeholder grey instead of the field's colour.
        const bool placeholder = field_->text().empty();
        const std::string& shown = placeholder ? field_->placeholder() : field_->text();
        const UIFont font = textFont();
        const float lh = font.lineHeight();
        g.saveGState();
        g.addRect(t);
        g.clip();
        g.drawText(shown, CGRectMake(t.origin.x, t.origin.y + (t.size.height - lh) / 2, t.size.width, lh + 1), font,
                   placeholder ? kPlaceholder : field_->textColor());
        g.restoreGState();
    }

    // The button subview over this is clear, so this painting is what the user sees.
    if (showsCancel_) {
        const CGRect c = cancelRect();
        g.addRoundedRect(c, 5);
        g.setFillColor(darker(tint, 0.7f));
        g.fillPath();
        g.addRoundedRect(CGRectMake(c.origin.x + 0.5f, c.origin.y + 0.5f, c.size.width - 1, c.size.height - 1), 4.5f);
        g.strokePath(mix(tint, UIColor::whiteColor(), 0.5f), 1);
        const UIFont font = cancelFont();
        const float lh = font.lineHeight();
        g.drawText("Cancel", CGRectMake(c.origin.x, c.origin.y + (c.size.height - lh) / 2, c.size.width, lh + 1), font,
                   UIColor::whiteColor(), UITextAlignment::Center);
    }
}

ns::Ref<UIImage> UISearchBar::imageOfBar(float scale) const {
    // Paints with the text included, for a still image at the given scale.
    return imageFromDrawing(bounds().size, scale, [this](UIGraphicsContext& g) { drawBar(g, true); });
}

void UISearchBar::textChanged() {
    // Keeps the bar alive through a delegate that might release it.
    ns::Ref<UISearchBar> self(this);
    if (delegate_) delegate_->searchBarTextDidChange(this, field_->text());
}

void UISearchBar::cancelTapped() {
    ns::Ref<UISearchBar> self(this);
    if (delegate_) delegate_->searchBarCancelButtonClicked(this);
}

bool UISearchBar::textFieldShouldReturn(UITextField*) {
    ns::Ref<UISearchBar> self(this);
    if (delegate_ && !field_->text().empty()) delegate_->searchBarSearchButtonClicked(this);
    // Return never goes into the field, and an empty search never reaches the delegate.
    return false;
}

}  // namespace uikit
