/*
 * Draws a control whose title, title colour, image and background image are kept in maps keyed by
 * control state and resolved through lookup for the current state. Every setter and each state
 * change reruns updateTitle, which pushes the resolved text and colour into a child label (hidden
 * when the title is empty) and asks for layout. layoutSubviews then places that label to the right
 * of the image, and drawContent draws the rounded rectangle, background, image and touch glow
 * around it. Layout files set the type, font and image adjustments as attributes, and set
 * per-state values through <state> elements.
 */
#include "platform/uikit/UIButton.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/UINib.h"
#include "platform/uikit/UIRenderer.h"

namespace uikit {
namespace {
const UIColor kRoundedTitle{0.196f, 0.31f, 0.522f, 1};
const UIColor kRoundedHighlight{0.1f, 0.4f, 0.95f, 1};
}  // namespace

UIButton* UIButton::buttonWithType(UIButtonType type) { return ns::create<UIButton>(type); }

// Starts with a zero frame.
bool UIButton::init() { return init(CGRectZero); }

bool UIButton::init(CGRect frame) {
    if (!UIControl::init(frame)) return false;
    titleLabel_ = ns::adopt(ns::make<UILabel>());
    titleLabel_->setBackgroundColor(UIColor::clearColor());
    titleLabel_->setFont(UIFont::boldSystemFontOfSize(15));
    titleLabel_->setTextAlignment(UITextAlignment::Center);
    titleLabel_->setLineBreakMode(UILineBreakMode::TailTruncation);
    // The label starts hidden; updateTitle shows it only when a non-empty title resolves.
    titleLabel_->setHidden(true);
    addSubview(titleLabel_);
    updateTitle();
    return true;
}

// init(CGRectZero) already ran updateTitle with the Custom type, so it runs again to pick up the
// rounded-rect title colour.
bool UIButton::init(UIButtonType type) {
    if (!init(CGRectZero)) return false;
    type_ = type;
    updateTitle();
    return true;
}

// With the state Highlighted|Selected and entries only for Selected and Normal, the exact key and
// Highlighted miss and Selected is returned. The result is null only when Normal is missing too,
// and it points into the map, so it is valid only until that map changes.
template <class V> const V* UIButton::lookup(const std::map<unsigned, V>& values, unsigned state) {
    auto find = [&](unsigned s) -> const V* {
        auto it = values.find(s);
        return it == values.end() ? nullptr : &it->second;
    };
    if (const V* v = find(state)) return v;
    for (unsigned bit : {unsigned(UIControlStateHighlighted), unsigned(UIControlStateSelected),
                         unsigned(UIControlStateDisabled)})
        if (state & bit)
            if (const V* v = find(bit)) return v;
    return find(UIControlStateNormal);
}

void UIButton::setTitle(const std::optional<std::string>& title, unsigned state) {
    // A nullopt removes the state's own entry, so that state falls back again.
    if (title) titles_[state] = *title;
    else titles_.erase(state);
    updateTitle();
}

std::optional<std::string> UIButton::titleForState(unsigned state) const {
    const std::string* t = lookup(titles_, state);
    return t ? std::optional<std::string>(*t) : std::nullopt;
}

void UIButton::setTitleColor(const std::optional<UIColor>& color, unsigned state) {
    if (color) titleColors_[state] = *color;
    else titleColors_.erase(state);
    updateTitle();
}

std::optional<UIColor> UIButton::titleColorForState(unsigned state) const {
    const UIColor* c = lookup(titleColors_, state);
    return c ? std::optional<UIColor>(*c) : std::nullopt;
}

UIColor UIButton::currentTitleColor() const {
    const unsigned s = state();
    if (auto c = titleColorForState(s)) {
        // No colour of its own while disabled: the normal one, faded.
        if ((s & UIControlStateDisabled) && !titleColors_.count(UIControlStateDisabled) && !titleColors_.count(s))
            return c->colorWithAlphaComponent(c->a * 0.5f);
        return *c;
    }
    // With no colour set anywhere, the title is white; a rounded-rect button that is not
    // highlighted uses kRoundedTitle instead, and a disabled button halves the alpha of either.
    UIColor c = UIColor::whiteColor();
    if (type_ == UIButtonType::RoundedRect && !(s & UIControlStateHighlighted)) c = kRoundedTitle;
    if (s & UIControlStateDisabled) c.a *= 0.5f;
    return c;
}

void UIButton::setImage(UIImage* image, unsigned state) {
    if (image) images_[state] = image;
    else images_.erase(state);
    // Images move the title sideways in layout, so this reruns updateTitle, which asks for layout.
    updateTitle();
}

UIImage* UIButton::imageForState(unsigned state) const {
    const ns::Ref<UIImage>* i = lookup(images_, state);
    return i ? i->get() : nullptr;
}

void UIButton::setBackgroundImage(UIImage* image, unsigned state) {
    if (image) backgrounds_[state] = image;
    else backgrounds_.erase(state);
    // Background images do not affect where the label is placed, so only a redraw is asked for.
    setNeedsDisplay();
}

UIImage* UIButton::backgroundImageForState(unsigned state) const {
    const ns::Ref<UIImage>* i = lookup(backgrounds_, state);
    return i ? i->get() : nullptr;
}

void UIButton::setFont(const UIFont& font) {
    titleLabel_->setFont(font);
    setNeedsLayout();
}

void UIButton::stateDidChange() {
    updateTitle();
    UIControl::stateDidChange();
}

void UIButton::updateTitle() {
    // Returns early until init has created the label.
    if (!titleLabel_) return;
    const auto title = currentTitle();
    titleLabel_->setText(title.value_or(""));
    titleLabel_->setHidden(!title || title->empty());
    titleLabel_->setTextColor(currentTitleColor());
    setNeedsLayout();
}

// The proposed size and the title insets are ignored: a 20 by 20 image and a title 40.3 wide on an
// 18 high line give 61 by 20, and an 80 by 30 background raises that to 80 by 30.
CGSize UIButton::sizeThatFits(CGSize) const {
    CGSize image = currentImage() ? currentImage()->size() : CGSizeZero;
    CGSize title = CGSizeZero;
    if (auto t = currentTitle(); t && !t->empty())
        title = CGSizeMake(std::ceil(titleLabel_->font().widthOfText(*t)), titleLabel_->font().lineHeight());
    CGSize size = CGSizeMake(image.width + title.width, std::max(image.height, title.height));
    if (UIImage* bg = currentBackgroundImage()) {
        size.width = std::max(size.width, bg->size().width);
        size.height = std::max(size.height, bg->size().height);
    }
    return size;
}

void UIButton::setTitleEdgeInsets(UIEdgeInsets insets) {
    titleInsets_ = insets;
    setNeedsLayout();
}

void UIButton::layoutSubviews() {
    CGRect b = bounds();
    b.origin.x += titleInsets_.left;
    b.origin.y += titleInsets_.top;
    // Insets larger than the bounds clamp the area to zero instead of going negative.
    b.size.width = std::max(b.size.width - titleInsets_.left - titleInsets_.right, 0.f);
    b.size.height = std::max(b.size.height - titleInsets_.top - titleInsets_.bottom, 0.f);
    UIImage* image = currentImage();
    const float iw = image ? image->size().width : 0;
    float tw = 0, th = 0;
    if (auto t = currentTitle(); t && !t->empty()) {
        // The title width is capped by the room left after the image, so a long title is truncated
        // by the label.
        tw = std::min(std::ceil(titleLabel_->font().widthOfText(*t)), std::max(b.size.width - iw, 0.f));
        th = titleLabel_->font().lineHeight();
    }
    // Image and title are centred as one block: with an area 100 wide, an image 20 wide and a
    // title 41 wide, x is floor(39/2) = 19, and the label starts at 39.
    const float x = b.origin.x + std::floor((b.size.width - iw - tw) / 2);
    titleLabel_->setFrame(CGRectMake(x + iw, b.origin.y + std::floor((b.size.height - th) / 2), tw, th));
}

UIColor UIButton::imageTint(const std::map<unsigned, ns::Ref<UIImage>>& images) const {
    const unsigned s = state();
    // Disabled is checked before highlighted, so a disabled, highlighted button without its own
    // images is faded, not darkened.
    if ((s & UIControlStateDisabled) && adjustsWhenDisabled_ && !images.count(s) &&
        !images.count(UIControlStateDisabled))
        return UIColor::colorWithWhite(1, 0.5f);
    if ((s & UIControlStateHighlighted) && adjustsWhenHighlighted_ && !images.count(s) &&
        !images.count(UIControlStateHighlighted))
        return UIColor::colorWithWhite(0.55f, 1);
    return UIColor::whiteColor();
}

void UIButton::drawContent(UIRenderer& r) {
    const CGRect b = presentationBounds();
    // A background image replaces the drawn rounded rectangle entirely.
    if (type_ == UIButtonType::RoundedRect && !currentBackgroundImage()) {
        const bool lit = isHighlighted();
        r.fillRoundedRect(b, 9, lit ? kRoundedHighlight : UIColor::whiteColor());
        r.strokeRoundedRect(b, 9, 1, UIColor::colorWithWhite(0.45f, isEnabled() ? 1.f : 0.5f));
    }
    if (UIImage* bg = currentBackgroundImage()) bg->drawInRect(r, b, imageTint(backgrounds_));
    if (UIImage* image = currentImage()) {
        const CGSize is = image->size();
        // A hidden label counts as zero width, so an image without a title is centred alone.
        const CGRect title = titleLabel_->isHidden() ? CGRectZero : titleLabel_->frame();
        const float x = b.origin.x + std::floor((b.size.width - is.width - title.size.width) / 2);
        const float y = b.origin.y + std::floor((b.size.height - is.height) / 2);
        image->drawInRect(r, CGRectMake(x, y, is.width, is.height), imageTint(images_));
    }
    if (showsTouch_ && isHighlighted()) {
        // The glow is a circle on the shorter side, centred: in a 100 by 40 button it is 40
        // across, starting 30 in.
        const float side = std::min(b.size.width, b.size.height);
        const CGRect glow =
            CGRectMake(b.origin.x + (b.size.width - side) / 2, b.origin.y + (b.size.height - side) / 2, side, side);
        r.fillRoundedRect(glow, side / 2, UIColor::colorWithWhite(1, 0.35f));
    }
}

bool UIButton::applyLayoutAttribute(const std::string& name, const std::string& value, LayoutContext& ctx) {
    if (name == "type") {
        if (value == "custom") type_ = UIButtonType::Custom;
        else if (value == "roundedRect") type_ = UIButtonType::RoundedRect;
        else ctx.fail("unknown button type '" + value + "' (custom, roundedRect)");
        // The type decides the default title colour, hence the refresh.
        updateTitle();
    } else if (name == "font") {
        setFont(ctx.parseFont(value));
    } else if (name == "adjustsImageWhenHighlighted") {
        setAdjustsImageWhenHighlighted(ctx.parseBool(value));
    } else if (name == "adjustsImageWhenDisabled") {
        setAdjustsImageWhenDisabled(ctx.parseBool(value));
    } else {
        // Unknown names pass to UIControl, whose result is returned.
        return UIControl::applyLayoutAttribute(name, value, ctx);
    }
    return true;
}

bool UIButton::applyLayoutElement(const LayoutElement& e, LayoutContext& ctx) {
    // Returning false leaves other elements to the caller.
    if (e.name != "state") return false;
    ctx.setLine(e.line);
    const std::string* stateName = e.attribute("name");
    if (!stateName) ctx.fail("<state> without a name");
    const unsigned s = ctx.parseControlState(*stateName);
    // Attributes are applied to the named state in the element's order; an empty title hides the
    // label in that state.
    for (const auto& [key, value] : e.attributes) {
        if (key == "name") continue;
        if (key == "title") setTitle(value, s);
        else if (key == "titleColor") setTitleColor(ctx.parseColor(value), s);
        else if (key == "image") setImage(ctx.image(value), s);
        else if (key == "backgroundImage") setBackgroundImage(ctx.image(value), s);
        else ctx.fail("unknown attribute '" + key + "' of <state>");
    }
    // A <state> element may carry only attributes; any child element is reported as an error.
    if (!e.children.empty()) ctx.fail("<state> takes no elements");
    return true;
}

}  // namespace uikit
