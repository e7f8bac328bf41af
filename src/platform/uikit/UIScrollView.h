// UIScrollView: shows a part of a larger content; the content offset is the
// bounds' origin. A finger that moves more than 10 points drags the content
// (touches that begin on subviews reach it through the responder chain);
// the offset stays within the content. No momentum and no bounce.
#pragma once

#include "platform/uikit/UIView.h"

namespace uikit {

class UIScrollView;

class UIScrollViewDelegate {
public:
    virtual ~UIScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(UIScrollView* scrollView) {}
    virtual void scrollViewWillBeginDragging(UIScrollView* scrollView) {}
    virtual void scrollViewDidEndDragging(UIScrollView* scrollView, bool willDecelerate) {}
};

class UIScrollView : public UIView {
public:
    bool init();
    bool init(CGRect frame);

    CGSize contentSize() const { return contentSize_; }
    void setContentSize(CGSize size);
    CGPoint contentOffset() const { return bounds().origin; }
    void setContentOffset(CGPoint offset);
    // Animated: the offset moves over 0.3 s.
    void setContentOffset(CGPoint offset, bool animated);
    // The largest offset the content allows (never negative).
    CGPoint maximumContentOffset() const;
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }
    bool isDragging() const { return dragging_; }
    bool isTracking() const { return tracking_ != nullptr; }
    UIScrollViewDelegate* scrollDelegate() const { return scrollDelegate_; }
    void setScrollDelegate(UIScrollViewDelegate* delegate) { scrollDelegate_ = delegate; }

    void setBounds(CGRect bounds) override;
    void touchesBegan(const TouchSet& touches, UIEvent* event) override;
    void touchesMoved(const TouchSet& touches, UIEvent* event) override;
    void touchesEnded(const TouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const TouchSet& touches, UIEvent* event) override;
    bool applyLayoutAttribute(const std::string& name, const std::string& value, LayoutContext& ctx) override;

    // How far a finger moves before it drags (points).
    static constexpr float kDragSlop = 10;

protected:
    // The offset changed (by a drag, by code, or by a size change).
    virtual void contentOffsetDidChange() {}
    // A touch that ended without dragging (a tap), in this view's points.
    virtual void tapAt(CGPoint point) {}
    CGPoint clampOffset(CGPoint offset) const;

private:
    CGSize contentSize_;
    bool scrollEnabled_ = true;
    UIScrollViewDelegate* scrollDelegate_ = nullptr;  // not retained
    UITouch* tracking_ = nullptr;  // not retained: the application holds it while it lasts
    bool dragging_ = false;
    CGPoint startPoint_;   // the touch where it began, window points
    CGPoint startOffset_;
};

}  // namespace uikit
