/*
 * Keeps a stack of navigation items and shows only the top one: its left button item at the left
 * end, its right one pushed to the right end by a flexible space, and between them either its
 * title view or a bold white title drawn in drawRect. Only the top item holds a pointer back to
 * the bar, so only its setters reach itemChanged and trigger a new layout; push and pop move that
 * pointer between items. layoutSubviews takes down the views it showed last time, lays out the bar
 * items with layoutBarItems and derives titleFrame_, which drawRect then uses to place and clip
 * the title.
 */
#include "platform/uikit/UINavigationBar.h"

#include <algorithm>
#include <cmath>

namespace uikit {

namespace {
// Gap in points kept at each end of the bar and between the item views and the title's room.
constexpr float kMargin = 6;
}

void UINavigationItem::setTitle(const std::string& title) {
    title_ = title;
    changed();
}

void UINavigationItem::setLeftBarButtonItem(UIBarButtonItem* item) {
    left_ = ns::Ref<UIBarButtonItem>(item);
    changed();
}

void UINavigationItem::setRightBarButtonItem(UIBarButtonItem* item) {
    right_ = ns::Ref<UIBarButtonItem>(item);
    changed();
}

void UINavigationItem::setTitleView(UIView* view) {
    // The old title view leaves the bar only when a different view replaces it; setting the same
    // view again leaves it where it is.
    if (titleView_ && titleView_.get() != view) titleView_->removeFromSuperview();
    titleView_ = ns::Ref<UIView>(view);
    changed();
}

void UINavigationItem::changed() {
    // bar_ is set only while this item is the bar's top item, so changes to items further down
    // reach no bar.
    if (bar_) bar_->itemChanged(this);
}

bool UINavigationBar::init(CGRect frame) {
    if (!UIDrawnView::init(frame)) return false;
    setOpaque(true);
    return true;
}

UINavigationBar::~UINavigationBar() {
    // Clears each item's back pointer and detaches the buttons of its bar button items, so items
    // that other references keep alive no longer point at this bar.
    for (const auto& item : items_) {
        item->setBar(nullptr);
        if (item->leftBarButtonItem()) item->leftBarButtonItem()->attachButton(nullptr);
        if (item->rightBarButtonItem()) item->rightBarButtonItem()->attachButton(nullptr);
    }
}

void UINavigationBar::pushNavigationItem(UINavigationItem* item, bool) {
    if (!item) return;
    // The item going under loses its back pointer before the new top gets one, keeping the rule
    // that only the top item can call itemChanged.
    if (UINavigationItem* top = topItem()) top->setBar(nullptr);
    items_.push_back(ns::Ref<UINavigationItem>(item));
    item->setBar(this);
    layoutSubviews();
}

void UINavigationBar::popNavigationItemAnimated(bool) {
    if (items_.empty()) return;
    // The popped item loses its back pointer and the item now on top gets it back; popping the
    // last item leaves no top item, and the layout then shows no items and no title.
    items_.back()->setBar(nullptr);
    items_.pop_back();
    if (UINavigationItem* top = topItem()) top->setBar(this);
    layoutSubviews();
}

void UINavigationBar::setTintColor(UIColor tint) {
    tint_ = tint;
    setNeedsDisplay();
}

void UINavigationBar::itemChanged(UINavigationItem* item) {
    // Changes to any item but the top one are ignored; that item is laid out afresh when a pop
    // brings it to the top again.
    if (item != topItem()) return;
    layoutSubviews();
}

// A bar 44 or more points high gets a 16-point title, a lower one 13; for example a 32-point
// landscape bar gets 13.
UIFont UINavigationBar::titleFont() const { return UIFont::boldSystemFontOfSize(bounds().size.height >= 44 ? 16 : 13); }

void UINavigationBar::layoutSubviews() {
    const CGRect b = bounds();
    UINavigationItem* top = topItem();
    // The left item from the left end, the right one at the right end.
    BarItems left, right;
    if (top && top->leftBarButtonItem()) left.push_back(ns::Ref<UIBarButtonItem>(top->leftBarButtonItem()));
    if (top && top->rightBarButtonItem()) {
        // The flexible space in front of the right item takes up the spare width, so the right
        // button ends at the bar's right end.
        right.push_back(ns::makeRef<UIBarButtonItem>(UIBarButtonSystemItem::FlexibleSpace));
        right.push_back(ns::Ref<UIBarButtonItem>(top->rightBarButtonItem()));
    }
    std::vector<ns::Ref<UIView>> leftShown, rightShown;
    for (auto& v : shown_) {
        // Each view is retained and autoreleased before removal, so clearing shown_ does not free
        // a view the bar held last before the autorelease pool drains.
        v->retain();
        v->autorelease();
        v->removeFromSuperview();
    }
    shown_.clear();
    layoutBarItems(this, left, b, leftShown);
    layoutBarItems(this, right, b, rightShown);
    // leftEdge moves right past the left views plus the margin, rightEdge moves left in front of
    // the right views; with no items they stay 6 points in from each end.
    float leftEdge = kMargin, rightEdge = b.size.width - kMargin;
    for (auto& v : leftShown) leftEdge = std::max(leftEdge, v->frame().origin.x + v->frame().size.width + kMargin);
    for (auto& v : rightShown) rightEdge = std::min(rightEdge, v->frame().origin.x - kMargin);
    shown_ = std::move(leftShown);
    shown_.insert(shown_.end(), rightShown.begin(), rightShown.end());
    // The title keeps to the middle as long as the items leave room.
    const float side = std::max(leftEdge, b.size.width - rightEdge);
    const float width = std::max(0.f, b.size.width - 2 * side);
    titleFrame_ = CGRectMake(side, 0, width, b.size.height);
    if (top && top->titleView()) {
        UIView* view = top->titleView();
        const CGSize s = view->bounds().size;
        // The title view is centred on the bar's middle, rounded to whole points, and not fitted
        // to titleFrame_.
        view->setCenter(CGPointMake(std::round(b.size.width / 2), std::round(b.size.height / 2)));
        (void)s;
        addSubview(view);
        shown_.push_back(ns::Ref<UIView>(view));
    }
    setNeedsDisplay();
}

void UINavigationBar::drawRect(UIGraphicsContext& g, CGRect) {
    drawBarBackground(g, bounds(), tint_);
    UINavigationItem* top = topItem();
    // Nothing but the background is drawn with no top item, an empty title, a title view in place
    // of the title, or no room left between the items.
    if (!top || top->title().empty() || top->titleView() || titleFrame_.size.width <= 0) return;
    const UIFont font = titleFont();
    // Measured in the title's width the text may wrap onto several lines; "Ag" gives the height of
    // one line, and the smaller of the two keeps the title to a single line.
    const CGSize s = UIGraphicsContext::sizeOfText(top->title(), font, CGSizeMake(titleFrame_.size.width, 1000));
    const float lineHeight = UIGraphicsContext::sizeOfText("Ag", font, CGSizeMake(1000, 1000)).height;
    const float h = std::min(s.height, lineHeight);  // one line
    g.saveGState();
    // Clipping to titleFrame_ keeps a title longer than its room off the button items.
    g.addRect(titleFrame_);
    g.clip();
    g.drawText(top->title(),
               CGRectMake(titleFrame_.origin.x, std::round((bounds().size.height - h) / 2), titleFrame_.size.width, h),
               font, UIColor::whiteColor(), UITextAlignment::Center);
    g.restoreGState();
}

}  // namespace uikit
