// UINavigationBar: the bar along the top of a screen showing its
// UINavigationItem: the title in the middle (or the item's title view), a
// button item on the left and one on the right.
//
//   auto item = ns::makeRef<uikit::UINavigationItem>("");
//   item->setLeftBarButtonItem(done);
//   bar->pushNavigationItem(item.get(), false);
//   item->setTitle("Page");                  // the bar shows it at once
//
// The bar draws a gradient of its tint; the title is bold white, 16 points
// on a bar 44 high and 13 on a lower one, cut to the room between the items.
#pragma once

#include <string>
#include <vector>

#include "platform/uikit/UIToolbar.h"

namespace uikit {

class UINavigationBar;

class UINavigationItem : public ns::Object {
public:
    bool init() { return true; }
    bool init(const std::string& title) {
        title_ = title;
        return true;
    }

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    UIBarButtonItem* leftBarButtonItem() const { return left_.get(); }
    void setLeftBarButtonItem(UIBarButtonItem* item);
    UIBarButtonItem* rightBarButtonItem() const { return right_.get(); }
    void setRightBarButtonItem(UIBarButtonItem* item);
    UIView* titleView() const { return titleView_.get(); }
    void setTitleView(UIView* view);

    // The bar showing it (not retained; the bar clears it as it goes).
    void setBar(UINavigationBar* bar) { bar_ = bar; }

private:
    void changed();

    std::string title_;
    ns::Ref<UIBarButtonItem> left_, right_;
    ns::Ref<UIView> titleView_;
    UINavigationBar* bar_ = nullptr;  // not retained
};

class UINavigationBar : public UIDrawnView {
public:
    bool init() { return init(CGRectMake(0, 0, 320, 44)); }
    bool init(CGRect frame);

    const std::vector<ns::Ref<UINavigationItem>>& items() const { return items_; }
    UINavigationItem* topItem() const { return items_.empty() ? nullptr : items_.back().get(); }
    void pushNavigationItem(UINavigationItem* item, bool animated);
    void popNavigationItemAnimated(bool animated);
    UIColor tintColor() const { return tint_; }
    void setTintColor(UIColor tint);
    // The top item changed: lay it out and draw it again.
    void itemChanged(UINavigationItem* item);

    // The title's frame (tests).
    CGRect titleFrame() const { return titleFrame_; }

    void layoutSubviews() override;
    void drawRect(UIGraphicsContext& g, CGRect rect) override;

protected:
    ~UINavigationBar() override;

private:
    UIFont titleFont() const;

    std::vector<ns::Ref<UINavigationItem>> items_;
    std::vector<ns::Ref<UIView>> shown_;
    UIColor tint_{0.43f, 0.51f, 0.6f, 1};
    CGRect titleFrame_ = CGRectZero;
};

}  // namespace uikit
