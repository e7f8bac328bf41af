// UIButton: a control showing, for its current state, a background image
// (stretched to the bounds), an image and a title side by side in the
// middle.
//
// Per-state values fall back: the exact state, then highlighted, selected
// and disabled alone (in that order, where the state has them), then
// normal. Without a highlighted image, a highlighted button darkens its
// images; without a disabled one, a disabled button shows them at half
// strength (adjustsImageWhenHighlighted / ...Disabled). A custom button draws
// nothing but its images and title (white by default); a rounded-rect button
// draws a white rounded rectangle (blue while highlighted) with a blue title.
// The title font is the title label's (bold system 15 by default).
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/uikit/UIControl.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UILabel.h"

namespace uikit {

class UIButton : public UIControl {
public:
    static UIButton* buttonWithType(UIButtonType type);
    bool init();
    bool init(CGRect frame);
    bool init(UIButtonType type);

    UIButtonType buttonType() const { return type_; }

    void setTitle(const std::optional<std::string>& title, unsigned state);
    std::optional<std::string> titleForState(unsigned state) const;
    void setTitleColor(const std::optional<UIColor>& color, unsigned state);
    std::optional<UIColor> titleColorForState(unsigned state) const;
    void setImage(UIImage* image, unsigned state);
    UIImage* imageForState(unsigned state) const;
    void setBackgroundImage(UIImage* image, unsigned state);
    UIImage* backgroundImageForState(unsigned state) const;

    std::optional<std::string> currentTitle() const { return titleForState(state()); }
    UIColor currentTitleColor() const;
    UIImage* currentImage() const { return imageForState(state()); }
    UIImage* currentBackgroundImage() const { return backgroundImageForState(state()); }

    // The label that draws the title (its font is the title font).
    UILabel* titleLabel() const { return titleLabel_.get(); }
    void setFont(const UIFont& font);

    // Moves the title within the button's bounds (applied to the area the
    // title is centred in).
    UIEdgeInsets titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(UIEdgeInsets insets);

    bool adjustsImageWhenHighlighted() const { return adjustsWhenHighlighted_; }
    void setAdjustsImageWhenHighlighted(bool on) { adjustsWhenHighlighted_ = on; }
    bool adjustsImageWhenDisabled() const { return adjustsWhenDisabled_; }
    void setAdjustsImageWhenDisabled(bool on) { adjustsWhenDisabled_ = on; }
    // A soft white glow over the button while it is pressed.
    bool showsTouchWhenHighlighted() const { return showsTouch_; }
    void setShowsTouchWhenHighlighted(bool on) { showsTouch_ = on; }

    // Title and image side by side, at least the background image.
    CGSize sizeThatFits(CGSize size) const override;
    void layoutSubviews() override;
    void drawContent(UIRenderer& renderer) override;
    bool applyLayoutAttribute(const std::string& name, const std::string& value, LayoutContext& ctx) override;
    // <state name="normal|highlighted|disabled|selected" title="" titleColor="" image="" backgroundImage=""/>
    bool applyLayoutElement(const LayoutElement& element, LayoutContext& ctx) override;

protected:
    void stateDidChange() override;

private:
    template <class V> static const V* lookup(const std::map<unsigned, V>& values, unsigned state);
    void updateTitle();
    // The tint of images in the current state (darkened, faded, plain).
    UIColor imageTint(const std::map<unsigned, ns::Ref<UIImage>>& images) const;

    UIButtonType type_ = UIButtonType::Custom;
    std::map<unsigned, std::string> titles_;
    std::map<unsigned, UIColor> titleColors_;
    std::map<unsigned, ns::Ref<UIImage>> images_;
    std::map<unsigned, ns::Ref<UIImage>> backgrounds_;
    ns::Ref<UILabel> titleLabel_;
    UIEdgeInsets titleInsets_;
    bool adjustsWhenHighlighted_ = true;
    bool showsTouch_ = false;
    bool adjustsWhenDisabled_ = true;
};

}  // namespace uikit
