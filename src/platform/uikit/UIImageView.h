// UIImageView: shows an image, placed in its bounds by the content mode
// (scale to fill by default; aspect fit or fill; or unscaled, centred or
// held to an edge or a corner). Takes no touches unless told to.
#pragma once

#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIView.h"

namespace uikit {

class UIImageView : public UIView {
public:
    // A view the size of the image, at (0, 0).
    static UIImageView* imageViewWithImage(UIImage* image);
    bool init();
    bool init(CGRect frame);
    bool init(UIImage* image);

    UIImage* image() const { return image_.get(); }
    void setImage(UIImage* image);
    UIImage* highlightedImage() const { return highlightedImage_.get(); }
    void setHighlightedImage(UIImage* image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);

    CGSize sizeThatFits(CGSize size) const override;
    void drawContent(UIRenderer& renderer) override;
    bool applyLayoutAttribute(const std::string& name, const std::string& value, LayoutContext& ctx) override;

    // Where the content mode puts a picture of `size` in `bounds`.
    static CGRect placeContent(UIViewContentMode mode, CGSize size, CGRect bounds);

private:
    ns::Ref<UIImage> image_;
    ns::Ref<UIImage> highlightedImage_;
    bool highlighted_ = false;
};

}  // namespace uikit
