/*
 * Builds a framed message view with a background image, a centred white label and one or two
 * skinned buttons. It slides in from the top of a host view and slides back out when a button is
 * pressed. setCloseLabel or setActionLabel create the buttons and wire them to doClose or
 * doAction. Both of those funnel into pressed(), which runs the stored invocation once and calls
 * close(). close() animates the box out and schedules finishedClosing on the main run loop.
 * showInView takes one self-reference that finishedClosing gives back, so the box lives while
 * shown even when nothing else holds it.
 */
#include "kova/KOVAMessageBox.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIImage.h"

using namespace uikit;

KOVAMessageBox* KOVAMessageBox::messageBoxWithMessage(const std::string& message) {
    return ns::create<KOVAMessageBox>(message);
}

bool KOVAMessageBox::init(const std::string& message) {
    UIImage* picture = UIImage::imageNamed("kova_messageBox.png");
    // Without the background image the box falls back to 320 by 160 points, so layout still has a
    // frame to work in.
    const CGSize size = picture ? picture->size() : CGSize{320, 160};
    if (!UIView::init(CGRect{{0, 0}, size})) return false;
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);

    backgroundImageView_ = ns::adopt(ns::make<UIImageView>(picture));
    backgroundImageView_->setFrame(CGRect{{0, 0}, size});
    // Bottom content mode pins the image to the box's bottom edge without scaling it.
    backgroundImageView_->setContentMode(UIViewContentMode::Bottom);
    addSubview(backgroundImageView_.get());

    messageLabel_ = ns::adopt(ns::make<UILabel>(CGRect{{34, 41}, {250, 58}}));
    messageLabel_->setBackgroundColor(UIColor::clearColor());
    // Zero lines lets the text wrap onto as many lines as the 58-point-high label fits.
    messageLabel_->setNumberOfLines(0);
    messageLabel_->setFont(UIFont::systemFontOfSize(13));
    messageLabel_->setTextColor(UIColor::whiteColor());
    messageLabel_->setTextAlignment(UITextAlignment::Center);
    messageLabel_->setText(message);
    addSubview(messageLabel_.get());
    return true;
}

// Drops any finishedClosing still queued by close(), so the run loop never calls into a destroyed
// box.
KOVAMessageBox::~KOVAMessageBox() { ns::RunLoop::main().cancelPreviousPerformRequests(this); }

UIImage* KOVAMessageBox::stretchableImage(const std::string& name) {
    UIImage* image = UIImage::imageNamed(name);
    if (!image) return nullptr;
    const CGSize size = image->size();
    // The caps sit at half of each side: a 21 by 34 image gets caps 10 and 17, so only the middle
    // column and row stretch.
    return image->stretchableImageWithLeftCapWidth(static_cast<int>(std::floor(size.width / 2)),
                                                   static_cast<int>(std::floor(size.height / 2)));
}

UIButton* KOVAMessageBox::buttonWithUpImageName(const std::string& up, const std::string& down) {
    UIButton* button = UIButton::buttonWithType(UIButtonType::Custom);
    button->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    button->setFont(UIFont::boldSystemFontOfSize(13));
    button->setBackgroundImage(stretchableImage(up), UIControlStateNormal);
    button->setBackgroundImage(stretchableImage(down), UIControlStateHighlighted);
    return button;
}

void KOVAMessageBox::removeButtons() {
    for (auto* b : {&actionButton_, &closeButton_}) {
        // Each button stops targeting this box before it leaves, so a button still held elsewhere
        // cannot call doAction or doClose on it. The Refs are then cleared, which lets
        // layoutSubviews see which buttons exist.
        if (*b) {
            (*b)->removeTarget(this);
            (*b)->removeFromSuperview();
            *b = nullptr;
        }
    }
}

void KOVAMessageBox::setCloseLabel(const std::string& label) {
    // Removing both buttons first means a close-only box never keeps an earlier action button.
    removeButtons();
    closeButton_ = buttonWithUpImageName("kova_button_white_upSkin.png", "kova_button_white_downSkin.png");
    closeButton_->setTitle(label, UIControlStateNormal);
    closeButton_->addTarget(this, NS_SEL(KOVAMessageBox::doClose), UIControlEventTouchUpInside);
    addSubview(closeButton_.get());
    setNeedsLayout();
}

void KOVAMessageBox::setActionLabel(const std::string& actionLabel, const std::string& cancelLabel) {
    removeButtons();
    actionButton_ = buttonWithUpImageName("kova_button_green_upSkin.png", "kova_button_green_downSkin.png");
    actionButton_->setTitle(actionLabel, UIControlStateNormal);
    actionButton_->addTarget(this, NS_SEL(KOVAMessageBox::doAction), UIControlEventTouchUpInside);
    addSubview(actionButton_.get());
    closeButton_ = buttonWithUpImageName("kova_button_red_upSkin.png", "kova_button_red_downSkin.png");
    closeButton_->setTitle(cancelLabel, UIControlStateNormal);
    closeButton_->addTarget(this, NS_SEL(KOVAMessageBox::doClose), UIControlEventTouchUpInside);
    addSubview(closeButton_.get());
    setNeedsLayout();
}

void KOVAMessageBox::layoutSubviews() {
    float width = 0;
    // The width comes from the wider title. Titles needing 60 and 80 give 80 + 16 = 96, while a
    // 110-point title gives 126, capped at 121. Both buttons share this size.
    for (UIButton* b : {actionButton_.get(), closeButton_.get()})
        if (b) width = std::max(width, b->sizeThatFits(CGSize{0, 0}).width);
    width = std::min(width + kButtonPadding, kMaxButtonWidth);
    const CGRect size{{0, 0}, {width, kButtonHeight}};
    if (actionButton_ && closeButton_) {
        actionButton_->setBounds(size);
        actionButton_->setCenter({94, 124});
        closeButton_->setBounds(size);
        closeButton_->setCenter({223, 124});
    } else if (UIButton* only = actionButton_ ? actionButton_.get() : closeButton_.get()) {
        // A lone button, action or close, sits at the horizontal middle of a 320-wide box.
        only->setBounds(size);
        only->setCenter({160, 124});
    }
    layoutDone();
}

void KOVAMessageBox::showInView(UIView* view, bool animated) {
    if (!view) return;
    view->addSubview(this);
    const CGRect frame = this->frame();
    // Centred across the host: a 480-wide view and a 320-wide box give x = 80.
    const float x = (view->bounds().size.width - frame.size.width) / 2;
    if (animated) {
        // Starts one box-height above the host's top edge, so the animation brings it down to y =
        // 0.
        setFrame(CGRect{{x, -frame.size.height}, frame.size});
        UIView::animateWithDuration(kUIViewDefaultAnimationDuration, [&] { setFrame(CGRect{{x, 0}, frame.size}); });
    } else {
        setFrame(CGRect{{x, 0}, frame.size});
    }
    // The flag keeps repeated shows to a single retain, matching the single release in
    // finishedClosing.
    if (!selfRetained_) {
        retain();
        selfRetained_ = true;
    }
}

void KOVAMessageBox::pressed(ns::Invocation* invocation) {
    if (closing_) return;  // one press per box: the slide-out takes no second one
    closing_ = true;
    // Turning off touches keeps further presses away while the invocation and the slide-out run.
    setUserInteractionEnabled(false);
    // Local Refs keep the box and the invocation alive while the invocation runs, even if it drops
    // the box or replaces the stored invocation.
    ns::Ref<KOVAMessageBox> hold(this);
    ns::Ref<ns::Invocation> call(invocation);
    if (call) call->invoke();
    close();
}

void KOVAMessageBox::doAction() { pressed(actionInvocation_.get()); }

void KOVAMessageBox::doClose() { pressed(closeInvocation_.get()); }

void KOVAMessageBox::close() {
    // Set here too, so a close() called directly, without a press, also blocks later presses.
    closing_ = true;
    setUserInteractionEnabled(false);
    CGPoint c = center();
    c.y -= bounds().size.height;
    UIView::animateWithDuration(kCloseDuration, [&] { setCenter(c); });
    // Cancelling first keeps repeated close() calls to one pending finishedClosing, timed from the
    // latest call.
    ns::RunLoop::main().cancelPreviousPerformRequests(this, NS_SEL(KOVAMessageBox::finishedClosing));
    ns::RunLoop::main().performSelector(this, NS_SEL(KOVAMessageBox::finishedClosing), kCloseDuration);
}

void KOVAMessageBox::finishedClosing() {
    // The hold keeps the box alive across removeFromSuperview and the release of its
    // self-reference, since either may drop the last other reference.
    ns::Ref<KOVAMessageBox> hold(this);
    removeFromSuperview();
    if (selfRetained_) {
        selfRetained_ = false;
        release();
    }
}
