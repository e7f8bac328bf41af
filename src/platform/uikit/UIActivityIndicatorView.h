// UIActivityIndicatorView: the spinner. Twelve spokes, one step a twelfth of
// a second, while animating; hidden when stopped (unless told otherwise).
// While it spins on screen the display driver keeps drawing frames.
#pragma once

#include "platform/uikit/UIView.h"

namespace uikit {

class UIActivityIndicatorView : public UIView {
public:
    bool init();
    bool init(CGRect frame);
    // 37 x 37 for the large style, 20 x 20 otherwise.
    bool init(UIActivityIndicatorViewStyle style);

    UIActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
    void setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle style);
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }

    void didMoveToWindow() override;
    void setHidden(bool hidden) override;
    void drawContent(UIRenderer& renderer) override;
    bool applyLayoutAttribute(const std::string& name, const std::string& value, LayoutContext& ctx) override;

protected:
    ~UIActivityIndicatorView() override;

private:
    void updateDriver();
    UIActivityIndicatorViewStyle style_ = UIActivityIndicatorViewStyle::White;
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
    double startTime_ = 0;
};

}  // namespace uikit
