/*
 * Scrolls by moving the bounds' origin: every offset change is clamped and then goes through
 * setBounds, which notifies the subclass hook and the delegate only when the origin really moved.
 * Touch handling follows one touch (tracking_) from began to ended or cancelled. A drag starts
 * once the finger has moved kDragSlop points in the view's own axes, and from then on the offset
 * is the start offset minus that move. A touch that ends without dragging becomes a tap.
 */
#include "platform/uikit/UIScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/UINib.h"

namespace uikit {

bool UIScrollView::init() { return init(CGRectZero); }

bool UIScrollView::init(CGRect frame) {
    if (!UIView::init(frame)) return false;
    // Content moved past the bounds must not show outside the view.
    setClipsToBounds(true);
    return true;
}

void UIScrollView::setContentSize(CGSize size) {
    contentSize_ = CGSizeMake(std::max(size.width, 0.f), std::max(size.height, 0.f));
    // Re-applying the offset clamps it to the new size: a content 500 high in bounds 300 high,
    // shrunk to 400, moves an offset of 200 back to 100.
    setContentOffset(contentOffset());
}

CGPoint UIScrollView::maximumContentOffset() const {
    const CGSize b = bounds().size;
    // Content smaller than the bounds gives 0 on that axis, so it cannot scroll there.
    return CGPointMake(std::max(0.f, contentSize_.width - b.width), std::max(0.f, contentSize_.height - b.height));
}

CGPoint UIScrollView::clampOffset(CGPoint offset) const {
    const CGPoint max = maximumContentOffset();
    // The maximum is never negative, so the clamp's limits are always in order.
    return CGPointMake(std::clamp(offset.x, 0.f, max.x), std::clamp(offset.y, 0.f, max.y));
}

void UIScrollView::setContentOffset(CGPoint offset) { setContentOffset(offset, false); }

void UIScrollView::setContentOffset(CGPoint offset, bool animated) {
    offset = clampOffset(offset);
    CGRect b = bounds();
    // An unchanged offset returns early: no animation and no notification.
    if (CGPointEqualToPoint(offset, b.origin)) return;
    b.origin = offset;
    if (animated) UIView::animateWithDuration(0.3, [&] { setBounds(b); });
    else setBounds(b);
}

void UIScrollView::setBounds(CGRect bounds) {
    const CGPoint old = this->bounds().origin;
    UIView::setBounds(bounds);
    // Only a moved origin notifies; a change of size alone stays silent.
    if (!CGPointEqualToPoint(old, bounds.origin)) {
        // Keeps this alive while the hook and the delegate run.
        ns::Ref<UIScrollView> self(this);
        contentOffsetDidChange();
        if (scrollDelegate_) scrollDelegate_->scrollViewDidScroll(this);
    }
}

void UIScrollView::touchesBegan(const TouchSet& touches, UIEvent* event) {
    if (touches.empty()) return;
    if (tracking_) {
        // The touch followed may have ended unseen (it began on a subview
        // that left meanwhile): a touch that is not down any more, or one
        // beginning now, cannot be it.
        const TouchSet none;
        const TouchSet& down = event ? event->allTouches() : none;
        const bool stillDown = std::find(down.begin(), down.end(), tracking_) != down.end();
        // The followed touch is still down and another one begins: keep following the first and
        // ignore the new one.
        if (stillDown && tracking_ != touches.front()) return;
        const TouchSet lost{tracking_};
        // Ends the lost touch as a cancel, so a drag in progress reports its end before the new
        // touch takes over.
        touchesCancelled(lost, event);
    }
    tracking_ = touches.front();
    dragging_ = false;
    // Window points, like touchesMoved, so offset changes made during the drag do not shift the
    // start.
    startPoint_ = tracking_->locationInView(nullptr);
    startOffset_ = contentOffset();
}

void UIScrollView::touchesMoved(const TouchSet& touches, UIEvent* event) {
    for (UITouch* touch : touches) {
        if (touch != tracking_) continue;
        // The finger's move over the screen, in this view's axes (the view
        // may be turned; its own offset does not count).
        CGAffineTransform turn = transformToRoot();
        turn.tx = turn.ty = 0;
        const CGPoint now = touch->locationInView(nullptr);
        const CGPoint d = CGPointApplyAffineTransform(CGPointMake(now.x - startPoint_.x, now.y - startPoint_.y),
                                                      CGAffineTransformInvert(turn));
        if (!dragging_) {
            // The slop is a distance: a move of (6, 8) is 10 points and drags, while (6, 7) does
            // not. With scrolling disabled no drag starts, and the touch can still end as a tap.
            if (!scrollEnabled_ || std::hypot(d.x, d.y) < kDragSlop) continue;
            dragging_ = true;
            if (scrollDelegate_) scrollDelegate_->scrollViewWillBeginDragging(this);
        }
        // The content follows the finger: 30 points down from an offset y of 100 gives 70, before
        // clamping.
        setContentOffset(CGPointMake(startOffset_.x - d.x, startOffset_.y - d.y));
    }
}

void UIScrollView::touchesEnded(const TouchSet& touches, UIEvent* event) {
    for (UITouch* touch : touches) {
        if (touch != tracking_) continue;
        // Cleared before the delegate or tapAt runs, so both see the view as no longer tracking.
        tracking_ = nullptr;
        ns::Ref<UIScrollView> self(this);
        if (dragging_) {
            dragging_ = false;
            if (scrollDelegate_) scrollDelegate_->scrollViewDidEndDragging(this, false);
        } else {
            // Unlike the drag, which works in window points, the tap is given in this view's own
            // points.
            tapAt(touch->locationInView(this));
        }
    }
}

void UIScrollView::touchesCancelled(const TouchSet& touches, UIEvent* event) {
    for (UITouch* touch : touches)
        if (touch == tracking_) {
            tracking_ = nullptr;
            if (dragging_) {
                dragging_ = false;
                // A cancelled touch reports the end of a drag but never a tap.
                if (scrollDelegate_) scrollDelegate_->scrollViewDidEndDragging(this, false);
            }
        }
}

bool UIScrollView::applyLayoutAttribute(const std::string& name, const std::string& value, LayoutContext& ctx) {
    // True for the two attributes handled here; any other goes to UIView.
    if (name == "contentSize") setContentSize(ctx.parseSize(value));
    else if (name == "scrollEnabled") setScrollEnabled(ctx.parseBool(value));
    else return UIView::applyLayoutAttribute(name, value, ctx);
    return true;
}

}  // namespace uikit
