/*
 * Keeps the page count at zero or more and the current page inside it, re-deriving the hidden
 * state whenever the count or the hide flag changes. drawRect centres the dots in the bounds. For
 * example, sizeForNumberOfPages(3) is 2 × 16 + 6 = 38 wide and 36 high.
 */
#include "platform/uikit/UIPageControl.h"

#include <algorithm>

namespace uikit {

namespace {
constexpr float kDot = 6, kPitch = 16;
}

bool UIPageControl::init(CGRect frame) {
    if (!UIDrawnView::init(frame)) return false;
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
    return true;
}

void UIPageControl::setNumberOfPages(int pages) {
    pages_ = std::max(0, pages);
    // With zero pages the upper bound is max(0, -1) = 0, so current_ becomes 0 rather than -1.
    current_ = std::clamp(current_, 0, std::max(0, pages_ - 1));
    updateHidden();
    setNeedsDisplay();
}

void UIPageControl::setCurrentPage(int page) {
    page = std::clamp(page, 0, std::max(0, pages_ - 1));
    if (page == current_) return;
    current_ = page;
    setNeedsDisplay();
}

void UIPageControl::setHidesForSinglePage(bool hides) {
    hidesForSinglePage_ = hides;
    updateHidden();
}

void UIPageControl::updateHidden() { setHidden(hidesForSinglePage_ && pages_ <= 1); }

CGSize UIPageControl::sizeForNumberOfPages(int pages) {
    return CGSizeMake(pages > 0 ? float(pages - 1) * kPitch + kDot : 0, 36);
}

void UIPageControl::drawRect(UIGraphicsContext& g, CGRect) {
    const CGRect b = bounds();
    const float width = sizeForNumberOfPages(pages_).width;
    const float x0 = (b.size.width - width) / 2, cy = b.size.height / 2;
    // At most 1000 dots are drawn, however large pages_ is.
    for (int i = 0; i < pages_ && i < 1000; ++i) {
        g.addArc(CGPointMake(x0 + float(i) * kPitch + kDot / 2, cy), kDot / 2, 0, 6.2831853f);
        // The current page's dot is opaque white and the others are at 0.33 alpha.
        g.setFillColor(UIColor{1, 1, 1, i == current_ ? 1.f : 0.33f});
        g.fillPath();
    }
}

}  // namespace uikit
