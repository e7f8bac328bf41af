/*
 * Draws a twelve-spoke spinner that brightens one spoke at a time. It registers itself with the
 * application as a continuous animator only while it is animating, shown and in a window, so the
 * display driver keeps producing frames for it. Start, stop, hide and window moves all pass
 * through one check that adds or removes that registration. Layout files can set its style,
 * hidesWhenStopped and animating.
 */
#include "platform/uikit/UIActivityIndicatorView.h"

#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIRenderer.h"

namespace uikit {

bool UIActivityIndicatorView::init() { return init(UIActivityIndicatorViewStyle::White); }

bool UIActivityIndicatorView::init(CGRect frame) {
    if (!UIView::init(frame)) return false;
    // A stopped spinner starts hidden because hidesWhenStopped_ defaults to true.
    setUserInteractionEnabled(false);
    setHidden(hidesWhenStopped_);
    return true;
}

bool UIActivityIndicatorView::init(UIActivityIndicatorViewStyle style) {
    const float side = style == UIActivityIndicatorViewStyle::WhiteLarge ? 37.f : 20.f;
    if (!init(CGRectMake(0, 0, side, side))) return false;
    style_ = style;
    return true;
}

// Drops the registration so the application's list of continuous animators never keeps a pointer
// to a destroyed view.
UIActivityIndicatorView::~UIActivityIndicatorView() { UIApplication::removeContinuousAnimator(this); }

void UIActivityIndicatorView::setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle style) {
    style_ = style;
    setNeedsDisplay();
}

void UIActivityIndicatorView::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    // Turning hiding off does not show a stopped spinner that is already hidden.
    if (!animating_ && hides) setHidden(true);
}

void UIActivityIndicatorView::startAnimating() {
    if (animating_) return;
    animating_ = true;
    // The spoke phase is measured from this time, so the lead spoke starts at spoke 0.
    startTime_ = ns::RunLoop::main().now();
    setHidden(false);
    updateDriver();
}

void UIActivityIndicatorView::stopAnimating() {
    if (!animating_) return;
    animating_ = false;
    if (hidesWhenStopped_) setHidden(true);
    updateDriver();
    // Redraws once so the stopped look, with every spoke at half alpha, replaces the last animated
    // frame.
    setNeedsDisplay();
}

void UIActivityIndicatorView::didMoveToWindow() { updateDriver(); }

void UIActivityIndicatorView::setHidden(bool hidden) {
    UIView::setHidden(hidden);
    updateDriver();
}

void UIActivityIndicatorView::updateDriver() {
    // All three conditions are needed: a hidden spinner, or one outside a window, must not keep
    // the driver awake.
    if (animating_ && !isHidden() && window()) UIApplication::addContinuousAnimator(this);
    else UIApplication::removeContinuousAnimator(this);
}

void UIActivityIndicatorView::drawContent(UIRenderer& r) {
    const CGRect b = presentationBounds();
    const float cx = b.origin.x + b.size.width / 2, cy = b.origin.y + b.size.height / 2;
    const float radius = std::min(b.size.width, b.size.height) / 2;
    // For the 20-point view: radius 10, inner end 4.5, spoke width 1.6; for 37 points: 18.5, about
    // 8.3 and about 2.96. The width never drops below 1.
    const float inner = radius * 0.45f, width = std::max(radius * 0.16f, 1.f);
    const UIColor base = style_ == UIActivityIndicatorViewStyle::Gray ? UIColor::grayColor() : UIColor::whiteColor();
    // The lead spoke moves on one place every twelfth of a second.
    const int lead = animating_ ? int(std::floor((ns::RunLoop::main().now() - startTime_) * 12)) % 12 : 0;
    const float pi = 3.14159265f;
    for (int i = 0; i < 12; ++i) {
        // Spoke 0 points straight up, and each next spoke is 30 degrees on, clockwise with y
        // growing downwards.
        const float angle = float(i) * pi / 6 - pi / 2;
        const float c = std::cos(angle), s = std::sin(angle);
        const float nx = -s * width / 2, ny = c * width / 2;  // half the spoke's width, across it
        const CGPoint a{cx + c * inner, cy + s * inner}, e{cx + c * radius, cy + s * radius};
        // Example: lead 6 gives spoke 6 age 0 and alpha 1, spoke 5 age 1 and alpha 13/14, and
        // spoke 7 age 11 and alpha 3/14, the faintest.
        const int age = (lead - i + 12) % 12;
        const float alpha = animating_ ? 1.f - float(age) / 14.f : 0.5f;
        // The four corners lie on either side of the line from the inner point to the outer point.
        r.fillPolygon({{a.x + nx, a.y + ny}, {e.x + nx, e.y + ny}, {e.x - nx, e.y - ny}, {a.x - nx, a.y - ny}},
                      base.colorWithAlphaComponent(alpha));
    }
}

bool UIActivityIndicatorView::applyLayoutAttribute(const std::string& name, const std::string& value,
                                                   LayoutContext& ctx) {
    if (name == "style") {
        if (value == "whiteLarge") setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle::WhiteLarge);
        else if (value == "white") setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle::White);
        else if (value == "gray") setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle::Gray);
        else ctx.fail("not a spinner style (whiteLarge, white, gray): '" + value + "'");
    } else if (name == "hidesWhenStopped") {
        setHidesWhenStopped(ctx.parseBool(value));
    } else if (name == "animating") {
        if (ctx.parseBool(value)) startAnimating();
        else stopAnimating();
    } else {
        // Attributes not handled here fall through to the view's own.
        return UIView::applyLayoutAttribute(name, value, ctx);
    }
    return true;
}

}  // namespace uikit
