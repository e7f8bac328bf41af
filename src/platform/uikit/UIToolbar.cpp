/*
 * Builds toolbar items and lays them out as buttons and views on a bar. UIBarButtonItem keeps what
 * an item shows and its action; layoutBarItems sizes every item from naturalWidth, shares the
 * remaining room among flexible spaces, and makes a fresh BarButton for each item that is neither
 * a space nor a custom view. Each BarButton retains its item and registers itself as the item's
 * button, and a tap calls the item's press. UIToolbar holds the items and the views now shown,
 * redoes the layout on setItems and every layoutSubviews, and paints its background with
 * drawBarBackground.
 */
#include "platform/uikit/UIToolbar.h"

#include <algorithm>
#include <cmath>

#include "platform/bundle/Bundle.h"

namespace uikit {

namespace {

constexpr float kEndMargin = 6;
constexpr float kGap = 8;
constexpr float kButtonPadding = 12;

UIFont itemFont() { return UIFont::boldSystemFontOfSize(12); }

UIColor mix(UIColor c, float white, float amount) {
    return {c.r + (white - c.r) * amount, c.g + (white - c.g) * amount, c.b + (white - c.b) * amount, c.a};
}

// The button showing an item: it keeps the item for its own life (a
// finger still down on it when the bar is redone ends on it), and the
// item stops naming it when it goes.
class BarButton : public UIButton {
public:
    void show(UIBarButtonItem* item) {
        // Retaining the item keeps it alive for a press that ends after the bar has replaced its
        // items.
        item_ = ns::Ref<UIBarButtonItem>(item);
        item->attachButton(this);
        // The handler goes through the item, so its enabled state and action are checked at the
        // moment of the press.
        addHandler(UIControlEventTouchUpInside, [this](UIControl*) { item_->press(); });
    }

protected:
    ~BarButton() override {
        // A newer button may already have taken the item over; only the item's link to this button
        // is cleared.
        if (item_ && item_->button() == this) item_->attachButton(nullptr);
    }

private:
    ns::Ref<UIBarButtonItem> item_;
};

// A bordered item's button: a rounded rectangle in a darker shade, lighter when pressed.
class BorderedBarButton : public BarButton {
public:
    bool init(bool done) {
        // Initialises as a plain UIButton; the style changes only drawContent.
        if (!UIButton::init()) return false;
        done_ = done;
        return true;
    }
    void drawContent(UIRenderer& r) override {
        const CGRect b = presentationBounds();
        const UIColor base = done_ ? UIColor{0.16f, 0.36f, 0.8f, 1} : UIColor::colorWithWhite(0.2f, 1);
        // A highlighted button moves 30% toward white.
        r.fillRoundedRect(b, 5, isHighlighted() ? mix(base, 1, 0.3f) : base);
        r.strokeRoundedRect(b, 5, 1, UIColor::colorWithWhite(0, 0.6f));
        // Title and image are drawn by UIButton on top of the filled shape.
        UIButton::drawContent(r);
    }

private:
    bool done_ = false;
};

}  // namespace

// ---- items ------------------------------------------------------------------------------

UIImage* UIBarButtonItem::systemIcon(UIBarButtonSystemItem item) {
    // Only Action, Refresh and Stop have icons; any other item returns null.
    const char* name = nullptr;
    switch (item) {
    case UIBarButtonSystemItem::Action: name = "bar_action"; break;
    case UIBarButtonSystemItem::Refresh: name = "bar_refresh"; break;
    case UIBarButtonSystemItem::Stop: name = "bar_stop"; break;
    default: return nullptr;
    }
    ns::Bundle* bundle = ns::Bundle::mainBundle();
    if (!bundle) return nullptr;
    // Looks for name.png among the bundle's "uikit" resources; an empty path means the file is
    // absent.
    const std::string path = bundle->pathForResource(name, "png", "uikit");
    return path.empty() ? nullptr : UIImage::imageWithContentsOfFile(path);
}

bool UIBarButtonItem::init(UIBarButtonSystemItem item, Action action) {
    systemItem_ = item;
    action_ = std::move(action);
    switch (item) {
    case UIBarButtonSystemItem::Done:
        title_ = "Done";
        style_ = UIBarButtonItemStyle::Done;
        break;
    case UIBarButtonSystemItem::Cancel:
        title_ = "Cancel";
        style_ = UIBarButtonItemStyle::Bordered;
        break;
    case UIBarButtonSystemItem::Action:
    case UIBarButtonSystemItem::Refresh:
    case UIBarButtonSystemItem::Stop:
        image_ = ns::Ref<UIImage>(systemIcon(item));
        // Without the icon the item falls back to a text title.
        if (!image_)
            title_ = item == UIBarButtonSystemItem::Action    ? "Action"
                     : item == UIBarButtonSystemItem::Refresh ? "Reload"
                                                              : "Stop";
        break;
    // Spaces get no title, image or style.
    default: break;
    }
    return true;
}

bool UIBarButtonItem::init(UIImage* image, UIBarButtonItemStyle style, Action action) {
    image_ = ns::Ref<UIImage>(image);
    style_ = style;
    action_ = std::move(action);
    return true;
}

bool UIBarButtonItem::init(const std::string& title, UIBarButtonItemStyle style, Action action) {
    title_ = title;
    style_ = style;
    action_ = std::move(action);
    return true;
}

bool UIBarButtonItem::init(UIView* customView) {
    customView_ = ns::Ref<UIView>(customView);
    return true;
}

void UIBarButtonItem::setEnabled(bool enabled) {
    enabled_ = enabled;
    // Keeps a button already on a bar in step with the item.
    if (button_) button_->setEnabled(enabled);
}

float UIBarButtonItem::naturalWidth() const {
    // An explicit width wins, even for a flexible space.
    if (width_ > 0) return width_;
    // Spaces without a width take 0 here; flexible ones get their share in layoutBarItems.
    if (isSpace()) return 0;
    if (customView_) return customView_->bounds().size.width;
    float content = 0;
    if (image_) content = image_->size().width;
    // The title is measured within a 400 × 100 box.
    if (!title_.empty()) content += UIGraphicsContext::sizeOfText(title_, itemFont(), CGSizeMake(400, 100)).width;
    // Plain items add 12 points of padding, bordered and done ones 24: a 37.3-point title on a
    // bordered item is ceil(61.3) = 62.
    return std::ceil(content + (style_ == UIBarButtonItemStyle::Plain ? kButtonPadding : 2 * kButtonPadding));
}

void UIBarButtonItem::press() {
    if (!enabled_ || !action_) return;
    // A local reference and a copy of the action keep both alive even if the action drops the item
    // or replaces action_ while running.
    ns::Ref<UIBarButtonItem> keep(this);
    auto action = action_;
    action(this);
}

// ---- the shared layout ------------------------------------------------------------------

void drawBarBackground(UIGraphicsContext& g, CGRect bounds, UIColor tint) {
    // Clipped so the gradient fills only the bar.
    g.saveGState();
    g.addRect(bounds);
    g.clip();
    g.fillLinearGradient(CGPointMake(0, 0), CGPointMake(0, bounds.size.height), mix(tint, 1, 0.25f), tint, true, true);
    g.restoreGState();
    // The lines sit on half-pixel y so a 1-wide stroke covers one pixel row: the top one lighter,
    // the bottom one halfway to black.
    g.strokeLine(CGPointMake(0, 0.5f), CGPointMake(bounds.size.width, 0.5f), mix(tint, 1, 0.4f), 1);
    g.strokeLine(CGPointMake(0, bounds.size.height - 0.5f), CGPointMake(bounds.size.width, bounds.size.height - 0.5f),
                 mix(tint, 0, 0.5f), 1);
}

void layoutBarItems(UIView* bar, const BarItems& items, CGRect area, std::vector<ns::Ref<UIView>>& shown) {
    // A button may be sending its action right now (a reload that redoes
    // the bar): the old ones live until the pool drains.
    for (auto& v : shown) {
        v->retain();
        v->autorelease();
        v->removeFromSuperview();
    }
    shown.clear();
    // Items are detached now and reattached only to the buttons made below, so spaces and custom
    // views end with no button.
    for (const auto& item : items) item->attachButton(nullptr);
    float fixed = 0;
    int flexible = 0;
    for (const auto& item : items) {
        fixed += item->naturalWidth();
        // Flexible spaces with an explicit width count as fixed items.
        flexible += item->isFlexibleSpace() && item->width() <= 0;
    }
    const float gaps = items.empty() ? 0 : kGap * float(items.size() - 1);
    // Example: a 320-wide bar with a 40-point item, a flexible space and another 40-point item
    // leaves 320 − 12 − 16 − 80 = 212, all of it the space's share, so the items start at x = 6,
    // 54 and 274, and the last ends at 314.
    const float room = std::max(0.f, area.size.width - 2 * kEndMargin - gaps - fixed);
    const float share = flexible ? room / float(flexible) : 0;
    float x = area.origin.x + kEndMargin;
    const float height = area.size.height;
    for (const auto& item : items) {
        float w = item->naturalWidth();
        if (item->isFlexibleSpace() && item->width() <= 0) w = share;
        // Custom views keep their own size and are centred vertically.
        if (UIView* custom = item->customView()) {
            const CGSize s = custom->bounds().size;
            custom->setFrame(
                CGRectMake(std::round(x), std::round(area.origin.y + (height - s.height) / 2), s.width, s.height));
            bar->addSubview(custom);
            shown.push_back(ns::Ref<UIView>(custom));
        } else if (!item->isSpace()) {
            const bool bordered = item->style() != UIBarButtonItemStyle::Plain;
            ns::Ref<BarButton> button = bordered ? ns::adopt(static_cast<BarButton*>(ns::make<BorderedBarButton>(
                                                       item->style() == UIBarButtonItemStyle::Done)))
                                                 : ns::adopt(ns::make<BarButton>());
            // Bordered buttons are at most 30 tall and plain ones fill the bar less 6: on a
            // 44-point bar, 30 and 38.
            const float h = std::min(height - 6, bordered ? 30.f : height);
            button->setFrame(CGRectMake(std::round(x), std::round(area.origin.y + (height - h) / 2), w, h));
            if (item->image()) button->setImage(item->image(), UIControlStateNormal);
            if (!item->title().empty()) button->setTitle(item->title(), UIControlStateNormal);
            button->setFont(itemFont());
            button->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
            button->setShowsTouchWhenHighlighted(true);
            button->setEnabled(item->isEnabled());
            // show is called after the enabled state is copied, and press still checks the item's
            // own flag.
            button->show(item.get());
            bar->addSubview(button.get());
            shown.push_back(ns::Ref<UIView>(button.get()));
        }
        // Spaces and custom views advance x too, each followed by the 8-point gap.
        x += w + kGap;
    }
}

// ---- the toolbar ------------------------------------------------------------------------

bool UIToolbar::init(CGRect frame) {
    if (!UIDrawnView::init(frame)) return false;
    setOpaque(true);
    return true;
}

UIToolbar::~UIToolbar() {
    // The bar's buttons go with it, so its items stop naming them.
    for (const auto& item : items_) item->attachButton(nullptr);
}

void UIToolbar::setItems(BarItems items, bool) {
    // Detaches the outgoing items as well, so an item dropped from the bar no longer names one of
    // its buttons.
    for (const auto& item : items_) item->attachButton(nullptr);
    items_ = std::move(items);
    layoutBarItems(this, items_, bounds(), shown_);
}

void UIToolbar::setTintColor(UIColor tint) {
    tint_ = tint;
    setNeedsDisplay();
}

// Runs on every layout pass, so each resize makes new buttons and moves the custom views in again.
void UIToolbar::layoutSubviews() { layoutBarItems(this, items_, bounds(), shown_); }

// Paints the tint gradient over the whole bounds, whatever rect is passed.
void UIToolbar::drawRect(UIGraphicsContext& g, CGRect) { drawBarBackground(g, bounds(), tint_); }

}  // namespace uikit
