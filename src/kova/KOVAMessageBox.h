// KOVAMessageBox: a small framed box with a text and one or two skinned
// buttons that slides in from the top of a view.
//
//   KOVAMessageBox* box = KOVAMessageBox::messageBoxWithMessage("A new airport is out!");
//   box->setActionLabel("Show me", "Later");       // green action, red close
//   box->setActionInvocation(...);                 // run by the action button
//   box->setCloseInvocation(...);                  // run by the close button
//   box->showInView(view, true);                   // keeps itself alive
//
// The box is the size of "kova_messageBox.png"; the text sits at (34, 41,
// 250, 58), white system 13 pt, centred. Buttons are as wide as the wider
// title needs plus 16 (at most 121) and 34 high, centred at (94, 124) and
// (223, 124), or one at (160, 124). A press runs its invocation once, then
// the box slides up by its height over 0.25 s and goes; every touch after
// the first press is ignored, so an action never runs twice.
#pragma once

#include <string>

#include "platform/foundation/Invocation.h"
#include "platform/foundation/Ref.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"

class KOVAMessageBox : public uikit::UIView {
public:
    static constexpr double kCloseDuration = 0.25;
    static constexpr float kMaxButtonWidth = 121;
    static constexpr float kButtonHeight = 34;
    static constexpr float kButtonPadding = 16;

    // Autoreleased.
    static KOVAMessageBox* messageBoxWithMessage(const std::string& message);
    bool init(const std::string& message);

    // One white close button with this title; any action button goes.
    void setCloseLabel(const std::string& label);
    // A green action button and a red close button.
    void setActionLabel(const std::string& actionLabel, const std::string& cancelLabel);

    ns::Invocation* actionInvocation() const { return actionInvocation_.get(); }
    void setActionInvocation(ns::Invocation* invocation) { actionInvocation_ = invocation; }
    ns::Invocation* closeInvocation() const { return closeInvocation_.get(); }
    void setCloseInvocation(ns::Invocation* invocation) { closeInvocation_ = invocation; }

    // Centred across the view's width; animated, it slides down from just
    // above the view with the default duration. Holds itself until closed.
    void showInView(uikit::UIView* view, bool animated);
    // The buttons' actions: the invocation, then close(). After the first
    // press both do nothing.
    void doAction();
    void doClose();
    // Slides up by the box's height over 0.25 s; finishedClosing follows
    // 0.25 s later.
    void close();
    // Lets go of the hold and leaves the superview.
    void finishedClosing();

    uikit::UIImageView* backgroundImageView() const { return backgroundImageView_.get(); }
    uikit::UILabel* messageLabel() const { return messageLabel_.get(); }
    uikit::UIButton* actionButton() const { return actionButton_.get(); }
    uikit::UIButton* closeButton() const { return closeButton_.get(); }
    bool isSelfRetained() const { return selfRetained_; }
    bool isClosing() const { return closing_; }

    // A custom button with these skins (stretchable from their middle),
    // a white bold 13 pt title; autoreleased.
    static uikit::UIButton* buttonWithUpImageName(const std::string& up, const std::string& down);
    // The named image made stretchable with caps at half its width and
    // height (whole points); null when the bundle has no such image.
    static uikit::UIImage* stretchableImage(const std::string& name);

    void layoutSubviews() override;

protected:
    ~KOVAMessageBox() override;

private:
    void removeButtons();
    void pressed(ns::Invocation* invocation);

    ns::Ref<uikit::UIImageView> backgroundImageView_;
    ns::Ref<uikit::UILabel> messageLabel_;
    ns::Ref<uikit::UIButton> actionButton_;
    ns::Ref<uikit::UIButton> closeButton_;
    ns::Ref<ns::Invocation> actionInvocation_;
    ns::Ref<ns::Invocation> closeInvocation_;
    bool selfRetained_ = false;
    bool closing_ = false;
};
