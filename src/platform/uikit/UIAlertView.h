// UIAlertView: a modal notice with a title, a message and buttons.
//
//   auto* alert = ns::create<uikit::UIAlertView>("Error", "Something failed", this, "OK");
//   alert->show();   // the application keeps it on screen until a button is pressed
//
// Shown alerts lie above everything in the key window (the engine's frame
// included), turned like the status bar, over a dimmed screen; they take
// every touch, and the newest one (in front) is the one that can be pressed.
// Buttons are numbered in the order they were added (a cancel title given
// to init is button 0). Pressing one tells the delegate
// alertViewClickedButtonAtIndex, then willDismiss, then the alert leaves the
// screen, then didDismiss. The delegate is not retained. On the desktop the
// keyboard presses the front alert's buttons too: Return its default button,
// Escape the button that backs out, its cancel button or, when it has none,
// its only button (UIApplication routes them).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"

namespace uikit {

class UIAlertView;

class UIAlertViewDelegate {
public:
    virtual ~UIAlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(UIAlertView* alert, int index) {}
    virtual void willPresentAlertView(UIAlertView* alert) {}
    virtual void didPresentAlertView(UIAlertView* alert) {}
    virtual void alertViewWillDismissWithButtonIndex(UIAlertView* alert, int index) {}
    virtual void alertViewDidDismissWithButtonIndex(UIAlertView* alert, int index) {}
};

class UIAlertView : public UIView {
public:
    bool init();
    bool init(const std::string& title, const std::string& message, UIAlertViewDelegate* delegate = nullptr,
              const std::optional<std::string>& cancelButtonTitle = std::nullopt,
              const std::vector<std::string>& otherButtonTitles = {});

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    const std::string& message() const { return message_; }
    void setMessage(const std::string& message);
    UIAlertViewDelegate* delegate() const { return delegate_; }
    void setDelegate(UIAlertViewDelegate* delegate) { delegate_ = delegate; }

    // Returns the new button's index.
    int addButtonWithTitle(const std::string& title);
    int numberOfButtons() const { return int(buttons_.size()); }
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return cancelButtonIndex_; }
    void setCancelButtonIndex(int index) { cancelButtonIndex_ = index; }
    int firstOtherButtonIndex() const;
    // The button Return presses: the first button that is not the cancel
    // button, else the cancel button; -1 when there is none.
    virtual int defaultButtonIndex() const;
    // The button Escape presses, the one that backs out: the cancel button;
    // without one, the only button of a one-button alert; else -1 (an alert
    // with a choice and no cancel button is answered by a choice only).
    virtual int backOutButtonIndex() const;

    bool isVisible() const;
    void show();
    // As if the button were pressed, without telling the delegate of a click.
    void dismissWithClickedButtonIndex(int index, bool animated);
    // As if the player pressed the button (tests, keys).
    void pressButtonAtIndex(int index);

    // The button views (tests look at their frames).
    UIButton* buttonAtIndex(int index) const;
    // Sizes the panel and centres it in the alert layer (the application).
    virtual void layoutInLayer(CGRect layerBounds);

    void drawContent(UIRenderer& renderer) override;
    std::string description() const override;

    static constexpr float kWidth = 284;

private:
    void buttonPressed(ns::Object* sender);
    void rebuild();

    std::string title_;
    std::string message_;
    UIAlertViewDelegate* delegate_ = nullptr;  // not retained
    std::vector<ns::Ref<UIButton>> buttons_;
    int cancelButtonIndex_ = -1;
    ns::Ref<UILabel> titleLabel_;
    ns::Ref<UILabel> messageLabel_;
    CGRect layerBounds_;
};

}  // namespace uikit
