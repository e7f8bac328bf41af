/*
 * Implements the view tree. Geometry is stored as center, bounds and transform, and frame is
 * derived from them. Tree edits keep superview links and retains consistent and run the superview
 * and window hooks in a fixed order. When a bounds size changes, subviews are autoresized. Drawing
 * recurses through UIRenderer with alpha, clipping and presentation values, and hit-testing runs
 * front to back on model values. The center, bounds and alpha setters call animateProperty before
 * storing the new value, while the old one can still be read. Most changes end in setNeedsDisplay,
 * which asks for a frame only while the view is in a window.
 */
#include "platform/uikit/UIView.h"

#include "platform/uikit/CALayer.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Format.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIRenderer.h"
#include "platform/uikit/UIViewAnimation.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"

namespace uikit {

UIView::UIView() = default;

UIView* UIView::viewWithFrame(CGRect frame) { return ns::create<UIView>(frame); }

bool UIView::init() { return init(CGRectZero); }

// The frame's midpoint becomes the center and the bounds origin starts at zero; for example, frame
// (10, 20, 100, 50) gives center (60, 45) and bounds (0, 0, 100, 50).
bool UIView::init(CGRect frame) {
    center_ = CGPointMake(frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2);
    bounds_ = CGRectMake(0, 0, frame.size.width, frame.size.height);
    return true;
}

// Subviews may still be retained elsewhere, so their back pointers are cleared to leave none
// pointing at this view.
UIView::~UIView() {
    if (layer_) layer_->detach();
    for (auto& sub : subviews_) sub->superview_ = nullptr;
}

// ---- geometry ------------------------------------------------------------------------------

CGRect UIView::frame() const {
    if (CGAffineTransformIsIdentity(transform_))
        return CGRectMake(center_.x - bounds_.size.width / 2, center_.y - bounds_.size.height / 2, bounds_.size.width,
                          bounds_.size.height);
    // With a transform, the bounds-sized rectangle centred on the origin is transformed and then
    // moved to the center, which gives its bounding box; a 100x50 view turned a quarter turn has a
    // 50x100 frame.
    CGRect r = CGRectApplyAffineTransform(
        CGRectMake(-bounds_.size.width / 2, -bounds_.size.height / 2, bounds_.size.width, bounds_.size.height),
        transform_);
    r.origin.x += center_.x;
    r.origin.y += center_.y;
    return r;
}

void UIView::setFrame(CGRect frame) {
    frame = CGRectStandardize(frame);
    CGSize size = frame.size;
    // The frame size is mapped back through the inverse transform with its translation removed,
    // and the signs a rotation can flip are dropped; the 50x100 frame of a quarter-turned view
    // gives 100x50 bounds. The bounds origin is kept.
    if (!CGAffineTransformIsIdentity(transform_)) {
        CGAffineTransform inverse = CGAffineTransformInvert(transform_);
        inverse.tx = inverse.ty = 0;
        size = CGSizeApplyAffineTransform(size, inverse);
        size = CGSizeMake(std::fabs(size.width), std::fabs(size.height));
    }
    setCenter(CGPointMake(frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2));
    setBounds(CGRectMake(bounds_.origin.x, bounds_.origin.y, size.width, size.height));
}

void UIView::setBounds(CGRect bounds) {
    // An unchanged value records no animation and asks for no frame.
    if (CGRectEqualToRect(bounds, bounds_)) return;
    animateProperty(Property::Bounds);
    const CGSize old = bounds_.size;
    bounds_ = bounds;
    // Only a change of size lays out and autoresizes; a change of origin alone (scrolled content)
    // does not.
    if (!CGSizeEqualToSize(old, bounds.size)) boundsSizeDidChange(old);
    setNeedsDisplay();
}

void UIView::setCenter(CGPoint center) {
    if (CGPointEqualToPoint(center, center_)) return;
    animateProperty(Property::Center);
    center_ = center;
    setNeedsDisplay();
}

// The transform is neither animated nor compared with the old value.
void UIView::setTransform(CGAffineTransform transform) {
    transform_ = transform;
    setNeedsDisplay();
}

// A zero or negative scale is ignored.
void UIView::setContentScaleFactor(float scale) {
    if (scale > 0) contentScaleFactor_ = scale;
}

void UIView::boundsSizeDidChange(CGSize oldSize) {
    setNeedsLayout();
    if (autoresizesSubviews_) resizeSubviews(oldSize);
}

// The platform's autoresizing: each flexible part of an axis (margin before,
// size, margin after) takes a share of the change in proportion to its
// current length (equal shares when they are all 0).
void UIView::resizeSubviews(CGSize oldSize) {
    const float dw = bounds_.size.width - oldSize.width, dh = bounds_.size.height - oldSize.height;
    for (std::size_t i = 0; i < subviews_.size(); ++i) {
        // A local reference keeps the subview alive while its setFrame hooks run.
        ns::Ref<UIView> sub = subviews_[i];
        const unsigned m = sub->autoresizingMask_;
        if (m == UIViewAutoresizingNone) continue;
        CGRect f = sub->frame();
        // Each flexible part of an axis gets a share of delta in proportion to its length. With dw
        // = 100, x = 50, w = 100 and a right margin of 150, flexible left and width give a total
        // of 150, so x grows by 33.3 and w by 66.7. The after margin is not written, because it
        // takes whatever remains.
        auto share = [](float delta, float before, float size, float after, bool fb, bool fs, bool fa, float* outBefore,
                        float* outSize) {
            float total = (fb ? before : 0) + (fs ? size : 0) + (fa ? after : 0);
            const int count = int(fb) + int(fs) + int(fa);
            if (count == 0) return;
            auto part = [&](bool flexible, float length) {
                if (!flexible) return 0.f;
                // When the flexible parts are all 0, each takes an equal part; with two flexible
                // parts, each gets delta / 2.
                return total > 0 ? delta * length / total : delta / float(count);
            };
            *outBefore += part(fb, before);
            *outSize += part(fs, size);
        };
        float x = f.origin.x, w = f.size.width, y = f.origin.y, h = f.size.height;
        // The after margin is measured against the old size, because f is still the frame from
        // before the change.
        share(dw, f.origin.x, f.size.width, oldSize.width - f.origin.x - f.size.width,
              m & UIViewAutoresizingFlexibleLeftMargin, m & UIViewAutoresizingFlexibleWidth,
              m & UIViewAutoresizingFlexibleRightMargin, &x, &w);
        share(dh, f.origin.y, f.size.height, oldSize.height - f.origin.y - f.size.height,
              m & UIViewAutoresizingFlexibleTopMargin, m & UIViewAutoresizingFlexibleHeight,
              m & UIViewAutoresizingFlexibleBottomMargin, &y, &h);
        // Shrinking can push a size below zero, so sizes are clamped to 0.
        sub->setFrame(CGRectMake(x, y, std::max(w, 0.f), std::max(h, 0.f)));
    }
}

// Moves the bounds' centre to the origin, applies the transform about it, then moves it to the
// center. With bounds (0, 0, 100, 50) and center (60, 45), the point (0, 0) maps to (10, 20) in
// the superview.
CGAffineTransform UIView::localToParent(CGPoint center, CGRect bounds) const {
    const float bx = bounds.origin.x + bounds.size.width / 2, by = bounds.origin.y + bounds.size.height / 2;
    CGAffineTransform t = CGAffineTransformMakeTranslation(-bx, -by);
    if (!CGAffineTransformIsIdentity(transform_)) t = CGAffineTransformConcat(t, transform_);
    return CGAffineTransformConcat(t, CGAffineTransformMakeTranslation(center.x, center.y));
}

// ---- appearance --------------------------------------------------------------------------

void UIView::setHidden(bool hidden) {
    if (hidden == hidden_) return;
    hidden_ = hidden;
    // Only a change to hidden notifies the application; showing the view again does not.
    if (hidden) UIApplication::viewHidden(this);
    setNeedsDisplay();
}

void UIView::setAlpha(float alpha) {
    // Clamping before the comparison means a value that clamps to the current alpha records no
    // animation.
    alpha = std::clamp(alpha, 0.f, 1.f);
    if (alpha == alpha_) return;
    animateProperty(Property::Alpha);
    alpha_ = alpha;
    setNeedsDisplay();
}

void UIView::setBackgroundColor(UIColor color) {
    backgroundColor_ = color;
    setNeedsDisplay();
}

void UIView::setClipsToBounds(bool clips) {
    clipsToBounds_ = clips;
    setNeedsDisplay();
}

void UIView::setContentMode(UIViewContentMode mode) {
    contentMode_ = mode;
    setNeedsDisplay();
}

// Looks at this view first, then depth first in subview order. Because tags default to 0, asking
// for 0 returns this view unless its tag was changed.
UIView* UIView::viewWithTag(int tag) const {
    if (tag_ == tag) return const_cast<UIView*>(this);
    for (const auto& sub : subviews_)
        if (UIView* found = sub->viewWithTag(tag)) return found;
    return nullptr;
}

// ---- the tree -----------------------------------------------------------------------------

UIWindow* UIView::window() const {
    const UIView* v = this;
    while (v->superview_) v = v->superview_;
    // Yields null when the root of the tree is not a UIWindow.
    return dynamic_cast<UIWindow*>(const_cast<UIView*>(v));
}

void UIView::moveToWindow(UIWindow* oldWindow, UIWindow* newWindow, bool will) {
    // Keeps this view alive while the hooks run.
    ns::Ref<UIView> self(this);
    if (will) {
        // The application hears only of a view leaving for no window, and it hears this before
        // willMoveToWindow.
        if (oldWindow && !newWindow) UIApplication::viewLeavingWindow(this);
        willMoveToWindow(newWindow);
    } else {
        didMoveToWindow();
    }
    // A copy: the hooks may change the tree.
    std::vector<ns::Ref<UIView>> subs = subviews_;
    // Parents are told before their descendants. A subview that a hook has moved elsewhere is
    // skipped.
    for (auto& sub : subs)
        if (sub->superview_ == this) sub->moveToWindow(oldWindow, newWindow, will);
}

// Requires a superview. Erasing the parent's reference drops its retain, so every caller holds its
// own reference first.
void UIView::detachFromSuperview() {
    UIView* parent = superview_;
    auto& list = parent->subviews_;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == this) {
            // The caller holds a reference to this view.
            superview_ = nullptr;
            list.erase(it);
            return;
        }
}

void UIView::attachToSuperview(UIView* parent, std::size_t index) {
    // An index past the end appends, which puts the view in front; the parent's new reference
    // retains the view.
    index = std::min(index, parent->subviews_.size());
    parent->subviews_.insert(parent->subviews_.begin() + std::ptrdiff_t(index), ns::Ref<UIView>(this));
    superview_ = parent;
}

void UIView::insertSubview(UIView* view, std::size_t index) {
    // Inserting a view into itself or into one of its own descendants would make a cycle.
    // isDescendantOfView also counts the view itself.
    if (!view || view == this || isDescendantOfView(view)) return;
    ns::Ref<UIView> hold(view);
    // Reordering within the same parent runs no hooks.
    if (view->superview_ == this) {
        // Moving within the same superview: no window or superview change.
        auto& list = subviews_;
        auto it = std::find_if(list.begin(), list.end(), [&](const ns::Ref<UIView>& v) { return v.get() == view; });
        ns::Ref<UIView> keep = std::move(*it);
        list.erase(it);
        // The index is clamped after the erase, so it counts positions without the view; moving
        // the first of three subviews to index 3 puts it at the end.
        index = std::min(index, list.size());
        list.insert(list.begin() + std::ptrdiff_t(index), std::move(keep));
        setNeedsDisplay();
        return;
    }
    // Both windows are read before the view moves.
    UIWindow* oldWindow = view->window();
    UIWindow* newWindow = window();
    // The order is: willMoveToSuperview, willMoveToWindow (only when the window changes), the old
    // parent's willRemoveSubview, detach, attach, didMoveToWindow, didMoveToSuperview and
    // didAddSubview.
    view->willMoveToSuperview(this);
    if (oldWindow != newWindow) view->moveToWindow(oldWindow, newWindow, true);
    if (UIView* old = view->superview_) {
        old->willRemoveSubview(view);
        view->detachFromSuperview();
        old->setNeedsDisplay();
    }
    view->attachToSuperview(this, index);
    if (oldWindow != newWindow) view->moveToWindow(oldWindow, newWindow, false);
    view->didMoveToSuperview();
    didAddSubview(view);
    setNeedsDisplay();
}

void UIView::addSubview(UIView* view) { insertSubview(view, subviews_.size()); }

void UIView::insertSubviewAbove(UIView* view, UIView* sibling) {
    // A missing sibling, or one that is not a subview of this view, falls back to the front.
    if (!sibling || sibling->superview_ != this) {
        addSubview(view);
        return;
    }
    ns::Ref<UIView> hold(view);
    // Reordering within this view runs no hooks. The view is erased first so the sibling's
    // position is found in the list without it.
    if (view && view->superview_ == this) {
        // Take it out first so that the sibling's index is the final one.
        auto& list = subviews_;
        auto it = std::find_if(list.begin(), list.end(), [&](const ns::Ref<UIView>& v) { return v.get() == view; });
        list.erase(it);
        view->superview_ = nullptr;
        auto s = std::find_if(list.begin(), list.end(), [&](const ns::Ref<UIView>& v) { return v.get() == sibling; });
        list.insert(s + 1, hold);
        view->superview_ = this;
        setNeedsDisplay();
        return;
    }
    auto& list = subviews_;
    auto s = std::find_if(list.begin(), list.end(), [&](const ns::Ref<UIView>& v) { return v.get() == sibling; });
    // One past the sibling's index places the view directly in front of it.
    insertSubview(view, std::size_t(s - list.begin()) + 1);
}

void UIView::insertSubviewBelow(UIView* view, UIView* sibling) {
    // A missing or foreign sibling here falls back to the back.
    if (!sibling || sibling->superview_ != this) {
        insertSubview(view, 0);
        return;
    }
    ns::Ref<UIView> hold(view);
    if (view && view->superview_ == this) {
        auto& list = subviews_;
        auto it = std::find_if(list.begin(), list.end(), [&](const ns::Ref<UIView>& v) { return v.get() == view; });
        list.erase(it);
        view->superview_ = nullptr;
        auto s = std::find_if(list.begin(), list.end(), [&](const ns::Ref<UIView>& v) { return v.get() == sibling; });
        list.insert(s, hold);
        view->superview_ = this;
        setNeedsDisplay();
        return;
    }
    auto& list = subviews_;
    auto s = std::find_if(list.begin(), list.end(), [&](const ns::Ref<UIView>& v) { return v.get() == sibling; });
    insertSubview(view, std::size_t(s - list.begin()));
}

void UIView::bringSubviewToFront(UIView* view) {
    // Only an existing subview is moved, through insertSubview's reorder branch.
    if (view && view->superview_ == this) insertSubview(view, subviews_.size());
}

void UIView::sendSubviewToBack(UIView* view) {
    if (view && view->superview_ == this) insertSubview(view, 0);
}

void UIView::removeFromSuperview() {
    UIView* parent = superview_;
    if (!parent) return;
    // The parent may hold the last reference, so this view keeps itself alive until the removal is
    // done.
    ns::Ref<UIView> self(this);
    UIWindow* oldWindow = window();
    willMoveToSuperview(nullptr);
    if (oldWindow) moveToWindow(oldWindow, nullptr, true);
    // If a will-hook has already moved the view, the rest of the removal is skipped, including
    // didMoveToSuperview.
    if (superview_ != parent) return;  // a hook moved it elsewhere
    parent->willRemoveSubview(this);
    parent->setNeedsDisplay();
    detachFromSuperview();
    if (oldWindow) moveToWindow(oldWindow, nullptr, false);
    didMoveToSuperview();
}

bool UIView::isDescendantOfView(const UIView* view) const {
    for (const UIView* v = this; v; v = v->superview_)
        if (v == view) return true;
    return false;
}

// ---- layout ----------------------------------------------------------------------------------

void UIView::setNeedsLayout() {
    needsLayout_ = true;
    setNeedsDisplay();
}

// The flag is cleared before layoutSubviews, so a setNeedsLayout made during the layout is kept
// for the next pass.
void UIView::layoutIfNeeded() {
    if (!needsLayout_) return;
    needsLayout_ = false;
    ns::Ref<UIView> self(this);
    layoutSubviews();
}

void UIView::sizeToFit() {
    // The frame's origin stays where it is. The default sizeThatFits returns the current size, so
    // the frame is unchanged.
    const CGSize size = sizeThatFits(bounds_.size);
    const CGRect f = frame();
    setFrame(CGRectMake(f.origin.x, f.origin.y, size.width, size.height));
}

// ---- drawing ------------------------------------------------------------------------------------

void UIView::setNeedsDisplay() {
    // A view outside a window has nothing on screen, so it asks for no frame.
    if (window()) UIApplication::setNeedsDisplay();
}

void UIView::presentGLSurface() {}

void UIView::drawTree(UIRenderer& r, const CGAffineTransform& parentToWindow, float parentAlpha) {
    if (hidden_) return;
    // The view is placed and faded with its presentation values, so it draws where an animation
    // shows it now.
    float ownAlpha = presentationAlpha();
    CGPoint c = presentationCenter();
    CGRect b = presentationBounds();
    CGAffineTransform turn = transform_;
    UIColor background = backgroundColor_;
    if (layer_) layer_->present(c, b, turn, ownAlpha, background);
    const float alpha = parentAlpha * ownAlpha;
    // Below this combined alpha the subtree is skipped, though the layer has already been given
    // its presentation.
    if (alpha < 0.004f) return;
    // The same mapping as localToParent, built from the presentation center and bounds and then
    // composed with the parent's mapping to the window.
    CGAffineTransform local = CGAffineTransformMakeTranslation(-(b.origin.x + b.size.width / 2), -(b.origin.y + b.size.height / 2));
    if (!CGAffineTransformIsIdentity(turn)) local = CGAffineTransformConcat(local, turn);
    local = CGAffineTransformConcat(local, CGAffineTransformMakeTranslation(c.x, c.y));
    const CGAffineTransform toWindow = CGAffineTransformConcat(local, parentToWindow);
    r.setTransform(toWindow);
    r.setAlpha(alpha);
    // The clip is the bounds under the current transform. An empty clip skips the whole subtree,
    // and the clip is popped first to keep the stack balanced.
    if (clipsToBounds_) {
        r.pushClip(b);
        if (r.clipIsEmpty()) {
            r.popClip();
            return;
        }
    }
    if (background.a > 0) r.fillRect(b, background);
    if (hostedGLSurface()) {
        // The view draws with GL itself, in the state it expects.
        r.suspend();
        drawGLContent();
        r.resume();
    } else {
        drawContent(r);
    }
    for (std::size_t i = 0; i < subviews_.size(); ++i) {
        // The subview is referenced and read by index on each turn, so drawing code that changes
        // the tree cannot free it mid-draw.
        ns::Ref<UIView> sub = subviews_[i];
        sub->drawTree(r, toWindow, alpha);
    }
    if (clipsToBounds_) {
        // The subviews left their own transforms on the renderer, so this view's transform is
        // restored before its clip is popped.
        r.setTransform(toWindow);
        r.popClip();
    }
}

// ---- points ------------------------------------------------------------------------------------------

CGAffineTransform UIView::transformToRoot() const {
    CGAffineTransform t = CGAffineTransformIdentity;
    // The root's own geometry is not included, so the result is in the root's points. Model values
    // are used, which ignores running animations.
    for (const UIView* v = this; v->superview_; v = v->superview_)
        t = CGAffineTransformConcat(t, v->localToParent(v->center_, v->bounds_));
    return t;
}

CGAffineTransform UIView::presentationTransformToRoot() const {
    CGAffineTransform t = CGAffineTransformIdentity;
    for (const UIView* v = this; v->superview_; v = v->superview_)
        t = CGAffineTransformConcat(t, v->localToParent(v->presentationCenter(), v->presentationBounds()));
    return t;
}

// Goes up to the root, then down through the inverse of the target's path; this only holds when
// both views share a root.
CGPoint UIView::convertPointToView(CGPoint point, const UIView* view) const {
    CGPoint p = CGPointApplyAffineTransform(point, transformToRoot());
    if (!view) return p;
    return CGPointApplyAffineTransform(p, CGAffineTransformInvert(view->transformToRoot()));
}

CGPoint UIView::convertPointFromView(CGPoint point, const UIView* view) const {
    CGPoint p = view ? CGPointApplyAffineTransform(point, view->transformToRoot()) : point;
    return CGPointApplyAffineTransform(p, CGAffineTransformInvert(transformToRoot()));
}

// Applying the transform to a rectangle gives its bounding box.
CGRect UIView::convertRectToView(CGRect rect, const UIView* view) const {
    CGAffineTransform t = transformToRoot();
    if (view) t = CGAffineTransformConcat(t, CGAffineTransformInvert(view->transformToRoot()));
    return CGRectApplyAffineTransform(rect, t);
}

CGRect UIView::convertRectFromView(CGRect rect, const UIView* view) const {
    CGAffineTransform t = view ? view->transformToRoot() : CGAffineTransformIdentity;
    t = CGAffineTransformConcat(t, CGAffineTransformInvert(transformToRoot()));
    return CGRectApplyAffineTransform(rect, t);
}

// ---- touches ----------------------------------------------------------------------------------------------

bool UIView::pointInside(CGPoint point, UIEvent*) const { return CGRectContainsPoint(bounds_, point); }

UIView* UIView::hitTest(CGPoint point, UIEvent* event) {
    // Uses the model alpha and model geometry, so during an animation touches hit the final
    // positions.
    if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01f) return nullptr;
    // A point outside the bounds is rejected before the subviews are checked, so parts of subviews
    // outside their parent's bounds cannot be hit.
    if (!pointInside(point, event)) return nullptr;
    // Goes from last to first, the front-most subview first. The point is mapped into each subview
    // through the inverse of its localToParent.
    for (std::size_t i = subviews_.size(); i-- > 0;) {
        UIView* sub = subviews_[i].get();
        const CGAffineTransform toSub = CGAffineTransformInvert(sub->localToParent(sub->center_, sub->bounds_));
        if (UIView* hit = sub->hitTest(CGPointApplyAffineTransform(point, toSub), event)) return hit;
    }
    return this;
}

UIResponder* UIView::nextResponder() const {
    // The view's controller comes before its superview in the responder chain.
    if (viewController_) return viewController_;
    return superview_;
}

// ---- layout files ------------------------------------------------------------------------------------------

bool UIView::applyLayoutAttribute(const std::string& name, const std::string& value, LayoutContext& ctx) {
    if (name == "frame") setFrame(ctx.parseRect(value));
    else if (name == "center") setCenter(ctx.parsePoint(value));
    else if (name == "bounds") setBounds(ctx.parseRect(value));
    else if (name == "tag") setTag(ctx.parseInt(value));
    else if (name == "hidden") setHidden(ctx.parseBool(value));
    else if (name == "alpha") {
        const float a = ctx.parseFloat(value);
        // Written as a negated range test so that NaN is reported as well.
        if (!(a >= 0 && a <= 1)) ctx.fail("alpha out of 0..1: '" + value + "'");
        setAlpha(a);
    } else if (name == "backgroundColor") setBackgroundColor(ctx.parseColor(value));
    else if (name == "clipsToBounds") setClipsToBounds(ctx.parseBool(value));
    else if (name == "opaque") setOpaque(ctx.parseBool(value));
    else if (name == "userInteractionEnabled") setUserInteractionEnabled(ctx.parseBool(value));
    else if (name == "multipleTouchEnabled") setMultipleTouchEnabled(ctx.parseBool(value));
    else if (name == "autoresizingMask") setAutoresizingMask(ctx.parseAutoresizing(value));
    else if (name == "autoresizesSubviews") setAutoresizesSubviews(ctx.parseBool(value));
    else if (name == "contentMode") setContentMode(ctx.parseContentMode(value));
    else return false;
    // Any name handled above returns true, even when its value was reported through ctx.fail.
    return true;
}

std::string UIView::description() const {
    const CGRect f = frame();
    return ns::format("<%@ = %@ | frame = (%g %g; %g %g)%s>", className(), addressString(), double(f.origin.x),
                      double(f.origin.y), double(f.size.width), double(f.size.height), hidden_ ? " | hidden" : "");
}

}  // namespace uikit
