// Bars of buttons: UIBarButtonItem (what a bar shows), UIToolbar (a row of
// items along an edge) and the layout both bars share.
//
//   auto back = ns::makeRef<uikit::UIBarButtonItem>(image, uikit::UIBarButtonItemStyle::Plain,
//                                                   [this](uikit::UIBarButtonItem*) { goBack(); });
//   auto space = ns::makeRef<uikit::UIBarButtonItem>(uikit::UIBarButtonSystemItem::FlexibleSpace);
//   toolbar->setItems({back, space, reload});
//
// System items: Done is a bordered button titled "Done"; Action, Refresh and
// Stop show the generated icons "uikit/bar_action.png", "uikit/bar_refresh.png"
// and "uikit/bar_stop.png" of the main bundle (their names as titles when
// the bundle has none); the flexible space takes an equal share of the
// room the other items leave. Items are laid out from the left, 6 points in
// from each end and 8 apart, each centred on the bar's height; a bar lays
// its items out again when they change or it is resized. Each item is shown
// by a button the bar makes (button()); pressing it runs the item's action
// while the item is enabled.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIDrawnView.h"
#include "platform/uikit/UIImage.h"

namespace uikit {

enum class UIBarButtonSystemItem {
    Done = 0,
    Cancel = 1,
    FlexibleSpace = 5,
    FixedSpace = 6,
    Action = 9,
    Refresh = 13,
    Stop = 14,
};

enum class UIBarButtonItemStyle { Plain = 0, Bordered = 1, Done = 2 };

class UIBarButtonItem : public ns::Object {
public:
    using Action = std::function<void(UIBarButtonItem*)>;

    bool init(UIBarButtonSystemItem item, Action action = {});
    bool init(UIImage* image, UIBarButtonItemStyle style, Action action);
    bool init(const std::string& title, UIBarButtonItemStyle style, Action action);
    // Shows the view itself (not retained by the item's bar beyond its life).
    bool init(UIView* customView);

    std::optional<UIBarButtonSystemItem> systemItem() const { return systemItem_; }
    UIImage* image() const { return image_.get(); }
    const std::string& title() const { return title_; }
    UIBarButtonItemStyle style() const { return style_; }
    UIView* customView() const { return customView_.get(); }
    bool isFlexibleSpace() const { return systemItem_ == UIBarButtonSystemItem::FlexibleSpace; }
    bool isSpace() const { return isFlexibleSpace() || systemItem_ == UIBarButtonSystemItem::FixedSpace; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // Fixed spaces and custom widths; 0: the natural width.
    float width() const { return width_; }
    void setWidth(float width) { width_ = width; }
    // The width the item takes on a bar.
    float naturalWidth() const;

    // The button showing the item on a bar (null when on none).
    UIButton* button() const { return button_; }
    // As if its button were pressed: the action, while enabled.
    void press();

    // The bars' side.
    void attachButton(UIButton* button) { button_ = button; }

private:
    static UIImage* systemIcon(UIBarButtonSystemItem item);

    std::optional<UIBarButtonSystemItem> systemItem_;
    ns::Ref<UIImage> image_;
    std::string title_;
    UIBarButtonItemStyle style_ = UIBarButtonItemStyle::Plain;
    ns::Ref<UIView> customView_;
    Action action_;
    bool enabled_ = true;
    float width_ = 0;
    UIButton* button_ = nullptr;  // not retained: the bar holds it
};

using BarItems = std::vector<ns::Ref<UIBarButtonItem>>;

// A bar's background: a gradient of its tint, light at the top.
void drawBarBackground(UIGraphicsContext& g, CGRect bounds, UIColor tint);

// Lays `items` out in `area` of `bar` (buttons made anew, custom views
// moved in); the old buttons in `shown` are taken away first.
void layoutBarItems(UIView* bar, const BarItems& items, CGRect area, std::vector<ns::Ref<UIView>>& shown);

class UIToolbar : public UIDrawnView {
public:
    bool init() { return init(CGRectMake(0, 0, 320, 44)); }
    bool init(CGRect frame);

    const BarItems& items() const { return items_; }
    void setItems(BarItems items, bool animated = false);
    UIColor tintColor() const { return tint_; }
    void setTintColor(UIColor tint);

    void layoutSubviews() override;
    void drawRect(UIGraphicsContext& g, CGRect rect) override;

protected:
    ~UIToolbar() override;

private:
    BarItems items_;
    std::vector<ns::Ref<UIView>> shown_;
    UIColor tint_{0.43f, 0.51f, 0.6f, 1};
};

}  // namespace uikit
